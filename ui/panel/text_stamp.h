#pragma once

#include "cell_grid.h"
#include "dialogs/dialogs.h"

namespace kestrow {

// Draws the text in colour on the cells, without antialiasing, its top-left corner at the
// given pixel; what falls outside the grid is cut off.
void StampText(CellGrid& cells, const TextRequest& request, Pixel topLeft, CellColor colour);

}  // namespace kestrow
