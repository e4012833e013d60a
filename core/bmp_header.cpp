#include "bmp_header.h"

namespace kestrow {

namespace {

// The header fields are little-endian.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;  // the OS/2 header: 16-bit sizes, no compression

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

}  // namespace

std::optional<BmpLayout> BmpLayoutOf(std::span<const std::uint8_t> header) {
    if (header.size() < kFileHeaderBytes + 4 || header[0] != 'B' || header[1] != 'M') {
        return std::nullopt;
    }
    BmpLayout layout;
    layout.pixelsAt = u32(header, 10);
    const std::uint32_t infoBytes = u32(header, 14);
    if (infoBytes == kCoreHeaderBytes && header.size() >= 26) {
        layout.width = u16(header, 18);
        layout.height = u16(header, 20);
        layout.depth = u16(header, 24);
    } else if (infoBytes >= 40 && header.size() >= kBmpHeaderBytes) {
        layout.width = std::int32_t(u32(header, 18));
        layout.height = std::int32_t(u32(header, 22));
        layout.depth = u16(header, 28);
        layout.compression = u32(header, 30);
        layout.statedBytes = u32(header, 34);
    } else {
        return std::nullopt;
    }
    if (layout.height < 0) {
        layout.height = -layout.height;  // stored top-down
    }
    layout.infoBytes = infoBytes;
    return layout;
}

bool BmpIsCutShort(std::span<const std::uint8_t> header, std::int64_t fileSize) {
    const auto layout = BmpLayoutOf(header);
    if (!layout || layout->pixelsAt < kFileHeaderBytes + layout->infoBytes) {
        return false;  // no BMP, or one whose stated offset the reader ignores
    }
    const std::int64_t width = layout->width;
    const std::int64_t height = layout->height;
    const std::uint32_t depth = layout->depth;
    const std::uint32_t compression = layout->compression;
    const std::int64_t statedBytes = layout->statedBytes;
    const std::int64_t pixelsAt = layout->pixelsAt;
    const std::int64_t available = fileSize - pixelsAt;
    if (available < 0) {
        return true;
    }
    switch (compression) {
        case kRgb:
        case kBitFields:
        case kAlphaBitFields: {
            if (width <= 0 || depth == 0 || depth > 32) {
                return false;
            }
            // Each row is padded to a multiple of four bytes. A forged header can claim rows
            // whose product overflows, so the rows are compared, not multiplied.
            const std::int64_t rowBytes = (width * depth + 31) / 32 * 4;
            return height > available / rowBytes;
        }
        case kRle8:
        case kRle4:
            return statedBytes > available;
        default:
            return false;  // JPEG or PNG inside a BMP: the embedded decoder judges its own data
    }
}

}  // namespace kestrow
