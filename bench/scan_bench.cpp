// The page scanner: how many of the pictures planted in the project's own corpus it finds
// among its ten best candidates, near and at their offsets, and the time of a scan of a
// 256 MiB image in memory against the load of the same image from a warm file. The corpus
// is what the model learned from, so scan-corpus-recall and scan-corpus-exact are training
// figures; the held-out ones, on real sources, are source_scan_bench's.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "flash_image.h"
#include "page_corpus.h"
#include "page_scanner.h"
#include "ratio_report.h"

namespace {

using namespace kestrow;

// Images apart from those that the model learns from and the tests use.
constexpr std::uint64_t kFirstSeed = 0x5CA4'0000;
constexpr int kRecallImages = 64;
constexpr std::size_t kRecallImageBytes = std::size_t{1} << 20;
constexpr int kPicturesPerImage = 3;
// A candidate this close to a picture has found it: the picture shows, shifted by less
// than a band.
constexpr std::int64_t kNear = kBytesPerBand;

struct Recall {
    int pictures = 0;
    int near = 0;
    int exact = 0;
};

// Every picture of every corpus image against the ten best candidates of its image, with the
// figures of each kind of drawing.
void PrintRecall() {
    Recall all;
    std::map<std::string, Recall> byKind;
    for (int i = 0; i < kRecallImages; ++i) {
        const auto image = corpus::MakeCorpusImage(kRecallImageBytes, kPicturesPerImage,
                                                   kFirstSeed + std::uint64_t(i));
        const auto candidates = ScanImage(image.bytes, kDefaultScanTop);
        for (const auto& picture : image.pictures) {
            bool near = false;
            bool exact = false;
            for (const ScanCandidate& c : candidates) {
                near = near || std::abs(c.offset - picture.offset) <= kNear;
                exact = exact || c.offset == picture.offset;
            }
            std::string kind(corpus::kDrawings[std::size_t(picture.drawing)].name);
            kind += picture.inverted ? ", inverted" : "";
            for (Recall* r : {&all, &byKind[kind]}) {
                r->pictures += 1;
                r->near += near;
                r->exact += exact;
            }
        }
    }
    for (const auto& [kind, r] : byKind) {
        std::printf("  %-20s %4d pictures: %5.1f %% near, %5.1f %% exact\n", kind.c_str(),
                    r.pictures, 100.0 * r.near / r.pictures, 100.0 * r.exact / r.pictures);
    }
    bench::PrintAtLeast("scan-corpus-recall", double(all.near) / all.pictures, 0.95);
    bench::PrintAtLeast("scan-corpus-exact", double(all.exact) / all.pictures, 0.80);
}

constexpr std::size_t kLargeBytes = std::size_t{256} << 20;

// A firmware-like image of 256 MiB: the corpus's background kinds with pictures in them.
const std::vector<std::uint8_t>& LargeImage() {
    static const std::vector<std::uint8_t> bytes =
        corpus::MakeCorpusImage(kLargeBytes, 200, kFirstSeed - 1).bytes;
    return bytes;
}

const std::string& LargePath() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("kestrow-scan-bench-" + std::to_string(::getpid()) + ".fls");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(LargeImage().data()),
                  std::streamsize(LargeImage().size()));
        return file.string();
    }();
    return path;
}

void ScanVersusLoad(benchmark::State& state) {
    const auto& bytes = LargeImage();
    const std::string& path = LargePath();
    bench::TimeInTurn(
        state, {{"scan", [&] { benchmark::DoNotOptimize(ScanImage(bytes, kDefaultScanTop)); }},
                {"load", [&] {
                     FlashImage image;
                     image.load(path);
                     benchmark::DoNotOptimize(image.byteAt(0));
                 }}});
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

BENCHMARK(ScanVersusLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(argc, argv,
                                            {{"scan-vs-load", "ScanVersusLoad/iterations:3:scan",
                                              "ScanVersusLoad/iterations:3:load", 1.5}},
                                            PrintRecall);
    std::filesystem::remove(LargePath());
    return result;
}
