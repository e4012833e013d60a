// The page codec and the bitmap import, per call.

#include "bitmap_import.h"
#include "flash_image.h"
#include "page_codec.h"
#include "ratio_report.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

// Builds the image on the first call and hands the same one to every benchmark here. It goes
// through a temporary file because load() takes a path.
kestrow::FlashImage& Image() {
    static kestrow::FlashImage image = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("kestrow-codec-bench-" + std::to_string(::getpid()) + ".fls");
        {
            // The inner block closes the stream, so that all 4096 bytes have left its buffer
            // before load() reads the file.
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < 4096; ++i) {
                out.put(char(i * 37));
            }
        }
        kestrow::FlashImage loaded;
        loaded.load(file.string());
        std::filesystem::remove(file);
        return loaded;
    }();
    return image;
}

class Checkerboard : public kestrow::Picture {
  public:
    int width() const override { return 84; }
    int height() const override { return 48; }
    // Neighbouring cells always differ: (0, 0) has an even sum and is white, (1, 0) and (0, 1) are
    // black.
    std::uint32_t rgbAt(int x, int y) const override { return (x + y) % 2 ? 0 : 0xFFFFFF; }
};

void Decode(benchmark::State& state) {
    kestrow::CellGrid cells;
    for (auto _ : state) {
        kestrow::DecodePage(Image(), 1000, cells);
        benchmark::DoNotOptimize(cells);
    }
}

void Encode(benchmark::State& state) {
    kestrow::CellGrid cells;
    // The cells are decoded once, before the loop, so that the timed part is the encoding alone.
    kestrow::DecodePage(Image(), 1000, cells);
    for (auto _ : state) {
        kestrow::EncodePage(Image(), 2000, cells);
    }
}

void Import(benchmark::State& state) {
    kestrow::CellGrid cells;
    const Checkerboard picture;
    for (auto _ : state) {
        kestrow::ImportBitmap(cells, picture);
        benchmark::DoNotOptimize(cells);
    }
}

BENCHMARK(Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Import)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The empty list means that no benchmark here is compared with another.
    return kestrow::bench::RunWithRatios(argc, argv, {});
}
