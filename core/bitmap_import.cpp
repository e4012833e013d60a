/*
 * Goes through the cells by number instead of through the picture's pixels, so each cell is
 * overwritten and none stays Blank.
 */
#include "bitmap_import.h"

namespace kestrow {

void ImportBitmap(CellGrid& cells, const Picture& picture) {
    const int width = picture.width();
    const int height = picture.height();
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        // The bounds are tested first, so the picture is never asked for a pixel it lacks.
        const bool black = p.x < width && p.y < height && picture.rgbAt(p.x, p.y) == 0 &&
                           !picture.transparentAt(p.x, p.y);
        cells.setColor(cell, black ? CellColor::Black : CellColor::White);
    }
}

}  // namespace kestrow
