// kestrow-cli as whole processes, each against a reference command run in turn with it on the
// same files: locate and scan over many images against cat, scan over images of real code and
// data (finder/sources, installed by scripts/finder_sources.sh) against cat, their peak memory
// on a 2 GiB image, show on a 2 GiB image against show on a 1 MiB one, and import against cp.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "background_sources.h"
#include "errors.h"
#include "ratio_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 5;
constexpr std::size_t kImageBytes = std::size_t{64} << 20;
constexpr int kImages = 16;

struct Run {
    double seconds;
    long peakKiB;
};

// Runs a command with its output thrown away, and measures its wall time and peak memory.
Run run(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run result{0, 0};
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        result.peakKiB = usage.ru_maxrss;
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two commands in turn, repetitions times each; the ratio of their median times.
double sideBySide(const std::vector<std::string>& measured,
                  const std::vector<std::string>& reference, int repetitions = kRepetitions,
                  const std::function<void()>& before = {}) {
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < repetitions; ++i) {
        if (before) {
            before();
        }
        a.push_back(run(measured).seconds);
        if (before) {
            before();
        }
        b.push_back(run(reference).seconds);
    }
    std::printf("  %-60.60s %9.2f ms\n  %-60.60s %9.2f ms\n", measured[1].c_str(), median(a) * 1e3,
                reference[0].c_str(), median(b) * 1e3);
    return median(a) / median(b);
}

void writeImage(const fs::path& path, const std::vector<char>& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), std::streamsize(content.size()));
}

void makeSparse(const fs::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)!::ftruncate(fd, size);
        ::close(fd);
    }
}

// Images of real code and data, one background family each, that the roughness test does not
// take away: they reach the page models. Empty where the sources are not installed.
std::vector<std::string> writeCodeImages(const fs::path& dir) {
    using namespace kestrow::sources;
    std::vector<std::string> paths;
    try {
        int seed = 1;
        for (const char* name : {"arm-code", "thumb-libraries", "x86-code", "x86-rodata",
                                 "integer-tables", "boot-loaders", "device-firmware", "mixed-a"}) {
            const Bytes bytes =
                BackgroundBytes(*FamilyNamed(name), std::uint64_t(seed++), kImageBytes);
            paths.push_back((dir / (std::string(name) + ".fls")).string());
            writeImage(paths.back(), std::vector<char>(bytes.begin(), bytes.end()));
        }
    } catch (const kestrow::Error& e) {
        std::printf("cli-scan-code not measured: %s\n", e.what());
        paths.clear();
    }
    return paths;
}

}  // namespace

int main() {
    const std::string cli = KESTROW_CLI;
    char pattern[] = "/tmp/kestrow-cli-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);

    const std::string large = (dir / "large.fls").string();
    makeSparse(large, 0x7FFFFFFF);
    const std::string small = (dir / "small.fls").string();
    makeSparse(small, 1 << 20);
    // A child started by posix_spawn shares this process's memory until it runs its program,
    // and its peak counts from there: this is measured while this process is still small.
    std::vector<double> peaks;
    std::vector<double> scanPeaks;
    for (int i = 0; i < kRepetitions; ++i) {
        peaks.push_back(double(run({cli, "locate", large}).peakKiB) / 1024);
        scanPeaks.push_back(double(run({cli, "scan", large}).peakKiB) / 1024);
    }

    std::vector<char> content(kImageBytes);
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        const auto v = random();
        std::memcpy(content.data() + i, &v, 8);
    }
    std::vector<std::string> images;
    for (int i = 0; i < kImages; ++i) {
        images.push_back((dir / ("image" + std::to_string(i) + ".fls")).string());
        content[std::size_t(i)] = char(i);  // no two alike
        writeImage(images.back(), content);
    }

    std::vector<std::string> locate{cli, "locate"};
    std::vector<std::string> cat{"cat"};
    locate.insert(locate.end(), images.begin(), images.end());
    cat.insert(cat.end(), images.begin(), images.end());
    run(cat);  // warms the page cache
    const double locateMany = sideBySide(locate, cat);

    // scan over half as many images against cat of the same ones.
    std::vector<std::string> scan{cli, "scan"};
    std::vector<std::string> catHalf{"cat"};
    scan.insert(scan.end(), images.begin(), images.begin() + kImages / 2);
    catHalf.insert(catHalf.end(), images.begin(), images.begin() + kImages / 2);
    const double scanMany = sideBySide(scan, catHalf);

    const std::vector<std::string> codeImages = writeCodeImages(dir);
    double scanCode = 0;
    if (!codeImages.empty()) {
        std::vector<std::string> scanCodeCommand{cli, "scan"};
        std::vector<std::string> catCode{"cat"};
        scanCodeCommand.insert(scanCodeCommand.end(), codeImages.begin(), codeImages.end());
        catCode.insert(catCode.end(), codeImages.begin(), codeImages.end());
        run(catCode);  // warms the page cache
        scanCode = sideBySide(scanCodeCommand, catCode);
    }

    const double showLarge = sideBySide({cli, "show", "--at", "2147482000", large},
                                        {cli, "show", "--at", "1000", small}, 4 * kRepetitions);

    const std::string picture = (dir / "picture.png").string();
    run({cli, "export", "--at", "1000", images[0], "-o", picture});
    const std::string out = (dir / "out.fls").string();
    const std::string copy = (dir / "copy.fls").string();
    const auto removeOutputs = [&] {
        fs::remove(out);
        fs::remove(copy);
    };
    const double import = sideBySide({cli, "import", "--at", "1000", images[0], picture, "-o", out},
                                     {"cp", images[0], copy}, kRepetitions, removeOutputs);
    // The import makes its output durable before it renames it into place; cp leaves its copy
    // in the page cache. The same copy made durable, for what the disk itself costs.
    const double importVsDurable =
        sideBySide({cli, "import", "--at", "1000", images[0], picture, "-o", out},
                   {"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", images[0], copy}, kRepetitions,
                   removeOutputs);

    kestrow::bench::PrintRatio("cli-locate-many", locateMany, 1.3);
    kestrow::bench::PrintRatio("cli-locate-memory", median(peaks), 16);
    kestrow::bench::PrintRatio("cli-scan-many", scanMany, 2);
    kestrow::bench::PrintRatio("cli-scan-memory", median(scanPeaks), 32);
    if (scanCode > 0) {
        kestrow::bench::PrintRatio("cli-scan-code", scanCode, 3);
    }
    kestrow::bench::PrintRatio("cli-show-large", showLarge, 1.5);
    kestrow::bench::PrintRatio("cli-import", import, 1.3);
    kestrow::bench::PrintRatio("cli-import-vs-durable-cp", importVsDurable, 1.3);
    fs::remove_all(dir);
    return 0;
}
