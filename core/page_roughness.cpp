#include "page_roughness.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "page_evidence.h"

namespace kestrow {

namespace {

constexpr int kMostTerm = 15;

unsigned InkAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return at >= 0 && at < std::int64_t(image.size())
               ? unsigned(std::popcount(unsigned(image[std::size_t(at)])))
               : 0u;
}

// Sixteen bytes side by side, as the processor's vector instructions take them.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

Lanes Load(const std::uint8_t* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void Store(std::uint8_t* at, Lanes v) {
    std::memcpy(at, &v, sizeof v);
}

Lanes Least(Lanes a, Lanes b) {
    return a < b ? a : b;
}

Lanes Difference(Lanes a, Lanes b) {
    return (a > b ? a : b) - (a < b ? a : b);
}

Lanes DarkPixels(Lanes v) {
    v = v - ((v >> 1) & 0x55);
    v = (v & 0x33) + ((v >> 2) & 0x33);
    return (v + (v >> 4)) & 0x0F;
}

// The sum of sixteen bytes, each at most 15.
int Sum(Lanes v) {
    std::uint64_t words[2];
    std::memcpy(words, &v, sizeof words);
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFu;
    std::uint64_t s = (words[0] & kEven) + ((words[0] >> 8) & kEven) + (words[1] & kEven) +
                      ((words[1] >> 8) & kEven);
    return int((s * 0x0001000100010001u) >> 48);
}

constexpr std::size_t kChunk = 16;
// The whole chunks that a page holds wherever it starts.
constexpr std::size_t kChunksInPage = (kPageBytes - (kChunk - 1)) / kChunk;

}  // namespace

int RoughnessTerm(std::span<const std::uint8_t> image, std::int64_t at) {
    const auto two = [&](std::int64_t i) { return int(InkAt(image, i) + InkAt(image, i - 1)); };
    const int here = two(at);
    int least = kMostTerm;
    for (const std::int64_t k :
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{kBytesPerBand}}) {
        least = std::min(least, std::abs(here - two(at - k)));
    }
    return least;
}

int PageRoughness(std::span<const std::uint8_t> image, std::int64_t offset) {
    int sum = 0;
    for (std::int64_t i = offset; i < offset + kPageBytes; ++i) {
        sum += RoughnessTerm(image, i);
    }
    return sum;
}

bool RoughThroughout(std::span<const std::uint8_t> bytes, RoughnessWorkspace& work) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    if (pages <= 0) {
        return true;
    }
    const std::size_t n = bytes.size();
    const std::size_t lanes = (n + kChunk - 1) / kChunk * kChunk;
    // two[i] is the ink of bytes i and i - 1, for i from 1; it lies at work[lanes + i].
    work.ink.assign(2 * lanes + kChunk, 0);
    std::uint8_t* ink = work.ink.data();
    std::uint8_t* two = work.ink.data() + lanes;
    std::size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        Store(ink + i, DarkPixels(Load(bytes.data() + i)));
    }
    for (; i < n; ++i) {
        ink[i] = std::uint8_t(std::popcount(unsigned(bytes[i])));
    }
    for (i = 1; i + kChunk <= n; i += kChunk) {
        Store(two + i, Load(ink + i) + Load(ink + i - 1));
    }
    for (; i < n; ++i) {
        two[i] = std::uint8_t(ink[i] + ink[i - 1]);
    }
    // The terms of the chunks whose bytes all have a band and one more before them; the
    // chunks before count nothing, which only lets their pages pass.
    constexpr std::size_t B = kBytesPerBand;
    constexpr std::size_t kFirst = (B + 1 + kChunk - 1) / kChunk;
    const std::size_t chunks = n / kChunk;
    std::vector<int>& sums = work.sums;  // sums[c] of the chunks before chunk c
    sums.assign(chunks + 1, 0);
    const Lanes most = Lanes{} + kMostTerm;
    for (std::size_t c = 0; c < chunks; ++c) {
        int term = 0;
        if (c >= kFirst) {
            const std::uint8_t* at = two + c * kChunk;
            const Lanes here = Load(at);
            Lanes least = Least(Difference(here, Load(at - 1)), Difference(here, Load(at - 2)));
            least = Least(least, Difference(here, Load(at - 3)));
            least = Least(least, Difference(here, Load(at - B)));
            term = Sum(Least(least, most));
        }
        sums[c + 1] = sums[c] + term;
    }
    // Page k lies at bytes [B + k, B + k + kPageBytes) and holds the chunks from the first
    // that starts in it.
    const std::size_t firstChunk = (B + kChunk - 1) / kChunk;
    const std::size_t lastChunk = (B + std::size_t(pages) - 1 + kChunk - 1) / kChunk;
    for (std::size_t c = firstChunk; c <= lastChunk; ++c) {
        if (sums[c + kChunksInPage] - sums[c] < kPictureRoughness) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrow
