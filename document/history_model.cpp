/*
 * Turns the document's undo stack into list rows by keeping steps_, a copy of the commands'
 * identities, and comparing it with the stack at each index change. The row count comes from that
 * copy, while texts and the current row are read live from the stack. Row changes are signalled at
 * once, the moved mark by a queued call.
 */
#include "history_model.h"

#include <QFont>

#include <utility>

#include "document_step.h"
#include "editor_document.h"

namespace kestrow {

namespace {

// An address alone could mislead follow: a new command may be allocated where a deleted one lay
// and pass for it.
std::uintptr_t identityOf(const QUndoCommand* command) {
    if (const auto* step = dynamic_cast<const DocumentStep*>(command)) {
        return std::uintptr_t(step->serial());
    }
    return reinterpret_cast<std::uintptr_t>(command);
}

}  // namespace

HistoryModel::HistoryModel(EditorDocument& document, QObject* parent)
    : QAbstractListModel(parent), document_(document) {
    connect(&document.history(), &QUndoStack::indexChanged, this, &HistoryModel::follow);
    // The first row's text depends on isOpen, which a change of the stack's index need not report.
    connect(&document, &EditorDocument::fileChanged, this, [this] { updateRow(0); });
    follow();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(steps_.size()) + 1;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() > int(steps_.size())) {
        return {};
    }
    const int row = index.row();
    const bool current = row == currentRow();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            QString text = row == 0 ? (document_.isOpen() ? QStringLiteral("(opened)")
                                                          : QStringLiteral("(nothing open)"))
                                    : document_.history().text(row - 1);
            return current ? QString(kCurrentMark) + u' ' + text : QStringLiteral("  ") + text;
        }
        case Qt::FontRole:
            if (current) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case CurrentRole:
            return current;
        default:
            return {};
    }
}

// The stack's index counts the steps applied, so it is also the row: 0 with all undone.
int HistoryModel::currentRow() const {
    return document_.history().index();
}

void HistoryModel::updateRow(int row) {
    if (row >= 0 && row <= int(steps_.size())) {
        emit dataChanged(index(row), index(row));
    }
}

// With three steps, two undone and a new one pushed, the stack holds two: same stops at 1, rows 2
// to 3 go and row 2 is inserted. A plain undo leaves the rows alone.
void HistoryModel::follow() {
    const QUndoStack& stack = document_.history();
    const int count = stack.count();
    // The steps that are still the same lead; what follows them was dropped or is new.
    std::size_t same = 0;
    while (same < steps_.size() && int(same) < count &&
           steps_[same] == identityOf(stack.command(int(same)))) {
        ++same;
    }
    if (same < steps_.size()) {
        beginRemoveRows({}, int(same) + 1, int(steps_.size()));
        steps_.resize(same);
        endRemoveRows();
    }
    if (int(same) < count) {
        beginInsertRows({}, int(same) + 1, count);
        for (int i = int(same); i < count; ++i) {
            steps_.push_back(identityOf(stack.command(i)));
        }
        endInsertRows();
    }
    if (!tellPending_) {
        tellPending_ = true;
        QMetaObject::invokeMethod(this, &HistoryModel::tellCurrent, Qt::QueuedConnection);
    }
}

void HistoryModel::tellCurrent() {
    tellPending_ = false;
    const int current = currentRow();
    if (current != toldCurrent_) {
        // The row told last may have been removed since; updateRow then ignores it.
        updateRow(std::exchange(toldCurrent_, current));
        updateRow(current);
    }
}

}  // namespace kestrow
