#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kestrow {

// The phone screen: 84 columns by 48 rows, stored as 6 bands of 8 rows, one byte per column
// and band.
inline constexpr int kColumns = 84;
inline constexpr int kRows = 48;
inline constexpr int kRowsPerBand = 8;
inline constexpr int kBands = kRows / kRowsPerBand;
inline constexpr int kBytesPerBand = kColumns;
inline constexpr int kPageBytes = kBands * kBytesPerBand;
inline constexpr int kCellsPerBand = kBytesPerBand * kRowsPerBand;
inline constexpr int kCellCount = kPageBytes * 8;

// Blank: never painted since start-up. Only Black is a set bit in the page.
enum class CellColor : std::uint8_t { Blank, White, Black };

struct Pixel {
    int x;  // column, 0 at the left
    int y;  // row, 0 at the top
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Cells are numbered 1 to 4032 in page-byte order: eight consecutive cells are the eight bits
// of one page byte, lowest bit (top row of the band) first.
constexpr int CellNumberAt(Pixel p) {
    return 1 + (p.y / kRowsPerBand) * kCellsPerBand + 8 * p.x + p.y % kRowsPerBand;
}

constexpr Pixel PixelOfCell(int cell) {
    const int byte = (cell - 1) / 8;
    const int bit = (cell - 1) % 8;
    return {byte % kBytesPerBand, (byte / kBytesPerBand) * kRowsPerBand + bit};
}

class CellGrid {
  public:
    CellGrid() { cells_.fill(CellColor::Blank); }

    // cell is 1 to 4032.
    CellColor color(int cell) const { return cells_.at(std::size_t(cell - 1)); }
    void setColor(int cell, CellColor color) { cells_.at(std::size_t(cell - 1)) = color; }

    // Byte for byte: an undo, a redo and the preview compare whole grids, and a comparison
    // colour by colour costs as much as the rest of their work.
    friend bool operator==(const CellGrid& a, const CellGrid& b) {
        return std::memcmp(a.cells_.data(), b.cells_.data(), sizeof(a.cells_)) == 0;
    }

  private:
    friend class PackedCells;
    std::array<CellColor, kCellCount> cells_;
};

// The cells at two bits each, for keeping many pictures, such as a history of changes, in
// little memory.
class PackedCells {
  public:
    explicit PackedCells(const CellGrid& cells) {
        for (int cell = 0; cell < kCellCount; ++cell) {
            bits_[std::size_t(cell / 4)] |=
                std::uint8_t(unsigned(cells.color(cell + 1)) << (2 * (cell % 4)));
        }
    }

    // Four cells a byte, looked up whole and put straight into the grid: an undo or a redo
    // unpacks a whole grid.
    CellGrid unpack() const {
        static constexpr auto kFours = [] {
            std::array<std::array<CellColor, 4>, 256> fours{};
            for (unsigned byte = 0; byte < 256; ++byte) {
                for (unsigned k = 0; k < 4; ++k) {
                    fours[byte][k] = CellColor((byte >> (2 * k)) & 3u);
                }
            }
            return fours;
        }();
        CellGrid cells;
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            std::copy_n(kFours[bits_[i]].begin(), 4, cells.cells_.begin() + long(4 * i));
        }
        return cells;
    }

    friend bool operator==(const PackedCells&, const PackedCells&) = default;

  private:
    std::array<std::uint8_t, kCellCount / 4> bits_{};
};

}  // namespace kestrow
