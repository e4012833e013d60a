#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <vector>

namespace kestrow {

class EditorDocument;

// The document's history as a list: the first row is where the history starts ("(opened)",
// or "(nothing open)" before a file is open), then one row per step, the row of the state
// now shown marked as current. Each change of the stack inserts, removes or updates only the
// rows that it touched, so that a long history costs nothing at each undo or redo. The mark
// is told to the views once the waiting events are handled: an undo and a redo in one turn
// of the event loop repaint no row.
class HistoryModel : public QAbstractListModel {
    Q_OBJECT

  public:
    // The current row's DisplayRole text starts with this mark.
    static constexpr QChar kCurrentMark = u'\u25B8';
    // True for the current row.
    static constexpr int CurrentRole = Qt::UserRole;

    explicit HistoryModel(EditorDocument& document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The row of the state now shown.
    int currentRow() const;

  private:
    void follow();
    void tellCurrent();
    void updateRow(int row);

    EditorDocument& document_;
    // Each step's serial (or address, for a command of another kind), by row - 1.
    std::vector<std::uintptr_t> steps_;
    // The current row as the views were last told it.
    int toldCurrent_ = 0;
    bool tellPending_ = false;
};

}  // namespace kestrow
