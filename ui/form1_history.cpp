// The one path by which the cells change, and the steps of the history that it records.

#include <QLineEdit>

#include "cell_grid_view.h"
#include "form1.h"
#include "history_steps.h"
#include "number_text.h"

namespace kestrow {

// The address fields belong to the state because showing a page changes them together with the
// cells; taking that back must return all of them.
CellsState Form1::cellsState() const {
    return {PackedCells(cells_), Text1->text(), Text2->text(), cellsChanged_};
}

// Serves undo, redo and cancel. It writes the cells directly, not through beginCellsChange and
// endCellsChange, so that going back in the history records no new step.
void Form1::restoreCellsState(const CellsState& state) {
    cells_ = state.cells.unpack();
    // Fields that keep their text are left alone, so that they need no repaint.
    if (Text1->text() != state.dec) {
        Text1->setText(state.dec);
    }
    if (Text2->text() != state.hex) {
        Text2->setText(state.hex);
    }
    cellsChanged_ = state.cellsChanged;
    repaintCells();
    emit workChanged();
}

// Expects the offsets in ascending order without gaps, as asPackStep collects them, because the
// signal reports one range from the first to the last: offsets 100 to 103 give start 100 and count
// 4.
void Form1::restoreImageBytes(const std::vector<std::pair<std::int64_t, std::uint8_t>>& bytes,
                              bool cellsChanged) {
    for (const auto& [offset, value] : bytes) {
        image_.storeByte(offset, value);
    }
    cellsChanged_ = cellsChanged;
    if (!bytes.empty()) {
        emit imageBytesStored(bytes.front().first, bytes.back().first - bytes.front().first + 1);
    }
    emit workChanged();
}

// A second call while a change is open keeps the first start, so the step goes back to where the
// whole change began. The first endCellsChange then closes it, and a later one finds nothing to
// do.
void Form1::beginCellsChange() {
    if (!changeStart_) {
        changeStart_ = cellsState();
    }
}

// May run many times within one change. Each call repaints, but workChanged is sent only when the
// flag turns from false to true; endCellsChange sends it again at the end.
void Form1::showCells(const CellGrid& cells) {
    cells_ = cells;
    const bool wasChanged = std::exchange(cellsChanged_, true);
    repaintCells();
    if (!wasChanged) {
        emit workChanged();
    }
}

// The comparison leaves out cellsChanged, so a difference in that flag alone makes no step.
void Form1::endCellsChange(const QString& step) {
    if (!changeStart_) {
        return;
    }
    CellsState before = std::move(*changeStart_);
    changeStart_.reset();
    CellsState after = cellsState();
    // A step that changes nothing is not recorded.
    if (after.cells != before.cells || after.dec != before.dec || after.hex != before.hex) {
        // The push calls redo at once, which does nothing because the step starts as done. The
        // history owns the step from here on.
        history_.push(new CellsStep(*this, step, std::move(before), std::move(after)));
    }
    emit workChanged();
}

void Form1::cancelCellsChange() {
    if (changeStart_) {
        const CellsState start = std::move(*changeStart_);
        // Closed before the state is restored, so that whoever answers workChanged finds no change
        // open.
        changeStart_.reset();
        restoreCellsState(start);
    }
}

void Form1::changeCells(const QString& step, const std::function<void(CellGrid&)>& change) {
    beginCellsChange();
    CellGrid cells = cells_;
    change(cells);
    showCells(cells);
    endCellsChange(step);
}

// Gives the address only if the full page fits in the image. Comparing the whole number with the
// address turns away fractions such as 12.5, and the sum is made in 64 bits so that a large
// address cannot overflow it.
std::optional<std::int64_t> Form1::pageInsideImage() const {
    const double address = pageAddress();
    const auto whole = WholeNumber(address);
    if (!whole || double(*whole) != address || !image_.loaded() || *whole < 0 ||
        std::int64_t(*whole) + kPageBytes > image_.length()) {
        return std::nullopt;
    }
    return *whole;
}

void Form1::asPageStep(const std::function<void()>& command) {
    beginCellsChange();
    // Also when the page fails part way: the cells painted before the failing byte are a
    // change that the history can take back.
    struct EndOnExit {
        Form1* form;
        ~EndOnExit() { form->endCellsChange(QStringLiteral("Show page ") + form->Text1->text()); }
    } end{this};
    command();
}

// Finds what command wrote by reading the page's bytes before and after it. Offsets outside the
// image are skipped: a page starting at -2 is recorded from offset 0.
void Form1::asPackStep(const std::function<void()>& command) {
    const auto start = WholeNumber(pageAddress());
    PackStep::Bytes before;
    if (start && image_.loaded()) {
        for (std::int64_t offset = *start; offset < std::int64_t(*start) + kPageBytes; ++offset) {
            if (offset >= 0 && offset < image_.length()) {
                before.emplace_back(offset, image_.byteAt(offset));
            }
        }
    }
    // Read before command runs, since packing clears the flag and undo has to put it back.
    const bool cellsChangedBefore = cellsChanged_;
    command();
    PackStep::Bytes after;
    bool changed = false;
    for (const auto& [offset, value] : before) {
        after.emplace_back(offset, image_.byteAt(offset));
        changed = changed || after.back().second != value;
    }
    if (changed) {
        const std::int64_t first = after.front().first;
        const std::int64_t count = after.back().first - first + 1;
        history_.push(new PackStep(*this, QStringLiteral("Pack page at ") + Text1->text(),
                                   std::move(before), std::move(after), cellsChangedBefore));
        // The push stored nothing, so the signal that restoreImageBytes sends on undo and redo is
        // sent here for the first time.
        emit imageBytesStored(first, count);
    }
}

}  // namespace kestrow
