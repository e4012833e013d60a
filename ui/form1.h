#pragma once

#include <QUndoStack>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "cell_grid.h"
#include "cells_state.h"
#include "flash_image.h"
#include "progress.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrow {

class CellGridView;
class Dialogs;
class EditorPanel;

enum class SearchMode { Manual = 0, Automatic = 1 };

// Kestrow's one window. It owns the flash image, the cells, the search mode, the locator's
// anchor and the title prefix; its controls carry the names of the design, and its handlers,
// named after control and event, are the commands. Handlers call one another directly. A
// failure travels as an exception up to the Qt slot that started the command, which decides
// what the user sees, so that no exception ever leaves a Qt handler.
class Form1 : public QWidget {
    Q_OBJECT

  public:
    // Without the panel the window is the designed one alone, as the benchmarks compare it.
    enum class Panel { With, Without };

    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr, Panel panel = Panel::With);

    const FlashImage& image() const { return image_; }
    const CellGrid& cells() const { return cells_; }

    // Whether the cells changed since a page was last shown in them or they were last packed.
    bool cellsChanged() const { return cellsChanged_; }
    // Whether closing now would lose work: cells not packed, or packed bytes not saved.
    bool hasUnsavedWork() const { return cellsChanged_ || image_.hasUnsavedBytes(); }

    void Option1_Click(int index);
    // key is the typed text; clearing it cancels the key.
    void Text1_KeyPress(QString& key);
    void Text1_KeyUp();

    void Command1_Click();   // Open
    void Command2_Click();   // go
    void Command3_Click();   // previous page
    void Command4_Click();   // next page
    void Command5_Click();   // the hidden button that runs the automatic search
    void Command6_Click();   // Load BMP
    void Command7_Click();   // Update Graphics
    void Command8_Click();   // Save
    void Command9_Click();   // About
    void Command10_Click();  // How?
    void Command11_Click();  // alternate search

    void Label1_MouseDown(int index, int button);
    void Label1_DragOver(int index);
    void Label1_MouseMove(int index);

    // The automatic slideshow search.
    void search();

    // The one path by which the cells change, so that each change is one step of the history:
    // begin remembers the cells and the address fields, the change is made (through
    // showCells, or by the window's own handlers), and end records it as a step with the
    // given name if anything changed; cancel puts back what begin found.
    void beginCellsChange();
    void showCells(const CellGrid& cells);
    void endCellsChange(const QString& step);
    void cancelCellsChange();
    bool changingCells() const { return changeStart_.has_value(); }
    // A change made in one go, as one step.
    void changeCells(const QString& step, const std::function<void(CellGrid&)>& change);

    QUndoStack& history() { return history_; }
    const QUndoStack& history() const { return history_; }
    CellsState cellsState() const;
    // Used by the history: puts the cells, the fields and the image bytes back.
    void restoreCellsState(const CellsState& state);
    void restoreImageBytes(const std::vector<std::pair<std::int64_t, std::uint8_t>>& bytes,
                           bool cellsChanged);

    // What typing offset into Dec and pressing "go" does, as one step "Show page N".
    void showPage(std::int64_t offset);

    // The page address in Dec when it is a whole number whose page lies inside the image.
    std::optional<std::int64_t> pageInsideImage() const;

    // Opens a file named on the command line, once the window is shown: chooses the search
    // mode as its option would, then does what Open does with the file. Failures show as
    // Open's do, and the window stays.
    void OpenAtStartUp(const QString& file, SearchMode mode);

    // What a drop of the file does: a flash file is opened as Open would, once a search mode
    // is chosen; anything else goes to the picture import.
    void dropFile(const QString& file);

  signals:
    // The cells on screen changed, also during a stroke.
    void cellsShown();
    // The pointer is over the cell, or (0) left the grid.
    void pointerAt(int cell);
    // What the Changes line tells may have changed: the image's bytes, the fields, the file,
    // or whether the cells differ from what was last shown or packed.
    void workChanged();
    // A file was opened: the image holds other bytes, perhaps at another place in memory.
    void imageOpened();
    // Bytes of the image changed, by a pack or by its undo or redo.
    void imageBytesStored(std::int64_t offset, std::int64_t count);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks before unsaved work is lost; a cancelled or failed save keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    // A flash file dropped on the window is opened as Open would; a picture goes to the
    // import dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Start-up, run once by the constructor: the title prefix, the caption and the 4032 cells.
    void Form1_Load();
    void buildDesign();
    void connectHandlers();
    // Runs a command from a Qt slot: every failure that reaches it becomes a message box.
    template <typename Command>
    void guarded(Command&& command) noexcept;
    // The same for handlers in the window's other files.
    void guardedCall(const std::function<void()>& command) noexcept;
    void showPageFailure();
    void message(const QString& text, const QString& title = QStringLiteral("pemberlo"),
                 int style = 64);

    // Asks whether to save unsaved work before it is lost (before, say, "closing"); true when
    // the caller may go on: nothing to lose, the work was saved, or the user let it go.
    bool settleUnsavedWork(const QString& before);
    void openDropped(const QString& file);
    // Open's work once the name is known: load, caption and, in automatic mode, the search.
    void openFlashFile(const QString& name);
    // Save's work: asks for the target and writes the image; true once it is written.
    bool saveImage();
    // Runs a long load or save under a progress indicator, refusing to close meanwhile.
    template <typename Operation>
    void withProgress(const QString& label, Operation&& operation);

    void setCell(int index, CellColor color);
    void repaintCells();
    // Runs a command that may show a page as one step "Show page N"; Update Graphics as one
    // step that keeps the bytes it overwrote.
    void asPageStep(const std::function<void()>& command);
    void asPackStep(const std::function<void()>& command);
    void connectMouse();
    bool toolTakesMouse() const;
    double pageAddress() const;
    void page(int step);
    // The title prefix followed by the open file's path.
    void showFileCaption();
    // Shows the page that the flash address at offset names: the address in Text2, its page
    // address in Text1, then "go". Throws BoundsError or OutOfRangeError.
    void showPageOfAddressAt(std::int64_t offset);

    Dialogs& dialogs_;
    FlashImage image_;
    CellGrid cells_;
    std::optional<SearchMode> searchMode_;
    // The 1-based position of the last signature found, lowered by each alternate search;
    // 0 until an automatic search finds one.
    std::int64_t anchor_ = 0;
    QString titlePrefix_;
    bool cellsChanged_ = false;
    QUndoStack history_;
    std::optional<CellsState> changeStart_;
    EditorPanel* panel_ = nullptr;
    // A load or save is under way, handing the event loop a turn now and then.
    bool busy_ = false;

    // The template cell: its place is the origin from which start-up lays out the grid.
    QPoint label1TemplateTwips_{360, 0};

    QLabel* Image1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    CellGridView* Label1 = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* Option1[2] = {nullptr, nullptr};
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command11 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLabel* Picture1 = nullptr;
};

}  // namespace kestrow
