/*
 * Turns mouse actions on the grid into changes of the cells, each recorded by the form as one
 * named step. Fill and Text finish within press(). A shape opens a change in press(), is redrawn
 * by move() from the cells saved at the start, and is closed by release() or cancel(). After a
 * cancel start_ stays set until the button is released, so the rest of that drag is ignored.
 */
#include "drawing_tools.h"

#include <QApplication>
#include <QKeyEvent>

#include "dialogs.h"
#include "drawing.h"
#include "form1.h"
#include "text_stamp.h"

namespace kestrow {

namespace {

QString stepName(DrawingTools::Tool tool) {
    switch (tool) {
        case DrawingTools::Tool::Line:
            return QStringLiteral("Line");
        case DrawingTools::Tool::Rectangle:
            return QStringLiteral("Rectangle");
        case DrawingTools::Tool::FilledRectangle:
            return QStringLiteral("Filled rectangle");
        case DrawingTools::Tool::Ellipse:
            return QStringLiteral("Ellipse");
        case DrawingTools::Tool::Fill:
            return QStringLiteral("Fill");
        case DrawingTools::Tool::Text:
            return QStringLiteral("Text");
        case DrawingTools::Tool::Pencil:
            break;
    }
    return QStringLiteral("Paint");
}

}  // namespace

DrawingTools::DrawingTools(Form1& form, Dialogs& dialogs, QObject* parent)
    : QObject(parent), form_(form), dialogs_(dialogs) {}

void DrawingTools::setTool(Tool tool) {
    // Must come before the new tool is stored: drawShape() and release() read tool_, so a drag
    // that went on would change its shape and its step name halfway.
    cancel();
    tool_ = tool;
}

void DrawingTools::press(int cell, int button) {
    const Pixel at = PixelOfCell(cell);
    const CellColor colour = button == 1 ? CellColor::Black : CellColor::White;
    switch (tool_) {
        case Tool::Pencil:
            return;
        case Tool::Fill:
            form_.changeCells(stepName(tool_),
                              [&](CellGrid& cells) { FloodFill(cells, at, colour); });
            return;
        case Tool::Text:
            if (const auto request = dialogs_.askText()) {
                form_.changeCells(stepName(tool_),
                                  [&](CellGrid& cells) { StampText(cells, *request, at, colour); });
            }
            return;
        default:
            break;
    }
    start_ = at;
    colour_ = colour;
    cancelled_ = false;
    base_ = form_.cells();
    form_.beginCellsChange();
    // Installed on the application, so Esc is seen whichever widget has the focus; finish()
    // removes it.
    qApp->installEventFilter(this);
    drawShape(at);
}

void DrawingTools::move(int cell) {
    if (start_ && !cancelled_) {
        drawShape(PixelOfCell(cell));
    }
}

void DrawingTools::release(int cell) {
    if (!start_) {
        return;
    }
    // Cell 0 is no place on the grid: the shape then keeps the end it was last drawn with.
    if (!cancelled_ && cell != 0) {
        drawShape(PixelOfCell(cell));
    }
    finish();
    // A cancelled drag has already closed its change in cancel(), so ending it here would close it
    // twice.
    if (!cancelled_) {
        form_.endCellsChange(stepName(tool_));
    }
}

void DrawingTools::cancel() {
    if (start_ && !cancelled_) {
        cancelled_ = true;
        form_.cancelCellsChange();
    }
}

void DrawingTools::finish() {
    start_.reset();
    qApp->removeEventFilter(this);
}

void DrawingTools::drawShape(Pixel end) {
    // Each redraw starts from the saved cells, so the previous outline vanishes: a line dragged
    // out to x 10 and back to x 5 leaves nothing beyond 5.
    CellGrid cells = base_;
    const Pixel a = *start_;
    switch (tool_) {
        case Tool::Line:
            Paint(cells, LinePixels(a, end), colour_);
            break;
        case Tool::Rectangle:
            Paint(cells, RectanglePixels(a, end), colour_);
            break;
        case Tool::FilledRectangle:
            Paint(cells, FilledRectanglePixels(a, end), colour_);
            break;
        case Tool::Ellipse:
            Paint(cells, EllipsePixels(a, end), colour_);
            break;
        default:
            return;
    }
    form_.showCells(cells);
}

bool DrawingTools::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && start_) {
        cancel();
        // The key is swallowed, so the Esc that cancels a shape does not also reach the focused
        // widget.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrow
