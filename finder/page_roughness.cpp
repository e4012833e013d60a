#include "page_roughness.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "page_evidence.h"

namespace kestrow {

namespace {

constexpr int kMostTerm = 15;

// The dark pixels of each byte value: a table, as the build asks for no popcount instruction.
constexpr std::array<std::uint8_t, 256> kDarkPixels = [] {
    std::array<std::uint8_t, 256> dark{};
    for (unsigned b = 0; b < 256; ++b) {
        dark[b] = std::uint8_t(std::popcount(b));
    }
    return dark;
}();

unsigned InkAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return at >= 0 && at < std::int64_t(image.size())
               ? unsigned(kDarkPixels[image[std::size_t(at)]])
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
    // The ink of the page's bytes and of the band and one byte before them, read once: the
    // verifier asks this of every page it reads.
    constexpr std::int64_t kBefore = kBytesPerBand + 1;
    std::array<std::uint8_t, std::size_t(kBefore + kPageBytes)> ink;
    for (std::int64_t i = 0; i < std::int64_t(ink.size()); ++i) {
        const std::int64_t at = offset - kBefore + i;
        ink[std::size_t(i)] = at >= 0 && at < std::int64_t(image.size())
                                  ? kDarkPixels[image[std::size_t(at)]]
                                  : std::uint8_t{0};
    }
    const auto two = [&](std::int64_t i) {
        return int(ink[std::size_t(i)]) + int(ink[std::size_t(i - 1)]);
    };
    int sum = 0;
    for (std::int64_t i = kBefore; i < kBefore + kPageBytes; ++i) {
        const int here = two(i);
        int least =
            std::min({std::abs(here - two(i - 1)), std::abs(here - two(i - 2)),
                      std::abs(here - two(i - 3)), std::abs(here - two(i - kBytesPerBand))});
        sum += std::min(least, kMostTerm);
    }
    return sum;
}

bool RoughThroughout(std::span<const std::uint8_t> bytes, RoughnessWorkspace& work) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    if (pages <= 0) {
        return true;
    }
    constexpr std::size_t B = kBytesPerBand;
    const std::size_t chunks = bytes.size() / kChunk;
    // The ink of each byte, in a pass of its own: the terms read it at lags that a store
    // just made would stall.
    work.ink.resize(chunks * kChunk);
    std::uint8_t* ink = work.ink.data();
    for (std::size_t i = 0; i < chunks * kChunk; i += kChunk) {
        Store(ink + i, DarkPixels(Load(bytes.data() + i)));
    }
    // The terms of the chunks whose bytes all have a band and one more before them; the
    // chunks before count nothing, which only lets their pages pass.
    constexpr std::size_t kFirst = (B + 1 + kChunk - 1) / kChunk;
    // Page k lies at bytes [B + k, B + k + kPageBytes) and holds kChunksInPage chunks from
    // the first that starts in it; it passes where their terms come to less than
    // kPictureRoughness.
    const std::size_t firstWindow = (B + kChunk - 1) / kChunk;
    const std::size_t lastWindow = (B + std::size_t(pages) - 1 + kChunk - 1) / kChunk;
    std::vector<int>& terms = work.sums;  // of each chunk
    terms.resize(chunks);
    const Lanes most = Lanes{} + kMostTerm;
    int window = 0;  // the terms of the last kChunksInPage chunks
    for (std::size_t c = 0; c < chunks; ++c) {
        int term = 0;
        if (c >= kFirst) {
            const std::uint8_t* at = ink + c * kChunk;
            const Lanes p1 = Load(at - 1);
            const Lanes p2 = Load(at - 2);
            const Lanes p3 = Load(at - 3);
            const Lanes here = Load(at) + p1;
            Lanes least = Least(Difference(here, p1 + p2), Difference(here, p2 + p3));
            least = Least(least, Difference(here, p3 + Load(at - 4)));
            least = Least(least, Difference(here, Load(at - B) + Load(at - B - 1)));
            term = Sum(Least(least, most));
        }
        terms[c] = term;
        window += term;
        if (c < kChunksInPage - 1) {
            continue;
        }
        const std::size_t start = c + 1 - kChunksInPage;
        if (start >= firstWindow && window < kPictureRoughness) {
            return false;
        }
        if (start == lastWindow) {
            break;
        }
        window -= terms[start];
    }
    return true;
}

PageRange InkedPages(std::span<const std::uint8_t> bytes) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    if (pages <= 0) {
        return {};
    }
    // Page k lies at bytes [kEvidenceBefore + k, kEvidenceBefore + k + kPageBytes).
    const std::uint8_t* at = bytes.data() + kEvidenceBefore;
    const auto inkOf = [at](std::size_t k) {
        int ink = 0;
        std::size_t i = 0;
        for (; i + kChunk <= kPageBytes; i += kChunk) {
            ink += Sum(DarkPixels(Load(at + k + i)));
        }
        for (; i < kPageBytes; ++i) {
            ink += kDarkPixels[at[k + i]];
        }
        return ink;
    };
    const auto blank = [](int ink) { return MinorityInk(ink) < kLeastInk; };
    // From the first page on, each page gains the byte after the one before and loses the
    // first of that one, up to the first that is not blank.
    std::size_t first = 0;
    for (int ink = inkOf(0); blank(ink);) {
        if (++first == std::size_t(pages)) {
            return {pages, pages};
        }
        ink += kDarkPixels[at[first + kPageBytes - 1]] - kDarkPixels[at[first - 1]];
    }
    // From the last page back, which stops at that one at the latest.
    std::size_t last = std::size_t(pages) - 1;
    for (int ink = inkOf(last); blank(ink);) {
        --last;
        ink += kDarkPixels[at[last]] - kDarkPixels[at[last + kPageBytes]];
    }
    return {std::int64_t(first), std::int64_t(last) + 1};
}

}  // namespace kestrow
