#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

#include "operation_table.h"
#include "picture_placement.h"

class QLabel;
class QListView;
class QPushButton;

namespace kestrow {

class CellGridView;
class Dialogs;
class EditorDocument;
class HistoryModel;
class LcdPreview;
class SlotGuard;
class ToolBox;

// What Kestrow adds beside the designed window: the preview at real size, the pointer's
// place, the drawing tools, the whole-picture operations, the history, and the state of the
// unsaved work. It changes the cells only through the document's verbs, and shows what the
// document signals.
class EditorPanel : public QWidget {
    Q_OBJECT

  public:
    // grid is the window's grid, whose pointer the panel follows; parent is the window, on
    // which the panel's shortcuts act.
    EditorPanel(EditorDocument& document, Dialogs& dialogs, ToolBox& tools, CellGridView& grid,
                const SlotGuard& guard, QWidget* parent);

    // The picture commands: the import dialog on a file or on a decoded picture, the export,
    // and the clipboard.
    void importChosenFile();
    void importFile(const QString& fileName);
    void importPicture(const ImportSource& source);
    void exportPicture();
    void copyPicture();
    void pastePicture();
    // A whole-picture operation as one step, as its button runs it.
    void applyOperation(const PictureOperation& operation);

    // The texts of the Pointer and Changes lines, as they now stand.
    static QString PointerText(int cell, std::optional<std::int64_t> page);
    QString changesText() const;

  private:
    QWidget* buildTools();
    QWidget* buildOperations();
    QWidget* buildHistory();
    QWidget* buildPicture();
    void showPointer(int cell);
    void applyPointer();
    void undo();
    void redo();
    void showChanges();
    void applyChanges();

    EditorDocument& document_;
    Dialogs& dialogs_;
    ToolBox& tools_;
    const SlotGuard& guard_;
    LcdPreview* preview_ = nullptr;
    QLabel* pointer_ = nullptr;
    QLabel* changes_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    HistoryModel* historyModel_ = nullptr;
    QListView* historyView_ = nullptr;
    // The pointer's latest cell, shown once the moves that are waiting have been handled.
    int pointerCell_ = 0;
    bool pointerPending_ = false;
    bool changesPending_ = false;
};

}  // namespace kestrow
