/*
 * Checks BmpIsCutShort, which judges from a BMP's first bytes and its file size whether pixel data
 * is missing. A helper builds headers field by field, and a table pairs them with a size and the
 * expected answer.
 */
#include "bmp_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

// BMP numbers are little-endian, so the lowest byte goes first: 62 is stored as 62, 0, 0, 0.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
}

// The first bytes of a BMP with a 40-byte info header and the pixel data at offset 62.
std::vector<std::uint8_t> header(std::int32_t width, std::int32_t height, std::uint16_t depth,
                                 std::uint32_t compression = 0, std::uint32_t stated = 0) {
    std::vector<std::uint8_t> b(kBmpHeaderBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 62);
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    b[26] = 1;
    // One byte is enough for the depths used here; the high byte stays 0 from the vector's fill.
    b[28] = std::uint8_t(depth);
    put32(b, 30, compression);
    put32(b, 34, stated);
    return b;
}

TEST(BmpIsCutShort, ComparesThePixelDataThatTheHeaderPromisesWithTheFileSize) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        std::int64_t fileSize;
        bool cutShort;
    };
    // 84 pixels at 1 bit are 11 bytes, padded to 12 a row; at 24 bits 252 bytes a row.
    const Case cases[] = {
        {"1-bit whole", header(84, 48, 1), 62 + 12 * 48, false},
        {"1-bit one byte short", header(84, 48, 1), 62 + 12 * 48 - 1, true},
        {"24-bit whole, top-down", header(84, -48, 24), 62 + 252 * 48, false},
        {"24-bit half", header(84, -48, 24), 62 + 252 * 24, true},
        {"bit fields short", header(84, 48, 32, 3), 62 + 336 * 48 - 4, true},
        {"RLE8 as stated", header(84, 48, 8, 1, 300), 362, false},
        {"RLE8 shorter than stated", header(84, 48, 8, 1, 300), 361, true},
        {"JPEG inside: not judged", header(84, 48, 0, 4, 5000), 100, false},
        {"not a BMP", std::vector<std::uint8_t>(kBmpHeaderBytes, 'x'), 1, false},
        {"header itself short", header(84, 48, 1), 20, true},
        {"sizes whose product overflows", header(0x7FFFFFFF, -0x7FFFFFFF, 32), 1000, true},
        {"too few bytes to tell", std::vector<std::uint8_t>{'B', 'M', 0, 0}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uncompressed data is measured by rows, RLE8 by its stated size: 62 + 300 = 362 bytes. A
        // negative height means top-down rows and counts by its magnitude. The overflow case needs
        // about 1.8e19 bytes, more than a signed 64-bit number holds, and must still count as cut
        // short.
        EXPECT_EQ(BmpIsCutShort(c.header, c.fileSize), c.cutShort);
    }
}

}  // namespace
}  // namespace kestrow
