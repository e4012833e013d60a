#pragma once

#include <QWidget>

#include "drawing_tools.h"
#include "operation_table.h"
#include "picture_placement.h"

class QLabel;
class QPushButton;
class QUndoView;

namespace kestrow {

class Dialogs;
class Form1;
class LcdPreview;

// What Kestrow adds beside the designed window: the preview at real size, the pointer's
// place, the drawing tools, the whole-picture operations, the history, and the state of the
// unsaved work. It reaches the cells only through Form1's one path for changes.
class EditorPanel : public QWidget {
    Q_OBJECT

  public:
    EditorPanel(Form1& form, Dialogs& dialogs, QWidget* parent);

    DrawingTools& tools() { return tools_; }
    bool toolTakesMouse() const { return tools_.takesMouse(); }
    void toolPress(int cell, int button) { tools_.press(cell, button); }
    void toolMove(int cell) { tools_.move(cell); }
    void toolRelease(int cell) { tools_.release(cell); }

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
    void undoStep();
    void redoStep();
    void showChanges();
    void applyChanges();

    Form1& form_;
    Dialogs& dialogs_;
    DrawingTools tools_;
    LcdPreview* preview_ = nullptr;
    QLabel* pointer_ = nullptr;
    QLabel* changes_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QUndoView* historyView_ = nullptr;
    // The pointer's latest cell, shown once the moves that are waiting have been handled.
    int pointerCell_ = 0;
    bool pointerPending_ = false;
    bool changesPending_ = false;
};

}  // namespace kestrow
