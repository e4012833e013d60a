/*
 * Rewrites a whole grid in place. Flips and shifts differ only in the source pixel they name to
 * remap, which does the copying. Invert and Clear change each cell by itself and so need no copy.
 */
#include "picture_operations.h"

namespace kestrow {

namespace {

CellColor blackOrWhite(CellColor color) {
    return color == CellColor::Black ? CellColor::Black : CellColor::White;
}

CellColor at(const CellGrid& cells, int x, int y) {
    return cells.color(CellNumberAt({x, y}));
}

// Sets every pixel from the pixel that source names for it in the grid as it was.
template <typename Source>
void remap(CellGrid& cells, Source source) {
    // Without this copy a horizontal flip would read columns it had already overwritten.
    const CellGrid before = cells;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const Pixel from = source(x, y);
            cells.setColor(CellNumberAt({x, y}), blackOrWhite(at(before, from.x, from.y)));
        }
    }
}

// The result of % keeps the sign of value, hence the added size: wrap(-1, 84) goes from -1 to 83.
int wrap(int value, int size) {
    return ((value % size) + size) % size;
}

}  // namespace

void Invert(CellGrid& cells) {
    for (int cell = 1; cell <= kCellCount; ++cell) {
        cells.setColor(cell,
                       cells.color(cell) == CellColor::Black ? CellColor::White : CellColor::Black);
    }
}

void Clear(CellGrid& cells) {
    for (int cell = 1; cell <= kCellCount; ++cell) {
        cells.setColor(cell, CellColor::White);
    }
}

void FlipHorizontally(CellGrid& cells) {
    remap(cells, [](int x, int y) { return Pixel{kColumns - 1 - x, y}; });
}

void FlipVertically(CellGrid& cells) {
    remap(cells, [](int x, int y) { return Pixel{x, kRows - 1 - y}; });
}

void Shift(CellGrid& cells, int dx, int dy) {
    // Works back from target to source: dx = 1 fills column 0 from column 83.
    remap(cells, [&](int x, int y) { return Pixel{wrap(x - dx, kColumns), wrap(y - dy, kRows)}; });
}

}  // namespace kestrow
