// Loading a 64 MiB image (warm page cache) against one plain read of the file, and the peak
// memory that a load adds.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "flash_image.h"
#include "ratio_report.h"

namespace {

constexpr std::size_t kImageSize = std::size_t{64} << 20;

// Writes the file on the first call and returns the same path afterwards. The stream is closed as
// the lambda ends, so no caller gets the path before the content is complete. The file stays until
// main removes it.
const std::string& ImagePath() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("kestrow-load-bench-" + std::to_string(::getpid()) + ".fls");
        std::ofstream out(file, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = char(i * 31 + 7);
        }
        // The same 1 MiB chunk goes out 64 times, which keeps the memory needed for writing small.
        for (std::size_t written = 0; written < kImageSize; written += chunk.size()) {
            out.write(chunk.data(), std::streamsize(chunk.size()));
        }
        return file.string();
    }();
    return path;
}

void Load(benchmark::State& state) {
    // Asked for before the loop, so that writing the file is not timed.
    const std::string& path = ImagePath();
    for (auto _ : state) {
        // A new image in each iteration, so that no load can reuse what an earlier one allocated;
        // destroying it is timed too.
        kestrow::FlashImage image;
        image.load(path);
        benchmark::DoNotOptimize(image.byteAt(0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kImageSize));
}

void PlainRead(benchmark::State& state) {
    const std::string& path = ImagePath();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // The buffer is left uninitialised: make_unique would first write zeros over all 64 MiB,
        // and that would count as part of the read.
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kImageSize);
        benchmark::DoNotOptimize(::read(fd, buffer.get(), kImageSize));
        ::close(fd);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kImageSize));
}

BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

// Reads the process's peak resident size from its VmHWM line. substr(6) drops the label, and stol
// skips the blanks and stops at the unit: "VmHWM:   10240 kB" gives 10240. Returns 0 if there is
// no such line.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The peak resident memory that one load adds, over the file's size, measured in a fresh
// child so that nothing else the benchmarks did counts.
double LoadMemoryRatio() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The peak before the load is taken off, so that what the child had in memory from the
        // start does not count.
        const long before = PeakResidentKiB();
        kestrow::FlashImage image;
        image.load(ImagePath());
        // The peaks are in KiB, hence the 1024: a growth of 65536 KiB over the 64 MiB file gives
        // 1.0.
        const double ratio = double(PeakResidentKiB() - before) * 1024 / double(kImageSize);
        (void)!::write(pipeFds[1], &ratio, sizeof ratio);
        ::_exit(0);
    }
    double ratio = 0;
    (void)!::read(pipeFds[0], &ratio, sizeof ratio);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    const int result = kestrow::bench::RunWithRatios(
        argc, argv, {{"load", "Load", "PlainRead", 1.2}},
        [] { kestrow::bench::PrintRatio("load-memory", LoadMemoryRatio(), 1.1); });
    // Comes after the run, since both the benchmarks and the memory measurement load this file.
    std::filesystem::remove(ImagePath());
    return result;
}
