#pragma once

#include <cstdint>

#include "cell_grid.h"

namespace kestrow {

// A decoded picture as the import sees it, so that core needs no picture loader of its own.
class Picture {
  public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The 24-bit colour 0xRRGGBB at column x, row y (0, 0 is the top left as displayed).
    virtual std::uint32_t rgbAt(int x, int y) const = 0;
    // Whether the pixel is fully transparent, so that it shows no colour at all.
    virtual bool transparentAt(int /*x*/, int /*y*/) const { return false; }
};

// Sets every cell from the picture's top-left 84 x 48 pixels: Black where the colour is
// exactly 0, White everywhere else, including fully transparent pixels and where the picture
// does not reach.
void ImportBitmap(CellGrid& cells, const Picture& picture);

}  // namespace kestrow
