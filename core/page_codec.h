#pragma once

#include "cell_grid.h"
#include "flash_image.h"

#include <array>
#include <cstdint>
#include <span>

namespace kestrow {

using PageBytes = std::array<std::uint8_t, kPageBytes>;

// The 504 bytes of a page as the cells show them, and back: the two directions of the page
// layout, on bytes that are already at hand. Blank cells encode as 0.
void DecodePageBytes(std::span<const std::uint8_t, kPageBytes> page, CellGrid& cells);
PageBytes EncodePageBytes(const CellGrid& cells);

// Paints every cell from the 504 bytes at address, which is the lenient parse of the address
// field and need not be whole. Each byte's position is checked before its eight cells are
// painted, so a failure leaves the cells of the bytes before it painted from the new page.
// Throws OutOfRangeError.
void DecodePage(const FlashImage& image, double address, CellGrid& cells);

// Packs the cells into the 504 bytes at address. Bytes that fall outside the image are
// skipped without a word. Throws OutOfRangeError, before writing anything, when the address
// does not fit in a signed 32-bit offset.
void EncodePage(FlashImage& image, double address, const CellGrid& cells);

}  // namespace kestrow
