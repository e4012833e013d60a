#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

#include "cell_grid.h"

namespace kestrow {

// One place of an image on a contact sheet: its page and what the scan said of it.
struct SheetPage {
    int rank = 1;
    std::int64_t offset = 0;
    double score = 0;
    CellGrid cells;
};

// How large a page shows on the sheet: twice its size, without lines between pixels.
inline constexpr int kSheetScale = 2;

// Where the index-th page (from 0) stands on the sheet: two to a row, each above its caption.
QRect SheetPageRect(int index);

// The most pages that one sheet holds: a taller one could not be written as a PNG.
int SheetPageLimit();

// The pages side by side, each in the LCD colours and captioned with its rank and score
// ("#1 0.87") over its offset in decimal and hexadecimal ("74565 0x12345"); a sheet of no
// pages is a narrow white strip. A null image for more pages than SheetPageLimit(), or where
// the memory for the sheet cannot be had.
QImage ContactSheet(const std::vector<SheetPage>& pages);

}  // namespace kestrow
