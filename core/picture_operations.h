#pragma once

#include "cell_grid.h"

// Whole-picture operations on the cells. Blank counts as white, and every result is black and
// white only.
namespace kestrow {

void Invert(CellGrid& cells);
void Clear(CellGrid& cells);
void FlipHorizontally(CellGrid& cells);
void FlipVertically(CellGrid& cells);
// Moves the picture by dx columns and dy rows; what leaves one side comes in at the other.
void Shift(CellGrid& cells, int dx, int dy);

}  // namespace kestrow
