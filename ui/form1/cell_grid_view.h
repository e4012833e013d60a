#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

#include "cell_grid.h"

namespace kestrow {

// The 84 x 48 cells on screen, drawn by this one widget instead of a widget per cell. It shows
// the CellGrid that the window owns and turns raw mouse events into the cells' notifications;
// it never changes a cell itself.
//
// Mouse delivery: a press on a cell gives mouseDown with the button code 1 (left), 2 (right)
// or 4 (middle) and starts a drag that lasts while a button is held. Each time the pointer
// then enters a cell other than the last one notified, that cell gets one dragOver; the cells
// on the straight path between two reported positions count as entered, in the order crossed,
// so that a fast stroke leaves no gaps. Every move over the grid gives mouseMove. The release
// ends the drag and gives mouseUp, with the cell under the pointer or 0. Positions outside the
// cells notify nothing; leaving the widget gives pointerLeft.
class CellGridView : public QWidget {
    Q_OBJECT

  public:
    // The side of a cell and the step between cells, in twips.
    static constexpr int kCellTwips = 135;

    explicit CellGridView(const CellGrid& cells, QWidget* parent = nullptr);

    // Puts the cells at their places in the parent, in pixels (index 0 unused, 1 to 4032); the
    // widget then covers exactly the cells.
    void setCellPlaces(const std::vector<QPoint>& places);

    // The cell's square in this widget's coordinates.
    QRect cellRect(int cell) const;
    // The cell under a point of this widget, or 0.
    int cellAt(QPointF point) const;

    // Shows a changed colour: one cell, or every cell after a whole page or picture.
    void repaintCell(int cell);
    void repaintAll();

  signals:
    void mouseDown(int cell, int button);
    void dragOver(int cell);
    void mouseMove(int cell);
    void mouseUp(int cell);
    void pointerLeft();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QRgb colorOf(CellColor color) const;
    void dragAlong(QPointF from, QPointF to);

    const CellGrid& cells_;
    std::vector<QRect> rects_;  // by cell number; index 0 unused
    // One row of cells as it looks, composed anew for each row that a paint covers.
    QImage strip_;
    bool dragging_ = false;
    int lastNotified_ = 0;
    QPointF lastPosition_;
};

}  // namespace kestrow
