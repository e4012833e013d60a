/*
 * Builds the editor's side panel and turns its controls into commands on the document, the tools
 * and the dialogs. The constructor stacks the groups and connects the signals that refresh the
 * preview and the two text lines. The clicks and shortcuts wired here go through connectGuarded()
 * with guard_, while plain connections carry updates back to the display. The pointer line and the
 * change line are each refreshed by one queued call, which a pending flag keeps from piling up. A
 * picture from a file and one from the clipboard both end in importPicture().
 */
#include "editor_panel.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "atomic_file.h"
#include "connect_guarded.h"
#include "dialogs/dialogs.h"
#include "drawing_tools.h"
#include "editor_document.h"
#include "errors.h"
#include "form1/cell_grid_view.h"
#include "history_model.h"
#include "kept_look_button.h"
#include "lcd_preview.h"
#include "named_widget.h"
#include "pages/pages_link.h"
#include "picture_export.h"
#include "qt_text.h"

namespace kestrow {

namespace {

// The panel's controls take the focus by click; the window's focus chain then lets Tab reach
// its buttons, options and list after the designed controls, whose order stays as designed.
template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    Named(widget, name)->setFocusPolicy(Qt::ClickFocus);
    return widget;
}

constexpr QChar kDot = u'\u00B7';

}  // namespace

EditorPanel::EditorPanel(EditorDocument& document, Dialogs& dialogs, ToolBox& tools,
                         CellGridView& grid, const SlotGuard& guard, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs), tools_(tools), guard_(guard) {
    setObjectName(QStringLiteral("EditorPanel"));
    // Painted in the window's grey itself, so that a change inside it does not repaint the
    // window beneath.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    preview_ = new LcdPreview(document.cells(), this);
    preview_->setObjectName(QStringLiteral("Preview"));
    layout->addWidget(preview_);
    pointer_ = named(new QLabel(this), QStringLiteral("Pointer"));
    pointer_->setTextFormat(Qt::PlainText);
    // With no cell under the pointer the text is empty; the minimum height keeps the rows below
    // from moving.
    pointer_->setMinimumHeight(pointer_->fontMetrics().height());
    layout->addWidget(pointer_);
    layout->addWidget(buildTools());
    layout->addWidget(buildOperations());
    layout->addWidget(buildPicture());
    layout->addWidget(buildHistory());
    changes_ = named(new QLabel(this), QStringLiteral("Changes"));
    changes_->setTextFormat(Qt::PlainText);
    changes_->setWordWrap(true);  // whole also where the panel is narrow
    layout->addWidget(changes_);
    layout->addStretch();

    connect(&document, &EditorDocument::cellChanged, preview_, &LcdPreview::cellsChanged);
    connect(&document, &EditorDocument::cellsReplaced, preview_, &LcdPreview::cellsChanged);
    connect(&grid, &CellGridView::mouseMove, this, &EditorPanel::showPointer);
    // Cell 0 stands for no cell and empties the line.
    connect(&grid, &CellGridView::pointerLeft, this, [this] { showPointer(0); });
    connect(&document, &EditorDocument::workChanged, this, &EditorPanel::showChanges);
    connect(&document.history(), &QUndoStack::indexChanged, this, &EditorPanel::showChanges);
    // Called directly, not queued, so that the line has its text before the size hint is read.
    applyChanges();
    resize(480, sizeHint().height());
}

QWidget* EditorPanel::buildTools() {
    auto* box = new QGroupBox(QStringLiteral("Tool"), this);
    box->setAccessibleName(QStringLiteral("Tool"));
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    int i = 0;
    for (const QString& name : tools_.names()) {
        auto* option = named(new QRadioButton(name, box), name);
        // The button's id is the tool's place in names(), which is the index that choose() takes.
        // Id 5 lands in row 1, column 1.
        group->addButton(option, i);
        grid->addWidget(option, i / 4, i % 4);
        ++i;
    }
    group->button(tools_.current())->setChecked(true);
    connectGuarded(group, &QButtonGroup::idClicked, this, guard_,
                   [this](int id) { tools_.choose(id); });
    return box;
}

QWidget* EditorPanel::buildOperations() {
    auto* box = new QGroupBox(QStringLiteral("Operations"), this);
    box->setAccessibleName(QStringLiteral("Operations"));
    auto* grid = new QGridLayout(box);
    int i = 0;
    for (const PictureOperation& operation : PictureOperations()) {
        const QString caption = operation.caption();
        auto* button = named(new QPushButton(caption, box), caption);
        button->setAutoDefault(false);
        grid->addWidget(button, i / 4, i % 4);
        // The slot keeps a reference to the operation, so what PictureOperations() gives must
        // outlive the button.
        connectGuarded(button, &QPushButton::clicked, this, guard_,
                       [this, &operation] { applyOperation(operation); });
        ++i;
    }
    return box;
}

// The button's caption is also the name passed to apply(), so a change to one changes the other.
void EditorPanel::applyOperation(const PictureOperation& operation) {
    document_.apply(operation.caption(), operation.apply);
}

QWidget* EditorPanel::buildHistory() {
    auto* box = new QGroupBox(QStringLiteral("History"), this);
    auto* layout = new QGridLayout(box);
    const QUndoStack& history = document_.history();
    // The two buttons stand on a ground of their own: when one of them turns on or off, that
    // ground is repainted, not the whole group box with its frame and title.
    auto* buttons = new QWidget(box);
    buttons->setAutoFillBackground(true);
    // As tall as the buttons: where the group has room to spare, a taller ground would show
    // as a band of the window's colour around them.
    buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    undo_ = named(new KeptLookButton(QStringLiteral("Undo"), buttons), QStringLiteral("Undo"));
    redo_ = named(new KeptLookButton(QStringLiteral("Redo"), buttons), QStringLiteral("Redo"));
    buttonsLayout->addWidget(undo_);
    buttonsLayout->addWidget(redo_);
    for (QPushButton* b : {undo_, redo_}) {
        b->setAutoDefault(false);
        // The stack's signals tell only of changes, so this start fits a history with nothing to
        // undo or redo when the panel is built.
        b->setEnabled(false);
    }
    connectGuarded(undo_, &QPushButton::clicked, this, guard_, [this] { undo(); });
    connectGuarded(redo_, &QPushButton::clicked, this, guard_, [this] { redo(); });
    connect(&history, &QUndoStack::canUndoChanged, undo_, &QPushButton::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, redo_, &QPushButton::setEnabled);
    connect(&history, &QUndoStack::undoTextChanged, undo_,
            [this](const QString& step) { undo_->setToolTip(QStringLiteral("Undo ") + step); });
    connect(&history, &QUndoStack::redoTextChanged, redo_,
            [this](const QString& step) { redo_->setToolTip(QStringLiteral("Redo ") + step); });
    historyModel_ = new HistoryModel(document_, box);
    historyView_ = named(new QListView(box), QStringLiteral("History"));
    historyView_->setModel(historyModel_);
    // The current row is the model's mark, not a selection that would follow the stack.
    historyView_->setSelectionMode(QAbstractItemView::NoSelection);
    historyView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyView_->setFixedHeight(120);
    // Every step is one line of text: the view need not lay out each one to place it.
    historyView_->setUniformItemSizes(true);
    // The row number is passed on as the step number, so the model's rows must keep to the
    // counting of goToStep().
    connectGuarded(historyView_, &QListView::clicked, this, guard_,
                   [this](const QModelIndex& row) { document_.goToStep(row.row()); });
    // Enter activates a row without a click, so both signals lead to the same step. A double-click
    // can send both, which asks for the same row again.
    connectGuarded(historyView_, &QListView::activated, this, guard_,
                   [this](const QModelIndex& row) { document_.goToStep(row.row()); });
    // The newest step or the current one stays in sight.
    connect(historyModel_, &QAbstractItemModel::rowsInserted, historyView_,
            [this] { historyView_->scrollTo(historyModel_->index(historyModel_->currentRow())); });
    layout->addWidget(buttons, 0, 0);
    layout->addWidget(historyView_, 1, 0);

    // For the whole window; inside a text field the field's own undo takes these keys first.
    const auto shortcut = [this](const QKeySequence& keys, void (EditorPanel::*command)()) {
        // The shortcut belongs to the panel's parent, not to the panel, so the panel must be
        // constructed with a parent. The receiver of the signal is still the panel.
        auto* s = new QShortcut(keys, parentWidget());
        s->setContext(Qt::WindowShortcut);
        connectGuarded(s, &QShortcut::activated, this, guard_,
                       [this, command] { (this->*command)(); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &EditorPanel::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EditorPanel::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &EditorPanel::redo);
    return box;
}

void EditorPanel::undo() {
    document_.undo();
}

void EditorPanel::redo() {
    document_.redo();
}

QWidget* EditorPanel::buildPicture() {
    auto* box = new QGroupBox(QStringLiteral("Picture"), this);
    box->setAccessibleName(QStringLiteral("Picture"));
    auto* grid = new QGridLayout(box);
    // The order here is the order of the columns in row 0, and each caption also names its button.
    const std::pair<QString, void (EditorPanel::*)()> commands[] = {
        {QString::fromUtf8("Import picture\u2026"), &EditorPanel::importChosenFile},
        {QString::fromUtf8("Export picture\u2026"), &EditorPanel::exportPicture},
        {QStringLiteral("Copy picture"), &EditorPanel::copyPicture},
        {QStringLiteral("Paste picture"), &EditorPanel::pastePicture},
    };
    int i = 0;
    for (const auto& [caption, command] : commands) {
        auto* button = named(new QPushButton(caption, box), caption);
        button->setAutoDefault(false);
        grid->addWidget(button, 0, i++);
        // The capture copies the member pointer, since the commands array is gone once this
        // function returns.
        connectGuarded(button, &QPushButton::clicked, this, guard_,
                       [this, command = command] { (this->*command)(); });
    }
    // For the whole window; a text field with the focus keeps its own copy and paste.
    const auto shortcut = [this](const QKeySequence& keys, void (EditorPanel::*command)()) {
        auto* s = new QShortcut(keys, parentWidget());
        s->setContext(Qt::WindowShortcut);
        connectGuarded(s, &QShortcut::activated, this, guard_,
                       [this, command] { (this->*command)(); });
    };
    // The standard keys follow the platform, such as Ctrl+C on Windows and Command+C on macOS.
    shortcut(QKeySequence::Copy, &EditorPanel::copyPicture);
    shortcut(QKeySequence::Paste, &EditorPanel::pastePicture);
    const QString find = QString::fromUtf8("Find picture\u2026");
    auto* findButton = named(new QPushButton(find, box), find);
    findButton->setAutoDefault(false);
    grid->addWidget(findButton, 1, 0);
    LinkPagesWindow(document_, *findButton, guard_);
    return box;
}

void EditorPanel::importChosenFile() {
    document_.endOpenChange();
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    // The filter is a label, a bar and the patterns: formats png and bmp would give
    // "Pictures|*.png;*.bmp".
    const QString name = dialogs_.openFileName(QStringLiteral("Pictures|") + patterns.join(u';'));
    if (!name.isEmpty()) {
        importFile(name);
    }
}

void EditorPanel::importFile(const QString& fileName) {
    QString error;
    const ImportSource source = ReadImportSource(fileName, &error);
    // A null scaled picture is the sign of failure; error is then shown below the file's name.
    if (source.scaled.isNull()) {
        dialogs_.messageBox(QStringLiteral("The picture could not be loaded:\r\n") + fileName +
                                QStringLiteral("\r\n") + error,
                            QStringLiteral("pemberlo"), Dialogs::kInformation);
        return;
    }
    importPicture(source);
}

// The common end of importFile() and pastePicture(). The cells that the dialog gives back replace
// the whole grid in one apply(); when it gives none, the document gets no new step.
void EditorPanel::importPicture(const ImportSource& source) {
    // A stroke or a shape under way is its own step, before the dialog shows the cells.
    document_.endOpenChange();
    if (const auto cells = dialogs_.importPicture(source)) {
        document_.apply(QStringLiteral("Import picture"), [&](CellGrid& shown) { shown = *cells; });
    }
}

// Success returns from inside the try block. An unknown suffix and the two kinds of caught error
// only set reason and fall through to the one message at the end, so a new way to fail needs a
// reason too.
void EditorPanel::exportPicture() {
    const QString name =
        dialogs_.saveFileName(PictureExportFilter(), QStringLiteral("picture.png"));
    if (name.isEmpty()) {
        return;
    }
    const auto format = PictureFormatOfName(name);
    QString reason;
    if (!format) {
        reason = QStringLiteral("the name must end in ") + FromPath(PictureSuffixList());
    } else {
        try {
            // The picture is encoded in full before the file is touched, so an encoding that
            // throws leaves an earlier file of that name as it was.
            const QByteArray content = EncodePicture(document_.cells(), *format, name);
            // The braces pass a pointer and a length into content, not a copy, so content has to
            // live until the write returns.
            WriteFileAtomically(ToPath(name),
                                {reinterpret_cast<const std::uint8_t*>(content.constData()),
                                 std::size_t(content.size())});
            return;
        } catch (const FileError& e) {
            // Handlers are tried in order: a FileError is met here first and gives its reason(),
            // while other Errors give their what().
            reason = QString::fromLocal8Bit(e.reason());
        } catch (const Error& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    dialogs_.messageBox(QStringLiteral("The picture could not be saved:\r\n") + name +
                            QStringLiteral("\r\n") + reason,
                        QStringLiteral("pemberlo"), Dialogs::kInformation);
}

// Reads the cells as they stand, so unlike pastePicture() it does not end a stroke or shape under
// way; a shape shown live can be in the copy.
void EditorPanel::copyPicture() {
    QGuiApplication::clipboard()->setImage(
        MonoImageOf(document_.cells()).convertToFormat(QImage::Format_RGB32));
}

void EditorPanel::pastePicture() {
    document_.endOpenChange();
    QString error;
    bool tooLarge = false;
    const ImportSource source =
        ReadClipboardSource(QGuiApplication::clipboard()->mimeData(), &error, &tooLarge);
    if (source.scaled.isNull()) {
        // tooLarge starts as false, so a failure that does not set it is reported as a clipboard
        // without a picture.
        dialogs_.messageBox(tooLarge ? QStringLiteral("The picture on the clipboard is too large")
                                     : QStringLiteral("The clipboard holds no picture"),
                            QStringLiteral("pemberlo"), Dialogs::kInformation);
        return;
    }
    importPicture(source);
}

// Cells count from 1, bytes and bits from 0, hence the cell - 1. Cell 18 gives byte 17 / 8 = 2 and
// bit 17 % 8 = 1; with the page at 4096 the offset is 4098. Without a page the offset is left out,
// and cell 0 gives an empty text.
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
    // Only the first move queues a call; later ones just replace pointerCell_ until applyPointer()
    // runs. With the panel as its receiver, the call is dropped if the panel is destroyed first.
    if (!pointerPending_) {
        pointerPending_ = true;
        QMetaObject::invokeMethod(this, &EditorPanel::applyPointer, Qt::QueuedConnection);
    }
}

void EditorPanel::applyPointer() {
    // Cleared before the work, so that a move arriving from here on queues a new call. The page is
    // looked up now, not at the time of the move, so the offset fits the page that is current when
    // the text is made.
    pointerPending_ = false;
    if (QString text = PointerText(pointerCell_, document_.pageInsideImage());
        text != pointer_->text()) {
        pointer_->setText(text);
    }
}

// Gives two lines, the first for the cells against the image, the second for the image against its
// file. The early returns finish the second line when no image is open or no byte differs.
QString EditorPanel::changesText() const {
    QString text = document_.cellsChanged() ? QStringLiteral("Cells: changed since shown or packed")
                                            : QStringLiteral("Cells: as in the image");
    if (!document_.isOpen()) {
        return text + QStringLiteral("\nImage: none open");
    }
    const auto& unsaved = document_.image().unsavedBytes();
    if (unsaved.empty()) {
        return text + QStringLiteral("\nImage: unchanged");
    }
    const std::size_t count = unsaved.size();
    text += QStringLiteral("\nImage: %1 %2 from the file on disk")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("byte differs") : QStringLiteral("bytes differ"));
    // Only the first and last entries are compared, which relies on unsavedBytes() being ordered
    // by offset; the return above rules out an empty set. For a page at 4096, the lowest offset
    // must be at least 4096 and the highest below 4096 + kPageBytes. One byte outside, or no page
    // inside the image, leaves the addition out.
    if (const auto page = document_.pageInsideImage();
        page && unsaved.begin()->first >= *page && unsaved.rbegin()->first < *page + kPageBytes) {
        text += QStringLiteral(", all inside the page at %1").arg(*page);
    }
    return text;
}

void EditorPanel::showChanges() {
    // Told after every step, undo and redo: the line shows how things stand once the changes
    // that are waiting have been handled.
    if (!changesPending_) {
        // One step can send both workChanged and indexChanged; the second finds the flag set and
        // queues nothing.
        changesPending_ = true;
        QMetaObject::invokeMethod(this, &EditorPanel::applyChanges, Qt::QueuedConnection);
    }
}

void EditorPanel::applyChanges() {
    changesPending_ = false;
    // The text is worked out afresh from the document, so it does not matter which signal asked
    // for it or how many were merged.
    if (QString text = changesText(); text != changes_->text()) {
        changes_->setText(text);
    }
}

}  // namespace kestrow
