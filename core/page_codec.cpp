#include "page_codec.h"

#include <cmath>

#include "errors.h"
#include "number_text.h"

namespace kestrow {

// Page layout: byte k of the page is column k mod 84 of band k div 84; its bit r is pixel row
// 8 * band + r, bit 0 at the top. A set bit is a dark pixel.
//
//            column 0   column 1        column 83
//   band 0   byte 0     byte 1    ...   byte 83     rows 0..7   (bit 0 = row 0)
//   band 1   byte 84    byte 85   ...   byte 167    rows 8..15
//   ...
//   band 5   byte 420   byte 421  ...   byte 503    rows 40..47
//
// Cell numbers follow the bytes, so cells 8k + 1 .. 8k + 8 are the bits 0..7 of byte k.

namespace {

void decodeByte(unsigned value, int k, CellGrid& cells) {
    for (int bit = 0; bit < 8; ++bit) {
        cells.setColor(8 * k + bit + 1, (value & 1) ? CellColor::Black : CellColor::White);
        value >>= 1;
    }
}

// A position for a message; one too large for a double has no digits to show.
std::string positionText(double position) {
    return std::isfinite(position) ? DecimalText(position) : std::string("a position too large");
}

}  // namespace

void DecodePageBytes(std::span<const std::uint8_t, kPageBytes> page, CellGrid& cells) {
    for (int k = 0; k < kPageBytes; ++k) {
        decodeByte(page[std::size_t(k)], k, cells);
    }
}

PageBytes EncodePageBytes(const CellGrid& cells) {
    PageBytes page{};
    for (int k = 0; k < kPageBytes; ++k) {
        unsigned value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (cells.color(8 * k + bit + 1) == CellColor::Black) {
                value |= 1u << bit;
            }
        }
        page[std::size_t(k)] = std::uint8_t(value);
    }
    return page;
}

void DecodePage(const FlashImage& image, double address, CellGrid& cells) {
    for (int k = 0; k < kPageBytes; ++k) {
        // Each position is rounded on its own: at 10.5 the bytes read are 10, 12, 12, 14, ...
        const double position = address + k;
        const auto index = WholeNumber(position);
        if (!image.loaded()) {
            throw OutOfRangeError("no flash file is open");
        }
        if (!index) {
            throw OutOfRangeError("page byte " + std::to_string(k) + " at " +
                                  positionText(position) + " lies outside the 32-bit offsets");
        }
        if (*index < 0 || *index >= image.length()) {
            throw OutOfRangeError("page byte " + std::to_string(k) + " at offset " +
                                  std::to_string(*index) + " is outside the flash image of " +
                                  std::to_string(image.length()) + " bytes");
        }
        decodeByte(image.byteAt(*index), k, cells);
    }
}

void EncodePage(FlashImage& image, double address, const CellGrid& cells) {
    const auto start = WholeNumber(address);
    if (!start) {
        throw OutOfRangeError("the page address " + positionText(address) +
                              " lies outside the 32-bit offsets");
    }
    const PageBytes page = EncodePageBytes(cells);
    for (int k = 0; k < kPageBytes; ++k) {
        const std::int64_t offset = std::int64_t(*start) + k;
        if (image.loaded() && offset >= 0 && offset < image.length()) {
            image.storeByte(offset, page[std::size_t(k)]);
        }
    }
}

}  // namespace kestrow
