#pragma once

#include <QString>

#include <cstdint>

#include "cell_grid.h"

namespace kestrow {

class EditorDocument;

// A change of the cells that lasts, such as a stroke or a shape being dragged: made from its
// start to its end through this one object, and one step of the history once it ends. It ends
// when it is destroyed, when end() is called, or when any other verb of the document runs
// first; from then on it changes nothing, so the rest of an interrupted drag is let go.
// Only one is open at a time: opening another ends this one.
class CellsChange {
  public:
    CellsChange(EditorDocument& document, const QString& step);
    ~CellsChange();
    CellsChange(const CellsChange&) = delete;
    CellsChange& operator=(const CellsChange&) = delete;

    bool isOpen() const;
    // One cell, repainted alone.
    void setCell(int cell, CellColor color);
    // The whole grid at once, as a shape's preview shows it.
    void show(const CellGrid& cells);
    // Records the change as its step.
    void end();
    // Puts back what the document held when the change opened; no step is recorded.
    void cancel();

  private:
    EditorDocument& document_;
    std::uint64_t id_;
};

}  // namespace kestrow
