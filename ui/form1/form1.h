#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "cell_grid.h"
#include "connect_guarded.h"
#include "editor_document.h"
#include "flash_image.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QUndoStack;

namespace kestrow {

class CellGridView;
class Dialogs;
class EditorPanel;
class ToolBox;
class WindowContent;

// Kestrow's one window, the view of its document: its controls carry the names of the design
// and show the document's state; its handlers, named after control and event, are the
// commands, each a few lines that ask the document. A failure travels as an exception up to
// the Qt slot that started the command, where the window's one guard turns it into the
// designed box, so that no exception ever leaves a Qt handler.
class Form1 : public QWidget {
    Q_OBJECT

  public:
    // Without the panel the window is the designed one alone, as the benchmarks compare it.
    enum class Panel { With, Without };

    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr, Panel panel = Panel::With);
    ~Form1() override;

    EditorDocument& document() { return document_; }
    const FlashImage& image() const { return document_.image(); }
    const CellGrid& cells() const { return document_.cells(); }
    bool cellsChanged() const { return document_.cellsChanged(); }
    bool hasUnsavedWork() const { return document_.hasUnsavedWork(); }
    const QUndoStack& history() const { return document_.history(); }
    // A change of the cells made in one go, as one step.
    void changeCells(const QString& step, const std::function<void(CellGrid&)>& change) {
        document_.apply(step, change);
    }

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

    // The grid's mouse, handed to the tool in use; with the Pencil, the designed behaviour.
    void Label1_MouseDown(int index, int button);
    void Label1_DragOver(int index);
    void Label1_MouseMove(int index);

    // The automatic slideshow search.
    void search();

    // Chooses the search mode at start-up as its option would and, given a file, does what
    // Open does with it, once the window is shown. Failures show as Open's do, and the window
    // stays.
    void OpenAtStartUp(const QString& file, SearchMode mode);

    // The panel can wait out of sight while the window comes up, so that the designed window
    // is on the screen sooner; the window's restored size holds the panel all the same.
    void setPanelShown(bool shown);

    // What a drop of the file does: a flash file is opened as Open would, once a search mode
    // is chosen; anything else goes to the picture import.
    void dropFile(const QString& file);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks before unsaved work is lost; a cancelled or failed save keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    // A flash file dropped on the window is opened as Open would; a picture goes to the
    // import dialog. Nothing is taken while a load or save is under way.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Start-up, run once by the constructor: the title prefix, the caption and the 4032 cells.
    void Form1_Load();
    void buildDesign();
    void connectHandlers();
    void connectDocument();
    void connectMouse();
    // What the user sees of a failure that reached a slot.
    void showFailure(const std::exception& failure);
    void showPageFailure();
    void message(const QString& text, const QString& title = QStringLiteral("pemberlo"),
                 int style = 64);

    // Asks whether to save unsaved work before it is lost (before, say, "closing"); true when
    // the caller may go on: nothing to lose, the work was saved, or the user let it go.
    bool settleUnsavedWork(const QString& before);
    void openDropped(const QString& file);
    // Open's work once the name is known, used exactly as given: load, caption and, in
    // automatic mode, the search.
    void openFlashFile(const QString& name);
    // Save's work: asks for the target and writes the image, with the cells packed first when
    // told so; true once it is written.
    bool saveImage(EditorDocument::CellsOnSave cells = EditorDocument::CellsOnSave::Leave);
    // Runs a long load or save under a progress indicator.
    template <typename Operation>
    void withProgress(const QString& label, Operation&& operation);

    void showFields();
    void showPicture();
    // The title prefix followed by the document's file.
    void showFileCaption();

    Dialogs& dialogs_;
    EditorDocument document_;
    SlotGuard guard_;
    std::unique_ptr<ToolBox> tools_;
    QString titlePrefix_;
    EditorPanel* panel_ = nullptr;
    WindowContent* content_ = nullptr;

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
