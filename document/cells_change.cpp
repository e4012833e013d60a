/*
 * Holds only the document and the id from openChange. Ids count upwards, so a handle whose change
 * has ended cannot touch a newer one.
 */
#include "cells_change.h"

#include "editor_document.h"

namespace kestrow {

CellsChange::CellsChange(EditorDocument& document, const QString& step)
    : document_(document), id_(document.openChange(step)) {}

CellsChange::~CellsChange() {
    end();
}

bool CellsChange::isOpen() const {
    return document_.isOpenChange(id_);
}

// setCellInChange takes no id, so this check alone keeps an ended handle from painting.
void CellsChange::setCell(int cell, CellColor color) {
    if (isOpen()) {
        document_.setCellInChange(cell, color);
    }
}

void CellsChange::show(const CellGrid& cells) {
    if (isOpen()) {
        document_.showCellsInChange(cells);
    }
}

void CellsChange::end() {
    document_.endChange(id_);
}

void CellsChange::cancel() {
    document_.cancelChange(id_);
}

}  // namespace kestrow
