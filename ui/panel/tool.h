#pragma once

#include <QString>

namespace kestrow {

// A drawing tool: what a press, the drag that follows it and the release do on the grid.
// cell is 1 to 4032 (0 for a release beside the grid); button 1 is the left button, other
// codes the right or middle one. A tool changes the cells only through the document.
class Tool {
  public:
    virtual ~Tool() = default;

    // The name of the step that the tool's change is in the history.
    virtual QString stepName() const = 0;
    // The name that the tool is chosen by.
    virtual QString name() const { return stepName(); }
    virtual void press(int cell, int button) = 0;
    // The pointer entered another cell during the drag (every cell on its path).
    virtual void dragOver(int /*cell*/) {}
    // The pointer moved over the cell during the drag.
    virtual void move(int /*cell*/) {}
    virtual void release(int /*cell*/) {}
    // Esc during the drag: the cells are as before the press.
    virtual void cancel() {}
    // Whether a change is under way that Esc can cancel.
    virtual bool cancellable() const { return false; }
};

}  // namespace kestrow
