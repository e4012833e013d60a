#include "cell_grid_view.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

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
    // The corners that the cells reach, found from the points alone: a union of 4032
    // rectangles costs a good part of the window's start-up.
    (void)places.at(std::size_t(kCellCount));  // a place for every cell
    const auto cells = std::span(places).subspan(1, kCellCount);
    const auto [left, right] = std::minmax_element(
        cells.begin(), cells.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const auto [top, bottom] = std::minmax_element(
        cells.begin(), cells.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
    const QPoint origin(left->x(), top->y());
    setGeometry(QRect(origin, QPoint(right->x() + side - 1, bottom->y() + side - 1)));
    for (int cell = 1; cell <= kCellCount; ++cell) {
        rects_[std::size_t(cell)] = QRect(places[std::size_t(cell)] - origin, QSize(side, side));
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

namespace {

// Paints rows of cells into the pixel rows of a 32-bit picture: the inner pixel row of a row of
// cells is composed once from the cells, and each of the nine pixel rows is then one copy, of
// it or of the frame row. Opaque colours are written alike in RGB32 and premultiplied ARGB32,
// the two formats it is used on.
class RowPainter {
  public:
    static constexpr int kSide = FromTwips(CellGridView::kCellTwips);
    static constexpr int kWidth = kColumns * kSide;

    RowPainter(const CellGrid& cells, const QRgb (&colours)[3], QRgb frame) : cells_(cells) {
        frameLine_.fill(frame);
        for (std::size_t c = 0; c < std::size(colours); ++c) {
            patterns_[c].fill(colours[c]);
            patterns_[c].front() = frame;
            patterns_[c].back() = frame;
        }
    }

    // Writes pixel columns from .. to - 1 of the given row of cells to its pixel rows first ..
    // last - 1 (of nine), the first of them at top; top points at pixel column 0.
    void paint(QRgb* top, qsizetype stride, int row, int from, int to, int first = 0,
               int last = kSide) {
        if (row != composed_) {
            compose(row);
            composed_ = row;
        }
        const std::size_t bytes = std::size_t(to - from) * sizeof(QRgb);
        for (int y = first; y < last; ++y) {
            const bool frameRow = y == 0 || y == kSide - 1;
            std::memcpy(top + (y - first) * stride + from,
                        (frameRow ? frameLine_ : line_).data() + from, bytes);
        }
    }

  private:
    void compose(int row) {
        QRgb* p = line_.data();
        // Cells along a row are eight numbers apart.
        for (int column = 0, cell = CellNumberAt({0, row}); column < kColumns;
             ++column, cell += 8, p += kSide) {
            std::memcpy(p, patterns_[std::size_t(cells_.color(cell))].data(), sizeof(QRgb) * kSide);
        }
    }

    const CellGrid& cells_;
    // The inner pixel row of a cell of each colour, between its two frame pixels.
    std::array<std::array<QRgb, kSide>, 3> patterns_;
    int composed_ = -1;
    std::array<QRgb, kWidth> line_;
    std::array<QRgb, kWidth> frameLine_;
};

// The picture that a painter really draws on, when the grid may write its pixels straight
// into it: a 32-bit image at one pixel per pixel, reached by a plain translation, with the
// region that the painter may touch set. The window's backing store is such an image on the
// usual platforms, and the region is the part of the widget that is seen and to be repainted.
QImage* directTarget(QPainter& painter) {
    QPaintDevice* device = painter.paintEngine()->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image ||
        painter.deviceTransform().type() > QTransform::TxTranslate ||
        painter.paintEngine()->systemClip().isEmpty()) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    const bool format = image->format() == QImage::Format_RGB32 ||
                        image->format() == QImage::Format_ARGB32_Premultiplied;
    return format && image->devicePixelRatio() == 1 ? image : nullptr;
}

}  // namespace

void CellGridView::paintEvent(QPaintEvent* event) {
    // Each row of cells is composed from the cells once and copied down its pixel rows (see
    // RowPainter), so a whole repaint costs little more than one fill of the grid's area.
    // Where the painter draws on a plain image (the window's backing store), the rows are
    // copied into it directly, each cut to the rectangles of the painter's system clip: the
    // part of this widget that is seen and being repainted, so that nothing lands on a scroll
    // bar or a sibling that covers the grid. Else they go through a strip of two rows that
    // stays in the processor's cache, and each strip reaches the device in one copy, clipped
    // by the painter.
    constexpr int side = RowPainter::kSide;
    const QRect first = rects_[1];
    const QRect area(first.topLeft(), QSize(RowPainter::kWidth, kRows * side));
    const QRect exposed = event->rect() & area;
    if (exposed.isEmpty()) {
        return;
    }
    const QRgb colours[] = {colorOf(CellColor::Blank), colorOf(CellColor::White),
                            colorOf(CellColor::Black)};
    // The frames are the template's foreground colour.
    RowPainter rows(cells_, colours, palette().color(QPalette::WindowText).rgb());
    const int firstRow = (exposed.top() - first.top()) / side;
    const int lastRow = (exposed.bottom() - first.top()) / side;

    QPainter painter(this);
    if (QImage* target = directTarget(painter)) {
        // The grid's place in the image, and the parts of it that may be painted, all in the
        // image's pixels.
        const QRect placed = painter.deviceTransform().mapRect(area);
        const QRegion allowed = painter.paintEngine()->systemClip() & (placed & target->rect());
        const qsizetype stride = target->bytesPerLine() / qsizetype(sizeof(QRgb));
        QRgb* const bits = reinterpret_cast<QRgb*>(target->bits());
        for (const QRect& part : allowed) {
            const QRect cut = part.translated(-placed.topLeft());
            const int from = cut.left();
            const int to = cut.right() + 1;
            for (int row = cut.top() / side; row <= cut.bottom() / side; ++row) {
                const int fromY = std::max(cut.top() - row * side, 0);
                const int toY = std::min(cut.bottom() + 1 - row * side, side);
                rows.paint(bits + (placed.top() + row * side + fromY) * stride + placed.left(),
                           stride, row, from, to, fromY, toY);
            }
        }
        return;
    }
    const QSize stripSize(RowPainter::kWidth, kRowsPerStrip * side);
    if (strip_.size() != stripSize) {
        strip_ = QImage(stripSize, QImage::Format_RGB32);
    }
    QRgb* const pixels = reinterpret_cast<QRgb*>(strip_.bits());
    const qsizetype stride = strip_.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int top = firstRow; top <= lastRow; top += kRowsPerStrip) {
        const int count = std::min(kRowsPerStrip, lastRow + 1 - top);
        for (int r = 0; r < count; ++r) {
            rows.paint(pixels + r * side * stride, stride, top + r, 0, RowPainter::kWidth);
        }
        painter.drawImage(QPoint(first.left(), first.top() + top * side), strip_,
                          QRect(0, 0, RowPainter::kWidth, count * side));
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
    if (dragging_ && !(event->buttons() & kDragButtons)) {
        dragging_ = false;
        emit mouseUp(cellAt(event->position()));
    }
}

void CellGridView::leaveEvent(QEvent* event) {
    emit pointerLeft();
    QWidget::leaveEvent(event);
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
