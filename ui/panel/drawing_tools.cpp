/*
 * Turns mouse presses, drags and releases on the cell grid into changes of the document's cells,
 * with one class for each kind of tool. ToolBox builds the tools from toolTable() and passes each
 * event to the one at current_. A pencil stroke or a shape holds a CellsChange from press to
 * release, while fill and text apply theirs within the press. During a drag that can be cancelled,
 * ToolBox also filters the application's events for Esc.
 */
#include "drawing_tools.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <functional>

#include "dialogs/dialogs.h"
#include "drawing.h"
#include "editor_document.h"
#include "text_stamp.h"

namespace kestrow {

namespace {

CellColor colourOf(int button) {
    return button == 1 ? CellColor::Black : CellColor::White;
}

using MakeTool = std::function<std::unique_ptr<Tool>(EditorDocument&, Dialogs&)>;

// Only the pointer to name is kept, so the text must outlive the table, as a string literal does.
MakeTool shape(const char* name, ShapeTool::PixelsFunction pixels) {
    return [name, pixels](EditorDocument& document, Dialogs&) {
        return std::make_unique<ShapeTool>(document, QString::fromLatin1(name), pixels);
    };
}

// The tools, in the order that the panel shows them.
const std::vector<MakeTool>& toolTable() {
    static const std::vector<MakeTool> table = {
        [](EditorDocument& d, Dialogs&) { return std::make_unique<PencilTool>(d); },
        shape("Line", LinePixels),
        shape("Rectangle", RectanglePixels),
        shape("Filled rectangle", FilledRectanglePixels),
        shape("Ellipse", EllipsePixels),
        [](EditorDocument& d, Dialogs&) { return std::make_unique<FillTool>(d); },
        [](EditorDocument& d, Dialogs& dialogs) { return std::make_unique<TextTool>(d, dialogs); },
    };
    return table;
}

}  // namespace

void PencilTool::press(int cell, int button) {
    stroke_.reset();
    stroke_.emplace(document_, stepName());
    stroke_->setCell(cell, colourOf(button));
}

void PencilTool::dragOver(int cell) {
    if (stroke_) {
        // Turned from the colour that the cell has on entry, whatever button began the stroke.
        stroke_->setCell(cell, document_.cells().color(cell) == CellColor::White
                                   ? CellColor::Black
                                   : CellColor::White);
    }
}

void PencilTool::release(int /*cell*/) {
    stroke_.reset();
}

ShapeTool::ShapeTool(EditorDocument& document, QString name, PixelsFunction pixels)
    : document_(document), name_(std::move(name)), pixels_(pixels) {}

void ShapeTool::press(int cell, int button) {
    change_.reset();
    start_ = PixelOfCell(cell);
    colour_ = colourOf(button);
    change_.emplace(document_, name_);
    base_ = document_.cells();
    draw(start_);
}

void ShapeTool::move(int cell) {
    draw(PixelOfCell(cell));
}

void ShapeTool::release(int cell) {
    // Cell 0 is no cell: the shape keeps the end it was last drawn with.
    if (cell != 0) {
        draw(PixelOfCell(cell));
    }
    change_.reset();
}

void ShapeTool::cancel() {
    if (change_) {
        change_->cancel();
        change_.reset();
    }
}

void ShapeTool::draw(Pixel end) {
    // After Esc the drag may go on, but its moves and its release find no open change and draw
    // nothing.
    if (!cancellable()) {
        return;
    }
    // Each drawing starts from the cells as they were at the press, so the shape for an earlier
    // end leaves nothing behind.
    CellGrid cells = base_;
    Paint(cells, pixels_(start_, end), colour_);
    change_->show(cells);
}

void FillTool::press(int cell, int button) {
    document_.apply(stepName(), [&](CellGrid& cells) {
        FloodFill(cells, PixelOfCell(cell), colourOf(button));
    });
}

void TextTool::press(int cell, int button) {
    document_.endOpenChange();
    if (const auto request = dialogs_.askText()) {
        document_.apply(stepName(), [&](CellGrid& cells) {
            StampText(cells, *request, PixelOfCell(cell), colourOf(button));
        });
    }
}

ToolBox::ToolBox(EditorDocument& document, Dialogs& dialogs, QObject* parent) : QObject(parent) {
    for (const MakeTool& make : toolTable()) {
        tools_.push_back(make(document, dialogs));
    }
}

ToolBox::~ToolBox() {
    watchEsc(false);
}

std::vector<QString> ToolBox::names() const {
    std::vector<QString> names;
    for (const auto& tool : tools_) {
        names.push_back(tool->name());
    }
    return names;
}

void ToolBox::choose(int index) {
    // The order matters: cancel() drops a shape under way, which release() alone would keep, and
    // release(0) ends a pencil stroke, which PencilTool has no cancel for. Both must reach the old
    // tool, so current_ changes last.
    tool().cancel();
    tool().release(0);
    watchEsc(false);
    current_ = index;
}

void ToolBox::press(int cell, int button) {
    tool().press(cell, button);
    watchEsc(tool().cancellable());
}

void ToolBox::release(int cell) {
    tool().release(cell);
    watchEsc(false);
}

void ToolBox::watchEsc(bool watch) {
    if (watch == watchingEsc_ || QCoreApplication::instance() == nullptr) {
        return;
    }
    watchingEsc_ = watch;
    if (watch) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ToolBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && tool().cancellable()) {
        tool().cancel();
        watchEsc(false);
        // Esc is used up here and does not also reach the widget with the focus.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrow
