/*
 * Builds the side panel and connects it to the form, which stays the owner of the cells, the image
 * and the history. Buttons and shortcuts lead to commands that change the cells through the form's
 * changeCells(), so an import or an operation becomes one undoable step. In the other direction
 * the form's signals refresh the preview, the Pointer line and the Changes line. The two lines are
 * updated by queued calls guarded by a pending flag, so a burst of signals costs one update.
 */
#include "editor_panel.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QUndoView>
#include <QVBoxLayout>

#include "atomic_file.h"
#include "dialogs.h"
#include "errors.h"
#include "form1.h"
#include "lcd_preview.h"
#include "pages_link.h"
#include "picture_export.h"
#include "picture_operations.h"
#include "qt_text.h"

namespace kestrow {

namespace {

// The panel's controls take the focus by click only: the designed window's Tab order stays
// as it was designed.
template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    // The caption serves as both object name and accessible name, so changing a caption also
    // changes the name under which findChild() finds the widget.
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    widget->setFocusPolicy(Qt::ClickFocus);
    return widget;
}

constexpr QChar kDot = u'\u00B7';

}  // namespace

EditorPanel::EditorPanel(Form1& form, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), form_(form), dialogs_(dialogs), tools_(form, dialogs, this) {
    setObjectName(QStringLiteral("EditorPanel"));
    // Painted in the window's grey itself, so that a change inside it does not repaint the
    // window beneath.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    preview_ = new LcdPreview(form.cells(), this);
    preview_->setObjectName(QStringLiteral("Preview"));
    layout->addWidget(preview_);
    pointer_ = named(new QLabel(this), QStringLiteral("Pointer"));
    pointer_->setTextFormat(Qt::PlainText);
    // Keeps one line of height even while the text is empty, so the rows below do not jump when
    // the pointer enters or leaves the grid.
    pointer_->setMinimumHeight(pointer_->fontMetrics().height());
    layout->addWidget(pointer_);
    layout->addWidget(buildTools());
    layout->addWidget(buildOperations());
    layout->addWidget(buildPicture());
    layout->addWidget(buildHistory());
    changes_ = named(new QLabel(this), QStringLiteral("Changes"));
    changes_->setTextFormat(Qt::PlainText);
    layout->addWidget(changes_);
    // Takes up the spare height, so the rows stay together at the top when the panel is taller
    // than they need.
    layout->addStretch();

    connect(&form, &Form1::cellsShown, preview_, &LcdPreview::cellsChanged);
    connect(&form, &Form1::pointerAt, this, &EditorPanel::showPointer);
    connect(&form, &Form1::workChanged, this, &EditorPanel::showChanges);
    // Undo and redo move the index of the stack, so the Changes line follows them as well as
    // workChanged. When both signals come for one step, the pending flag merges them.
    connect(&form.history(), &QUndoStack::indexChanged, this, &EditorPanel::showChanges);
    // Called directly, because no signal has come yet and the label would start empty. It needs
    // changes_ to exist, so it cannot move above the creation of that label.
    applyChanges();
    // Comes last, so that the height hint counts all the rows and the two lines of text now in the
    // Changes label.
    resize(480, sizeHint().height());
}

QWidget* EditorPanel::buildTools() {
    auto* box = new QGroupBox(QStringLiteral("Tool"), this);
    box->setAccessibleName(QStringLiteral("Tool"));
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    const std::pair<const char*, DrawingTools::Tool> tools[] = {
        {"Pencil", DrawingTools::Tool::Pencil},
        {"Line", DrawingTools::Tool::Line},
        {"Rectangle", DrawingTools::Tool::Rectangle},
        {"Filled rectangle", DrawingTools::Tool::FilledRectangle},
        {"Ellipse", DrawingTools::Tool::Ellipse},
        {"Fill", DrawingTools::Tool::Fill},
        {"Text", DrawingTools::Tool::Text},
    };
    int i = 0;
    for (const auto& [name, tool] : tools) {
        auto* option =
            named(new QRadioButton(QString::fromLatin1(name), box), QString::fromLatin1(name));
        // The enum value is the button's id, which the idClicked handler below casts back to a
        // Tool. The order of the table affects only the placing.
        group->addButton(option, int(tool));
        // Four to a row: Fill, at index 5, lands in row 1, column 1.
        grid->addWidget(option, i / 4, i % 4);
        ++i;
    }
    // Matches the tool that DrawingTools starts with. The group reports clicks only, so a later
    // setTool() from code does not move the checked button.
    group->button(int(DrawingTools::Tool::Pencil))->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { tools_.setTool(DrawingTools::Tool(id)); });
    return box;
}

QWidget* EditorPanel::buildOperations() {
    auto* box = new QGroupBox(QStringLiteral("Operations"), this);
    box->setAccessibleName(QStringLiteral("Operations"));
    auto* grid = new QGridLayout(box);
    // Plain function pointers: the lambdas capture nothing and so convert to them. Shift takes the
    // horizontal step first, then the vertical one, so (0, -1) moves the picture up.
    const std::pair<const char*, void (*)(CellGrid&)> operations[] = {
        {"Invert", Invert},
        {"Clear", Clear},
        {"Flip horizontally", FlipHorizontally},
        {"Flip vertically", FlipVertically},
        {"Shift left", [](CellGrid& c) { Shift(c, -1, 0); }},
        {"Shift right", [](CellGrid& c) { Shift(c, 1, 0); }},
        {"Shift up", [](CellGrid& c) { Shift(c, 0, -1); }},
        {"Shift down", [](CellGrid& c) { Shift(c, 0, 1); }},
    };
    int i = 0;
    for (const auto& [name, operation] : operations) {
        const QString caption = QString::fromLatin1(name);
        auto* button = named(new QPushButton(caption, box), caption);
        button->setAutoDefault(false);
        grid->addWidget(button, i / 4, i % 4);
        // The caption and the operation are captured by copy, because the table and the loop's
        // variables are gone when the button is clicked. The caption doubles as the step's name in
        // the history.
        connect(button, &QPushButton::clicked, this,
                [this, caption, operation] { form_.changeCells(caption, operation); });
        ++i;
    }
    return box;
}

QWidget* EditorPanel::buildHistory() {
    auto* box = new QGroupBox(QStringLiteral("History"), this);
    auto* layout = new QGridLayout(box);
    QUndoStack& history = form_.history();
    undo_ = named(new QPushButton(QStringLiteral("Undo"), box), QStringLiteral("Undo"));
    redo_ = named(new QPushButton(QStringLiteral("Redo"), box), QStringLiteral("Redo"));
    for (QPushButton* b : {undo_, redo_}) {
        b->setAutoDefault(false);
        // The stack signals only when its state changes, so the buttons must start in the state
        // that fits an empty history.
        b->setEnabled(false);
    }
    connect(undo_, &QPushButton::clicked, this, &EditorPanel::undoStep);
    connect(redo_, &QPushButton::clicked, this, &EditorPanel::redoStep);
    connect(&history, &QUndoStack::canUndoChanged, undo_, &QPushButton::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, redo_, &QPushButton::setEnabled);
    connect(&history, &QUndoStack::undoTextChanged, undo_,
            [this](const QString& step) { undo_->setToolTip(QStringLiteral("Undo ") + step); });
    connect(&history, &QUndoStack::redoTextChanged, redo_,
            [this](const QString& step) { redo_->setToolTip(QStringLiteral("Redo ") + step); });
    historyView_ = named(new QUndoView(&history, box), QStringLiteral("History"));
    // Labels the view's first row, which stands for the state before the first step.
    historyView_->setEmptyLabel(QStringLiteral("(opened)"));
    historyView_->setFixedHeight(120);
    // Every step is one line of text: the view need not lay out each one to place it.
    historyView_->setUniformItemSizes(true);
    layout->addWidget(undo_, 0, 0);
    layout->addWidget(redo_, 0, 1);
    layout->addWidget(historyView_, 1, 0, 1, 2);

    // For the whole window; inside a text field the field's own undo takes these keys first.
    const auto shortcut = [this](const QKeySequence& keys, void (EditorPanel::*slot)()) {
        // The shortcut's parent decides which window it listens in, so it is the form and not the
        // panel. The panel is still the receiver, and the connection ends with it.
        auto* s = new QShortcut(keys, &form_);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &EditorPanel::undoStep);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EditorPanel::redoStep);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &EditorPanel::redoStep);
    return box;
}

// Not in the middle of a stroke or a shape: the step under way would be recorded over a
// history that it no longer follows.
void EditorPanel::undoStep() {
    // True from beginCellsChange() until the change is ended or cancelled. A request made
    // meanwhile is dropped, not kept for later.
    if (!form_.changingCells()) {
        form_.history().undo();
    }
}

void EditorPanel::redoStep() {
    if (!form_.changingCells()) {
        form_.history().redo();
    }
}

QWidget* EditorPanel::buildPicture() {
    auto* box = new QGroupBox(QStringLiteral("Picture"), this);
    box->setAccessibleName(QStringLiteral("Picture"));
    auto* grid = new QGridLayout(box);
    const std::pair<QString, void (EditorPanel::*)()> commands[] = {
        {QString::fromUtf8("Import picture\u2026"), &EditorPanel::importChosenFile},
        {QString::fromUtf8("Export picture\u2026"), &EditorPanel::exportPicture},
        {QStringLiteral("Copy picture"), &EditorPanel::copyPicture},
        {QStringLiteral("Paste picture"), &EditorPanel::pastePicture},
    };
    int i = 0;
    for (const auto& [caption, command] : commands) {
        // The caption, with its ellipsis where it has one, is also the object name.
        auto* button = named(new QPushButton(caption, box), caption);
        button->setAutoDefault(false);
        grid->addWidget(button, 0, i++);
        connect(button, &QPushButton::clicked, this, command);
    }
    // For the whole window; a text field with the focus keeps its own copy and paste.
    const auto shortcut = [this](const QKeySequence& keys, void (EditorPanel::*command)()) {
        auto* s = new QShortcut(keys, &form_);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, command);
    };
    // The standard keys stand for the platform's own copy and paste bindings, unlike the fixed
    // keys used for undo and redo.
    shortcut(QKeySequence::Copy, &EditorPanel::copyPicture);
    shortcut(QKeySequence::Paste, &EditorPanel::pastePicture);
    const QString find = QString::fromUtf8("Find picture\u2026");
    auto* findButton = named(new QPushButton(find, box), find);
    findButton->setAutoDefault(false);
    grid->addWidget(findButton, 1, 0);
    LinkPagesWindow(form_, *findButton);
    return box;
}

void EditorPanel::importChosenFile() {
    QStringList patterns;
    // The list follows the image formats that Qt can read at run time, plugins included. With png
    // and jpg it gives "Pictures|*.png;*.jpg", in the form that openFileName() expects.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    const QString name = dialogs_.openFileName(QStringLiteral("Pictures|") + patterns.join(u';'));
    // An empty name means that the user closed the dialog without choosing, which is no error.
    if (!name.isEmpty()) {
        importFile(name);
    }
}

void EditorPanel::importFile(const QString& fileName) {
    QString error;
    const ImportSource source = ReadImportSource(fileName, &error);
    // A null scaled image is the sign of failure; error then supplies the last line of the
    // message.
    if (source.scaled.isNull()) {
        dialogs_.messageBox(QStringLiteral("The picture could not be loaded:\r\n") + fileName +
                                QStringLiteral("\r\n") + error,
                            QStringLiteral("pemberlo"), Dialogs::kInformation);
        return;
    }
    importPicture(source);
}

void EditorPanel::importPicture(const ImportSource& source) {
    // File and clipboard imports meet here. The change is made only after the dialog returns a
    // grid, so a cancelled import leaves no step in the history.
    if (const auto cells = dialogs_.importPicture(source)) {
        form_.changeCells(QStringLiteral("Import picture"),
                          [&](CellGrid& shown) { shown = *cells; });
    }
}

void EditorPanel::exportPicture() {
    // Pairs of description and pattern, separated by bars. The patterns are already in the
    // descriptions, so QtFileFilter() does not add them again.
    const QString filter = QStringLiteral(
        "1-bit BMP (*.bmp)|*.bmp|PBM (*.pbm)|*.pbm|XBM (*.xbm)|*.xbm|1-bit PNG (*.png)|*.png|"
        "C source (*.h)|*.h");
    const QString name = dialogs_.saveFileName(filter, QStringLiteral("picture.png"));
    if (name.isEmpty()) {
        return;
    }
    // The format follows from the name alone, not from the type chosen in the dialog: "a.pbm" is
    // written as PBM even with PNG selected. A new format therefore needs an entry in the filter,
    // support in PictureFormatOfName() and a place in the message below.
    const auto format = PictureFormatOfName(name);
    QString reason;
    if (!format) {
        reason = QStringLiteral("the name must end in .bmp, .pbm, .xbm, .png or .h");
    } else {
        try {
            // The whole content is encoded before any writing starts, so a picture that fails to
            // encode does not touch the target file.
            const QByteArray content = EncodePicture(form_.cells(), *format, name);
            // The bytes are passed as a pointer and a length into content, which has to stay alive
            // and unchanged during the call.
            WriteFileAtomically(ToPath(name),
                                {reinterpret_cast<const std::uint8_t*>(content.constData()),
                                 std::size_t(content.size())});
            // Success leaves here, so the message at the end is reached only with a reason filled
            // in.
            return;
        } catch (const FileError& e) {
            reason = QString::fromLocal8Bit(e.reason());
        } catch (const Error& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    dialogs_.messageBox(QStringLiteral("The picture could not be saved:\r\n") + name +
                            QStringLiteral("\r\n") + reason,
                        QStringLiteral("pemberlo"), Dialogs::kInformation);
}

void EditorPanel::copyPicture() {
    // The clipboard gets a converted image of its own, so later changes to the cells do not alter
    // what was copied.
    QGuiApplication::clipboard()->setImage(
        MonoImageOf(form_.cells()).convertToFormat(QImage::Format_RGB32));
}

void EditorPanel::pastePicture() {
    const QImage picture = QGuiApplication::clipboard()->image();
    // Two checks, two messages: a null image means that the clipboard offers none, while a null
    // scaled image further down means that SourceOf() did not accept the one it was given.
    if (picture.isNull()) {
        dialogs_.messageBox(QStringLiteral("The clipboard holds no picture"),
                            QStringLiteral("pemberlo"), Dialogs::kInformation);
        return;
    }
    const ImportSource source = SourceOf(picture);
    if (source.scaled.isNull()) {
        dialogs_.messageBox(QStringLiteral("The picture on the clipboard is too large"),
                            QStringLiteral("pemberlo"), Dialogs::kInformation);
        return;
    }
    importPicture(source);
}

// Cells count from 1, bytes and bits from 0, with eight cells to a byte. Cell 10 gives (10 - 1) /
// 8 = byte 1 and 9 % 8 = bit 1; the last cell, 4032, gives byte 503, bit 7. With a page at 1000,
// cell 10 is at offset 1001. Cell 0, the pointer off the grid, gives an empty text, and without a
// page the offset is left out.
QString EditorPanel::PointerText(int cell, std::optional<std::int64_t> page) {
    if (cell == 0) {
        return {};
    }
    const Pixel p = PixelOfCell(cell);
    const int byte = (cell - 1) / 8;
    QString text = QStringLiteral("x %1, y %2 %3 byte %4, bit %5")
                       .arg(p.x)
                       .arg(p.y)
                       .arg(kDot)
                       .arg(byte)
                       .arg((cell - 1) % 8);
    if (page) {
        text += QStringLiteral(" %1 offset %2").arg(kDot).arg(*page + byte);
    }
    return text;
}

void EditorPanel::showPointer(int cell) {
    // A drag brings thousands of moves a second; the line shows where the last one ended.
    pointerCell_ = cell;
    // Moves over cells 5, 6 and 7 before the event loop gets its turn queue one call, which shows
    // 7.
    if (!pointerPending_) {
        pointerPending_ = true;
        QMetaObject::invokeMethod(this, &EditorPanel::applyPointer, Qt::QueuedConnection);
    }
}

void EditorPanel::applyPointer() {
    // Cleared first, so that the next move queues a new call; left set, it would stop the line
    // from ever changing again.
    pointerPending_ = false;
    // The page is read now rather than at the time of the move, so the offset fits the address as
    // it stands. The label is touched only if its text differs, which saves a repaint.
    if (QString text = PointerText(pointerCell_, form_.pageInsideImage());
        text != pointer_->text()) {
        pointer_->setText(text);
    }
}

QString EditorPanel::changesText() const {
    QString text = form_.cellsChanged() ? QStringLiteral("Cells: changed since shown or packed")
                                        : QStringLiteral("Cells: as in the image");
    const auto& unsaved = form_.image().unsavedBytes();
    // Returning here also guarantees that begin() and rbegin() below have an element to refer to.
    if (unsaved.empty()) {
        return text + QStringLiteral("\nImage: unchanged");
    }
    const std::size_t count = unsaved.size();
    text += QStringLiteral("\nImage: %1 %2 from the file on disk")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("byte differs") : QStringLiteral("bytes differ"));
    // The offsets are in ascending order, so checking the first and the last covers those between.
    // With the page at 1000, changes at 999 and 1001 fail the first test and the ending is left
    // out. The upper bound is exclusive.
    if (const auto page = form_.pageInsideImage();
        page && unsaved.begin()->first >= *page && unsaved.rbegin()->first < *page + kPageBytes) {
        text += QStringLiteral(", all inside the page at %1").arg(*page);
    }
    return text;
}

void EditorPanel::showChanges() {
    // Told after every step, undo and redo: the line shows how things stand once the changes
    // that are waiting have been handled.
    if (!changesPending_) {
        // Set before the call is queued and cleared by applyChanges(), so at most one queued call
        // is waiting at a time.
        changesPending_ = true;
        QMetaObject::invokeMethod(this, &EditorPanel::applyChanges, Qt::QueuedConnection);
    }
}

void EditorPanel::applyChanges() {
    changesPending_ = false;
    if (QString text = changesText(); text != changes_->text()) {
        changes_->setText(text);
    }
}

}  // namespace kestrow
