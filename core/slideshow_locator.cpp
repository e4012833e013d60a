#include "slideshow_locator.h"

#include <cstring>

#include "number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

std::optional<std::int64_t> FindSignature(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kLength = sizeof kSignature;
    if (bytes.size() < kLength) {
        return std::nullopt;
    }
    const std::uint8_t* data = bytes.data();
    const std::size_t last = bytes.size() - kLength;  // the highest possible match offset
    std::size_t start = 0;
#if defined(__SSE2__)
    // Sixteen candidate offsets at once, filtered on three signature bytes together (B5, F0 or
    // D0, 1C), so that false candidates are rare in random data and in zero-heavy firmware
    // alike; the survivors are checked in full.
    const __m128i keyB5 = _mm_set1_epi8(char(0xB5));
    const __m128i keyF0 = _mm_set1_epi8(char(0xF0));
    const __m128i fold = _mm_set1_epi8(char(kFoldedCaseBit));
    const __m128i key1C = _mm_set1_epi8(char(0x1C));
    for (; start + 16 <= last + 1; start += 16) {
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + 2));
        const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + 3));
        const __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + 4));
        const __m128i hits = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(b2, keyB5), _mm_cmpeq_epi8(_mm_or_si128(b3, fold), keyF0)),
            _mm_cmpeq_epi8(b4, key1C));
        unsigned mask = unsigned(_mm_movemask_epi8(hits));
        while (mask != 0) {
            const std::size_t candidate = start + std::size_t(__builtin_ctz(mask));
            if (matchesAt(data + candidate)) {
                return std::int64_t(candidate);
            }
            mask &= mask - 1;
        }
    }
#endif
    return findFrom(data, start, last);
}

std::string AddressTextAt(const FlashImage& image, std::int64_t offset) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += ByteHex(image.byteAt(offset + i));
    }
    return text;
}

std::int64_t PageAddressOf(std::string_view addressText) {
    constexpr std::int64_t kImageBase = 0x200000;
    return std::int64_t(ParseNumber("&H" + std::string(addressText))) - kImageBase;
}

}  // namespace kestrow
