#include "operation_table.h"

#include <QKeySequence>

#include "picture_operations.h"

namespace kestrow {

namespace {

// Control with Shift: no text field, option button or list needs these keys, and the
// single-key and Control-only ones stay for the tools, the history and the clipboard.
constexpr PictureOperation kOperations[] = {
    {"Invert", Qt::CTRL | Qt::SHIFT | Qt::Key_I, Invert},
    {"Clear", Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, Clear},
    {"Flip horizontally", Qt::CTRL | Qt::SHIFT | Qt::Key_H, FlipHorizontally},
    {"Flip vertically", Qt::CTRL | Qt::SHIFT | Qt::Key_V, FlipVertically},
    {"Shift left", Qt::CTRL | Qt::SHIFT | Qt::Key_Left, [](CellGrid& c) { Shift(c, -1, 0); }},
    {"Shift right", Qt::CTRL | Qt::SHIFT | Qt::Key_Right, [](CellGrid& c) { Shift(c, 1, 0); }},
    {"Shift up", Qt::CTRL | Qt::SHIFT | Qt::Key_Up, [](CellGrid& c) { Shift(c, 0, -1); }},
    {"Shift down", Qt::CTRL | Qt::SHIFT | Qt::Key_Down, [](CellGrid& c) { Shift(c, 0, 1); }},
};

}  // namespace

std::span<const PictureOperation> PictureOperations() {
    return kOperations;
}

QString KeysText(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

QString WithKeys(const QString& caption, QKeyCombination keys) {
    return QStringLiteral("%1 (%2)").arg(caption, KeysText(keys));
}

}  // namespace kestrow
