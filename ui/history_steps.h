#pragma once

#include <QUndoCommand>

#include <cstdint>
#include <utility>
#include <vector>

#include "cells_state.h"

namespace kestrow {

class Form1;

// A change of the cells (a stroke, a shape, a fill, a text, an operation, Load BMP, a page
// shown): the state from before and after it. It has already happened when it is pushed, so
// its first redo does nothing.
class CellsStep : public QUndoCommand {
  public:
    CellsStep(Form1& form, const QString& name, CellsState before, CellsState after);

    void undo() override;
    void redo() override;

  private:
    Form1& form_;
    CellsState before_;
    CellsState after_;
    bool done_ = true;
};

// Update Graphics: the image bytes that it overwrote and the ones it wrote, by offset, and
// whether the cells counted as changed before it. The cells themselves do not change.
class PackStep : public QUndoCommand {
  public:
    using Bytes = std::vector<std::pair<std::int64_t, std::uint8_t>>;

    PackStep(Form1& form, const QString& name, Bytes before, Bytes after, bool cellsChangedBefore);

    void undo() override;
    void redo() override;

  private:
    Form1& form_;
    Bytes before_;
    Bytes after_;
    bool cellsChangedBefore_;
    bool done_ = true;
};

}  // namespace kestrow
