// The signature search on a 64 MiB image, against glibc's memmem for the same eight bytes and
// memchr for a byte that is not there (the memory-bandwidth limit).

#include <cstring>
#include <random>

#include "ratio_report.h"
#include "slideshow_locator.h"

namespace {

// 64 * 2^20 = 67108864 bytes.
constexpr std::size_t kImageSize = std::size_t{64} << 20;
constexpr unsigned char kAbsent = 0xFF;

// Uniform random bytes, or firmware-like ones in which a third are zero. Neither holds the
// byte kAbsent; both end with the signature in their last KiB.
std::vector<std::uint8_t> MakeImage(bool firmwareLike) {
    // The fixed seeds give the same two images in every run, so that figures of different runs
    // compare.
    std::mt19937_64 random(firmwareLike ? 2 : 1);
    std::vector<std::uint8_t> bytes(kImageSize);
    for (auto& b : bytes) {
        const auto value = random();
        // The condition groups as (firmwareLike && value % 3 == 0). A value of 0x1203 (4611,
        // divisible by 3) gives 0 in the firmware-like image and 0x12, its second-lowest byte, in
        // the random one.
        b = firmwareLike && value % 3 == 0 ? 0 : std::uint8_t(value >> 8);
        if (b == kAbsent) {
            b = 0xFE;
        }
    }
    // Near the end, so that a search has to cross almost the whole image. The copy comes after the
    // replacement above, so the signature must not hold kAbsent either, or Memchr would stop
    // there.
    const std::size_t at = kImageSize - 600;
    std::memcpy(bytes.data() + at, kestrow::kSignature, sizeof kestrow::kSignature);
    return bytes;
}

const std::vector<std::uint8_t>& Image(bool firmwareLike) {
    // The first call builds both images, whichever it asks for, and they stay until exit. Callers
    // take the reference before their timed loop, so the building is not measured.
    static const auto random = MakeImage(false);
    static const auto firmware = MakeImage(true);
    return firmwareLike ? firmware : random;
}

void Search(benchmark::State& state, bool firmwareLike) {
    const auto& bytes = Image(firmwareLike);
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a search whose result nothing uses.
        benchmark::DoNotOptimize(kestrow::FindSignature(bytes));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void Memmem(benchmark::State& state, bool firmwareLike) {
    const auto& bytes = Image(firmwareLike);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ::memmem(bytes.data(), bytes.size(), kestrow::kSignature, sizeof kestrow::kSignature));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void Memchr(benchmark::State& state, bool firmwareLike) {
    const auto& bytes = Image(firmwareLike);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(bytes.data(), kAbsent, bytes.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// Registered as "Search/random", function then case name. The ratios in main look the times up by
// these strings, and a name that does not match drops its line silently.
BENCHMARK_CAPTURE(Search, random, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memmem, random, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memchr, random, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, firmware, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memmem, firmware, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memchr, firmware, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each Search time serves two ratios: 6 ms against 4 ms for Memmem would print 1.50, just
    // within that goal.
    return kestrow::bench::RunWithRatios(
        argc, argv,
        {
            {"search-random", "Search/random", "Memmem/random", 1.5},
            {"search-firmware", "Search/firmware", "Memmem/firmware", 1.5},
            {"search-random-vs-memchr", "Search/random", "Memchr/random", 2.0},
            {"search-firmware-vs-memchr", "Search/firmware", "Memchr/firmware", 2.0},
        });
}
