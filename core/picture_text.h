#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cell_grid.h"

namespace kestrow {

// A C identifier made from a file's base name: each run of characters (bytes, so a letter
// outside ASCII too) that an identifier cannot hold becomes one '_', one in front keeps it from
// starting with a digit, a C or C++ keyword gets "_picture" after it, and an empty name is
// "picture".
std::string CIdentifier(std::string_view baseName);

// The picture as an X bitmap (XBM): a C text whose identifiers are name_width, name_height
// and name_bits. Each row is 11 bytes, the leftmost pixel in the lowest bit; a set bit is
// black, and Blank cells are white.
std::string XbmText(const CellGrid& cells, std::string_view name);

// The 504 page bytes as C source: one array called name, 12 bytes to a line, after a comment
// that states the size and the byte and bit order.
std::string CSourceText(std::span<const std::uint8_t, kPageBytes> page, std::string_view name);

}  // namespace kestrow
