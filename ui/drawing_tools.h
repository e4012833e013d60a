#pragma once

#include <QObject>

#include <optional>

#include "cell_grid.h"

namespace kestrow {

class Dialogs;
class Form1;

// The tools of the panel, and what a press, a drag and a release on the grid do with each.
// The Pencil is the designed mouse behaviour, which Form1's own handlers carry out; the other
// tools take the mouse: a shape shows live while its end is dragged and is one step when the
// button is released (Esc during the drag cancels it); Fill and Text act on the press.
class DrawingTools : public QObject {
    Q_OBJECT

  public:
    enum class Tool { Pencil, Line, Rectangle, FilledRectangle, Ellipse, Fill, Text };

    DrawingTools(Form1& form, Dialogs& dialogs, QObject* parent = nullptr);

    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    bool takesMouse() const { return tool_ != Tool::Pencil; }

    // cell is 1 to 4032; button 1 is the left button, other codes the right or middle one.
    void press(int cell, int button);
    void move(int cell);
    void release(int cell);
    // Esc during a drag: the shape goes, the cells are as before the press.
    void cancel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void drawShape(Pixel end);
    void finish();

    Form1& form_;
    Dialogs& dialogs_;
    Tool tool_ = Tool::Pencil;
    // While a shape is dragged: where it starts, its colour, and the cells under it.
    std::optional<Pixel> start_;
    CellColor colour_ = CellColor::Black;
    CellGrid base_;
    bool cancelled_ = false;
};

}  // namespace kestrow
