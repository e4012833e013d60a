#include "slideshow_locator.h"

#include <array>
#include <cstring>

#include "number_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrow {

namespace {

constexpr std::uint8_t kFoldedCaseBit = 0x20;  // F0 | 20 == D0 | 20 == F0

bool matchesAt(const std::uint8_t* p) {
    return p[0] == kSignature[0] && p[1] == kSignature[1] && p[2] == kSignature[2] &&
           (p[3] | kFoldedCaseBit) == kSignature[3] && p[4] == kSignature[4] &&
           p[5] == kSignature[5] && p[6] == kSignature[6] && p[7] == kSignature[7];
}

// Scalar search for positions [from, last]: memchr on the rarest byte of the signature.
std::optional<std::int64_t> findFrom(const std::uint8_t* data, std::size_t from, std::size_t last) {
    // B5 is the first byte that is rare in firmware; zeros are everywhere.
    constexpr std::size_t kKey = 2;
    std::size_t start = from;
    while (start <= last) {
        const void* hit = std::memchr(data + start + kKey, kSignature[kKey], last - start + 1);
        if (hit == nullptr) {
            return std::nullopt;
        }
        const std::size_t candidate =
            std::size_t(static_cast<const std::uint8_t*>(hit) - data) - kKey;
        if (matchesAt(data + candidate)) {
            return std::int64_t(candidate);
        }
        start = candidate + 1;
    }
    return std::nullopt;
}

#if defined(__x86_64__)
// The candidates of one block, lowest first: bit i of mask stands for offset start + i.
std::optional<std::int64_t> checkCandidates(const std::uint8_t* data, std::size_t start,
                                            std::uint32_t mask) {
    while (mask != 0) {
        const std::size_t candidate = start + std::size_t(__builtin_ctz(mask));
        if (matchesAt(data + candidate)) {
            return std::int64_t(candidate);
        }
        mask &= mask - 1;
    }
    return std::nullopt;
}

// A vector scan of the candidate offsets from start on, 32 at a time, filtered on three
// signature bytes together (B5, F0 or D0, 1C), so that false candidates are rare in random
// data and in zero-heavy firmware alike. Returns a match, or leaves start at the first offset
// that it did not scan.
__attribute__((target("avx2"))) std::optional<std::int64_t> scanAvx2(const std::uint8_t* data,
                                                                     std::size_t& start,
                                                                     std::size_t last) {
    const __m256i keyB5 = _mm256_set1_epi8(char(0xB5));
    const __m256i keyF0 = _mm256_set1_epi8(char(0xF0));
    const __m256i fold = _mm256_set1_epi8(char(kFoldedCaseBit));
    const __m256i key1C = _mm256_set1_epi8(char(0x1C));
    for (; start + 32 <= last + 1; start += 32) {
        const auto* p = data + start;
        const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
        const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3));
        const __m256i b4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
        const __m256i hits =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b2, keyB5),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b3, fold), keyF0)),
                             _mm256_cmpeq_epi8(b4, key1C));
        if (const auto mask = std::uint32_t(_mm256_movemask_epi8(hits)); mask != 0) {
            if (auto found = checkCandidates(data, start, mask)) {
                return found;
            }
        }
    }
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::int64_t> FindSignatureFrom(std::span<const std::uint8_t> bytes,
                                              std::size_t from) {
    constexpr std::size_t kLength = sizeof kSignature;
    if (bytes.size() < kLength || from > bytes.size() - kLength) {
        return std::nullopt;
    }
    const std::uint8_t* data = bytes.data();
    const std::size_t last = bytes.size() - kLength;  // the highest possible match offset
    std::size_t start = from;
#if defined(__x86_64__)
    // Processors without AVX2 take the memchr scan alone: the same result, slower on bytes
    // where B5 is common.
    if (__builtin_cpu_supports("avx2")) {
        if (auto found = scanAvx2(data, start, last)) {
            return found;
        }
    }
#endif
    return findFrom(data, start, last);
}

std::optional<std::int64_t> FindSignature(std::span<const std::uint8_t> bytes) {
    return FindSignatureFrom(bytes, 0);
}

std::string AddressText(std::span<const std::uint8_t, 4> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += ByteHex(b);
    }
    return text;
}

std::string AddressTextAt(const FlashImage& image, std::int64_t offset) {
    std::array<std::uint8_t, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[std::size_t(i)] = image.byteAt(offset + i);
    }
    return AddressText(bytes);
}

std::int64_t PageAddressOf(std::string_view addressText) {
    constexpr std::int64_t kImageBase = 0x200000;
    return std::int64_t(ParseNumber("&H" + std::string(addressText))) - kImageBase;
}

}  // namespace kestrow
