/*
 * Moves the form between the two sides of a recorded change, either whole cell states or the bytes
 * of a page. In both steps done_ tells whether the change is in place, so redo acts only after an
 * undo.
 */
#include "history_steps.h"

#include "form1.h"

namespace kestrow {

CellsStep::CellsStep(Form1& form, const QString& name, CellsState before, CellsState after)
    : QUndoCommand(name), form_(form), before_(std::move(before)), after_(std::move(after)) {}

void CellsStep::undo() {
    form_.restoreCellsState(before_);
    done_ = false;
}

void CellsStep::redo() {
    if (done_) {
        return;
    }
    form_.restoreCellsState(after_);
    done_ = true;
}

PackStep::PackStep(Form1& form, const QString& name, Bytes before, Bytes after,
                   bool cellsChangedBefore)
    : QUndoCommand(name),
      form_(form),
      before_(std::move(before)),
      after_(std::move(after)),
      cellsChangedBefore_(cellsChangedBefore) {}

void PackStep::undo() {
    form_.restoreImageBytes(before_, cellsChangedBefore_);
    done_ = false;
}

void PackStep::redo() {
    if (done_) {
        return;
    }
    // With the packed bytes back, the cells match the image again, hence false.
    form_.restoreImageBytes(after_, false);
    done_ = true;
}

}  // namespace kestrow
