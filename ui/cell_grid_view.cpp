#include "cell_grid_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>

#include "twips.h"

namespace kestrow {

namespace {

// Rows of cells composed and copied to the window together: few enough that the strip stays
// in the processor's cache, enough to keep the number of copies small.
constexpr int kRowsPerStrip = 2;

constexpr Qt::MouseButtons kDragButtons = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;

int buttonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

CellGridView::CellGridView(const CellGrid& cells, QWidget* parent)
    : QWidget(parent), cells_(cells), rects_(kCellCount + 1) {
    setMouseTracking(true);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CellGridView::setCellPlaces(const std::vector<QPoint>& places) {
    const int side = FromTwips(kCellTwips);
    QRect bounds;
    for (int cell = 1; cell <= kCellCount; ++cell) {
        bounds |= QRect(places.at(std::size_t(cell)), QSize(side, side));
    }
    setGeometry(bounds);
    for (int cell = 1; cell <= kCellCount; ++cell) {
        rects_[std::size_t(cell)] =
            QRect(places[std::size_t(cell)] - bounds.topLeft(), QSize(side, side));
    }
    update();
}

QRect CellGridView::cellRect(int cell) const {
    return rects_.at(std::size_t(cell));
}

int CellGridView::cellAt(QPointF point) const {
    // The cells stand on a lattice from cell 1; bounds are checked before anything is divided,
    // so that a point left of or above the grid never lands on column or row 0.
    const QRect first = rects_[1];
    const double step = FromTwips(kCellTwips);
    const double u = (point.x() - first.left()) / step;
    const double v = (point.y() - first.top()) / step;
    if (!(u >= 0 && u < kColumns && v >= 0 && v < kRows)) {
        return 0;
    }
    return CellNumberAt({int(u), int(v)});
}

QRgb CellGridView::colorOf(CellColor color) const {
    switch (color) {
        case CellColor::White:
            return qRgb(0xFF, 0xFF, 0xFF);
        case CellColor::Black:
            return qRgb(0, 0, 0);
        case CellColor::Blank:
            break;
    }
    return palette().color(QPalette::Base).rgb();
}

void CellGridView::repaintCell(int cell) {
    update(cellRect(cell));
}

void CellGridView::repaintAll() {
    update();
}

void CellGridView::paintEvent(QPaintEvent* event) {
    // The grid is drawn a few rows of cells at a time from a strip of pixels that stays in the
    // processor's cache: in each row the seven inner pixel rows are alike, so the first is
    // composed from the cells and the others are copies of it, and each strip reaches the
    // window in one copy. A whole repaint thus costs not much more than one fill of the grid's
    // area. The painter clips every strip to the region being repainted.
    constexpr int side = FromTwips(kCellTwips);
    const QRect first = rects_[1];
    const QRect exposed = event->rect() & QRect(first.topLeft(), QSize(kColumns, kRows) * side);
    if (exposed.isEmpty()) {
        return;
    }
    // The frames are the template's foreground colour; they stay in the strip between rows,
    // so only the insides of the cells are written for each row.
    const QRgb frame = palette().color(QPalette::WindowText).rgb();
    const QSize stripSize(kColumns * side, kRowsPerStrip * side);
    if (strip_.size() != stripSize || strip_.pixel(0, 0) != frame) {
        strip_ = QImage(stripSize, QImage::Format_RGB32);
        strip_.fill(frame);
    }
    const QRgb colours[] = {colorOf(CellColor::Blank), colorOf(CellColor::White),
                            colorOf(CellColor::Black)};
    const int width = kColumns * side;
    QRgb* const pixels = reinterpret_cast<QRgb*>(strip_.bits());
    const qsizetype stride = strip_.bytesPerLine() / qsizetype(sizeof(QRgb));

    QPainter painter(this);
    const int firstRow = (exposed.top() - first.top()) / side;
    const int lastRow = (exposed.bottom() - first.top()) / side;
    for (int top = firstRow; top <= lastRow; top += kRowsPerStrip) {
        const int rows = std::min(kRowsPerStrip, lastRow + 1 - top);
        for (int r = 0; r < rows; ++r) {
            QRgb* const inner = pixels + (r * side + 1) * stride;
            // Cells along a row are eight numbers apart.
            for (int column = 0, cell = CellNumberAt({0, top + r}); column < kColumns;
                 ++column, cell += 8) {
                const QRgb inside = colours[int(cells_.color(cell))];
                QRgb* p = inner + column * side + 1;
                for (int x = 0; x < side - 2; ++x) {
                    p[x] = inside;
                }
            }
            for (int y = 1; y < side - 2; ++y) {
                std::memcpy(inner + y * stride, inner, std::size_t(width) * sizeof(QRgb));
            }
        }
        painter.drawImage(QPoint(first.left(), first.top() + top * side), strip_,
                          QRect(0, 0, width, rows * side));
    }
}

void CellGridView::mousePressEvent(QMouseEvent* event) {
    const int code = buttonCode(event->button());
    if (code == 0) {
        return;
    }
    dragging_ = true;
    lastPosition_ = event->position();
    if (const int cell = cellAt(lastPosition_); cell != 0) {
        lastNotified_ = cell;
        emit mouseDown(cell, code);
    }
}

void CellGridView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (dragging_ && (event->buttons() & kDragButtons)) {
        dragAlong(lastPosition_, position);
    }
    lastPosition_ = position;
    if (const int cell = cellAt(position); cell != 0) {
        emit mouseMove(cell);
    }
}

void CellGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (!(event->buttons() & kDragButtons)) {
        dragging_ = false;
    }
}

void CellGridView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void CellGridView::dragAlong(QPointF from, QPointF to) {
    // Walks the lattice cells that the segment crosses, in order (Amanatides and Woo), in cell
    // units measured from cell 1's corner.
    const QRect first = rects_[1];
    const double step = FromTwips(kCellTwips);
    const double x0 = (from.x() - first.left()) / step;
    const double y0 = (from.y() - first.top()) / step;
    const double x1 = (to.x() - first.left()) / step;
    const double y1 = (to.y() - first.top()) / step;
    int column = int(std::floor(x0));
    int row = int(std::floor(y0));
    const int lastColumn = int(std::floor(x1));
    const int lastRow = int(std::floor(y1));
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const int stepX = dx > 0 ? 1 : -1;
    const int stepY = dy > 0 ? 1 : -1;
    constexpr double kNever = std::numeric_limits<double>::infinity();
    double nextX = dx != 0 ? (stepX > 0 ? column + 1 - x0 : x0 - column) / std::abs(dx) : kNever;
    double nextY = dy != 0 ? (stepY > 0 ? row + 1 - y0 : y0 - row) / std::abs(dy) : kNever;
    const double deltaX = dx != 0 ? 1 / std::abs(dx) : kNever;
    const double deltaY = dy != 0 ? 1 / std::abs(dy) : kNever;

    const auto enter = [this](int c, int r) {
        if (c < 0 || c >= kColumns || r < 0 || r >= kRows) {
            return;
        }
        const int cell = CellNumberAt({c, r});
        if (cell != lastNotified_) {
            lastNotified_ = cell;
            emit dragOver(cell);
        }
    };
    enter(column, row);
    const int crossings = std::abs(lastColumn - column) + std::abs(lastRow - row);
    for (int i = 0; i < crossings; ++i) {
        if (nextX < nextY) {
            column += stepX;
            nextX += deltaX;
        } else {
            row += stepY;
            nextY += deltaY;
        }
        enter(column, row);
    }
}

}  // namespace kestrow
