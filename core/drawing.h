#pragma once

#include <vector>

#include "cell_grid.h"

// Drawing on the cells: the pixels of a shape between two corners or ends, clipped to the
// grid, and the flood fill.
namespace kestrow {

// Bresenham's line from a to b, both ends included.
std::vector<Pixel> LinePixels(Pixel a, Pixel b);
// The outline of the rectangle with corners a and b.
std::vector<Pixel> RectanglePixels(Pixel a, Pixel b);
std::vector<Pixel> FilledRectanglePixels(Pixel a, Pixel b);
// The outline of the ellipse inscribed in the rectangle with corners a and b, symmetric about
// both of the rectangle's middle lines (midpoint algorithm).
std::vector<Pixel> EllipsePixels(Pixel a, Pixel b);

// Sets the pixels that lie inside the grid to color.
void Paint(CellGrid& cells, const std::vector<Pixel>& pixels, CellColor color);

// Paints the 4-connected region of pixels that share the colour of start (Blank counting as
// white) with color.
void FloodFill(CellGrid& cells, Pixel start, CellColor color);

}  // namespace kestrow
