#pragma once

#include <QKeyCombination>
#include <QString>

#include <span>

#include "cell_grid.h"

namespace kestrow {

// A whole-picture operation as the panel's buttons and the grid's "Picture" menu offer it: its
// name (the button's caption and the history's step), its shortcut, and what it does to the
// cells. A new operation is one row of the table.
struct PictureOperation {
    const char* name;
    QKeyCombination keys;
    void (*apply)(CellGrid& cells);

    QString caption() const { return QString::fromLatin1(name); }
};

std::span<const PictureOperation> PictureOperations();

// The keys as the user reads them ("Ctrl+Shift+I"), and a caption followed by them, as the
// tooltips show it.
QString KeysText(QKeyCombination keys);
QString WithKeys(const QString& caption, QKeyCombination keys);

}  // namespace kestrow
