#pragma once

#include <QString>

#include "cell_grid.h"

namespace kestrow {

// What a change of the cells can change: the cells themselves, the two address fields, and
// whether the cells differ from what was last shown or packed. A step of the history keeps it
// from before and after the change.
struct CellsState {
    PackedCells cells;
    QString dec;
    QString hex;
    bool cellsChanged;

    friend bool operator==(const CellsState&, const CellsState&) = default;
};

}  // namespace kestrow
