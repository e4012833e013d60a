/*
 * Draws the pages of an image as a scrolling grid of tiles and lets keys and mouse pick one. base_
 * is the offset of tile 0; positions on the screen follow from the tile number, the viewport's
 * width and the scroll value through tileRect, and tileAt is its inverse. layOut derives the
 * scroll range from these, so it has to run after a change of image, base or size and before a
 * tile is scrolled into view. Keys and clicks go through setCurrentTile, and painting takes
 * decoded pages from a cache keyed by offset.
 */
#include "page_wall.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "cell_grid.h"
#include "panel/lcd_preview.h"

namespace kestrow {

namespace {

// The page the editor shows, as a frame around its tile.
const QColor kMarkColour(0xB0, 0x20, 0x20);
constexpr int kMarkWidth = 3;

}  // namespace

PageWall::PageWall(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("All pages"));
    setAccessibleName(QStringLiteral("All pages"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width and with it the number of
    // columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

QSize PageWall::sizeHint() const {
    const QSize cell = cellSize();
    return {4 * cell.width() + kGap + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
            4 * cell.height() + kGap};
}

void PageWall::setImage(std::span<const std::uint8_t> image) {
    image_ = image;
    // The cache is keyed by offset alone, so the old image's pages would show for the new one.
    pictures_.clear();
    base_ = 0;
    current_ = 0;
    layOut();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit baseChanged(base_);
    emit viewChanged();
}

void PageWall::bytesChanged(std::int64_t offset, std::int64_t count) {
    // The pages that start up to one page before the first changed byte show it.
    for (std::int64_t start = offset - kPageBytes + 1; start < offset + count; ++start) {
        // With pages of 504 bytes, a change of the byte at 1000 drops the starts 497 to 1000.
        // Starts of other phases count too, since the cache keeps pages from earlier bases.
        pictures_.remove(start);
    }
    viewport()->update();
}

void PageWall::setBase(std::int64_t base) {
    const std::int64_t last = std::max<std::int64_t>(0, std::int64_t(image_.size()) - kPageBytes);
    base = std::clamp<std::int64_t>(base, 0, last);
    if (base == base_) {
        return;
    }
    base_ = base;
    layOut();
    current_ = std::clamp<std::int64_t>(current_, 0, std::max<std::int64_t>(0, tileCount() - 1));
    viewport()->update();
    emit baseChanged(base_);
    emit viewChanged();
}

std::int64_t PageWall::tileCount() const {
    const std::int64_t room = std::int64_t(image_.size()) - base_;
    // Bytes after the last whole page get no tile: 1200 bytes from base 0 give 696 / 504 + 1 = 2.
    // Less than a page is tested first, as division truncates towards zero and a room of 300 bytes
    // would give 1.
    return room < kPageBytes ? 0 : (room - kPageBytes) / kPageBytes + 1;
}

std::int64_t PageWall::offsetOfTile(std::int64_t tile) const {
    return base_ + tile * kPageBytes;
}

void PageWall::setMarked(std::optional<std::int64_t> offset) {
    if (offset == marked_) {
        return;
    }
    // markedTile() reads marked_, so the old tile is repainted before the change and the new one
    // after.
    if (const auto tile = markedTile()) {
        updateTile(*tile);
    }
    marked_ = offset;
    if (const auto tile = markedTile()) {
        updateTile(*tile);
        current_ = *tile;
        ensureVisible(*tile, Reveal::Centred);
    }
}

std::optional<std::int64_t> PageWall::markedTile() const {
    // A page is on the wall only when it lies a whole number of pages after base_: from base 100,
    // offset 1108 is tile 2, and 1100 is none.
    if (!marked_ || *marked_ < base_ || (*marked_ - base_) % kPageBytes != 0) {
        return std::nullopt;
    }
    const std::int64_t tile = (*marked_ - base_) / kPageBytes;
    return tile < tileCount() ? std::optional(tile) : std::nullopt;
}

void PageWall::setCurrentTile(std::int64_t tile, Reveal reveal) {
    // std::clamp needs an upper bound not below the lower one, and without tiles it would be -1.
    if (tileCount() == 0) {
        return;
    }
    tile = std::clamp<std::int64_t>(tile, 0, tileCount() - 1);
    updateTile(current_);
    current_ = tile;
    updateTile(current_);
    ensureVisible(current_, reveal);
    setAccessibleDescription(QStringLiteral("Page at offset %1").arg(offsetOfTile(current_)));
}

void PageWall::goToOffset(std::int64_t offset) {
    // The distance is rounded up to whole pages: from base 1200 to offset 600 it is 2 pages, which
    // makes the base 192 and puts 600 on tile 0. Below 0 setBase stops at 0, and the phase may
    // change.
    if (offset < base_) {
        // Earlier pages of the same phase are not on the wall; the wall starts earlier instead.
        setBase(base_ - ((base_ - offset + kPageBytes - 1) / kPageBytes) * kPageBytes);
    }
    setCurrentTile((offset - base_) / kPageBytes, Reveal::Centred);
}

QSize PageWall::tileSize() const {
    return {kColumns * kScale, kRows * kScale};
}

QSize PageWall::cellSize() const {
    return tileSize() + QSize(kGap, fontMetrics().height() + kGap);
}

int PageWall::columns() const {
    // At least one, since other methods divide by it.
    return std::max(1, (viewport()->width() - kGap) / cellSize().width());
}

int PageWall::leftMargin() const {
    // The tiles stand in the middle of the width that they leave.
    return std::max(kGap, (viewport()->width() - columns() * cellSize().width() + kGap) / 2);
}

std::int64_t PageWall::rows() const {
    return (tileCount() + columns() - 1) / columns();
}

int PageWall::firstRowInView() const {
    return verticalScrollBar()->value() / cellSize().height();
}

QRect PageWall::tileRect(std::int64_t tile) const {
    const QSize cell = cellSize();
    const auto row = tile / columns();
    const auto column = int(tile % columns());
    const auto top = row * cell.height() + kGap - verticalScrollBar()->value();
    return {QPoint(leftMargin() + column * cell.width(), int(top)), tileSize()};
}

std::optional<std::int64_t> PageWall::tileAt(QPoint point) const {
    // Outside the wall, and in the gaps, no tile: checked before dividing, so that a point
    // left of or above the first tile does not count as on it.
    const QSize cell = cellSize();
    const std::int64_t y = std::int64_t(point.y()) + verticalScrollBar()->value() - kGap;
    const int x = point.x() - leftMargin();
    if (x < 0 || y < 0) {
        return std::nullopt;
    }
    const int column = x / cell.width();
    const std::int64_t row = y / cell.height();
    if (column >= columns() || x % cell.width() >= tileSize().width() ||
        y % cell.height() >= tileSize().height()) {
        return std::nullopt;
    }
    const std::int64_t tile = row * columns() + column;
    return tile < tileCount() ? std::optional(tile) : std::nullopt;
}

std::pair<std::int64_t, std::int64_t> PageWall::visibleTiles() const {
    const int rowHeight = cellSize().height();
    const std::int64_t first = std::int64_t(firstRowInView()) * columns();
    const std::int64_t lastRow =
        (std::int64_t(verticalScrollBar()->value()) + viewport()->height()) / rowHeight;
    // The last row may be part full: 9 tiles in 4 columns end at tile 8, not 11. Without tiles
    // this gives -1, below first, which makes the range empty.
    const std::int64_t last = std::min(tileCount() - 1, (lastRow + 1) * columns() - 1);
    return {first, last};
}

void PageWall::layOut() {
    const int rowHeight = cellSize().height();
    const std::int64_t height = rows() * rowHeight + kGap;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::max<std::int64_t>(0, height - viewport()->height())));
    bar->setSingleStep(rowHeight);
    // Whole rows, so that a page step keeps the rows aligned: a height of 500 with rows of 120
    // steps 480.
    bar->setPageStep(std::max(rowHeight, viewport()->height() / rowHeight * rowHeight));
}

void PageWall::ensureVisible(std::int64_t tile, Reveal reveal) {
    // Before the wall has its size, where the tile will be in view is not known yet.
    if (!isVisible()) {
        // Left for resizeEvent, which brings the current tile into view.
        revealCurrent_ = true;
        return;
    }
    const QRect r = tileRect(tile).adjusted(0, -kGap, 0, fontMetrics().height() + kGap);
    QScrollBar* bar = verticalScrollBar();
    const bool inView = r.top() >= 0 && r.bottom() <= viewport()->height();
    // A tile wholly in view stays where it is, even for a jump. At the edges a hidden top is dealt
    // with first, and setValue keeps to the bar's range.
    if (reveal == Reveal::Centred && !inView) {
        bar->setValue(bar->value() + r.center().y() - viewport()->height() / 2);
    } else if (r.top() < 0) {
        bar->setValue(bar->value() + r.top());
    } else if (r.bottom() > viewport()->height()) {
        bar->setValue(bar->value() + r.bottom() - viewport()->height());
    }
}

void PageWall::updateTile(std::int64_t tile) {
    // Half a gap on each side takes in both frames, which are drawn outside the picture.
    viewport()->update(tileRect(tile).adjusted(-kGap / 2, -kGap / 2, kGap / 2, kGap / 2));
}

const QImage& PageWall::pictureOf(std::int64_t offset) {
    if (const QImage* picture = pictures_.object(offset)) {
        return *picture;
    }
    auto* picture = new QImage(LcdPageAt(image_, offset));
    // The cache owns the picture and may delete it at a later insert, so the reference is for use
    // at once.
    pictures_.insert(offset, picture);
    return *picture;
}

void PageWall::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const int rowHeight = cellSize().height();
    const int value = verticalScrollBar()->value();
    const std::int64_t firstRow = std::max(0, (value + dirty.top() - kGap) / rowHeight);
    const std::int64_t lastRow = (std::int64_t(value) + dirty.bottom()) / rowHeight;
    const std::int64_t count = tileCount();
    const auto marked = markedTile();
    const int captionHeight = fontMetrics().height();
    painter.setPen(palette().color(QPalette::Text));
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns(); ++column) {
            const std::int64_t tile = row * columns() + column;
            if (tile >= count) {
                break;
            }
            const QRect r = tileRect(tile);
            const QRect withCaption = r.adjusted(-kGap / 2, -kGap / 2, kGap / 2, captionHeight);
            if (!withCaption.intersects(dirty)) {
                continue;
            }
            // Scaled by whole pixels, without smoothing, as the phone's screen would show it.
            painter.drawImage(r, pictureOf(offsetOfTile(tile)));
            painter.drawText(QRect(r.left(), r.bottom() + 1, r.width(), captionHeight),
                             Qt::AlignHCenter | Qt::AlignTop, QString::number(offsetOfTile(tile)));
            if (marked == tile) {
                painter.save();
                painter.setPen(QPen(kMarkColour, kMarkWidth));
                // drawRect reaches one pixel past the rectangle's width and height, so the 3-pixel
                // pen covers the three pixels just outside the picture on each side.
                painter.drawRect(r.adjusted(-2, -2, 1, 1));
                painter.restore();
            }
            if (tile == current_ && hasFocus()) {
                painter.save();
                painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
                painter.drawRect(r.adjusted(-kGap / 2, -kGap / 2, kGap / 2 - 1, kGap / 2 - 1));
                painter.restore();
            }
        }
    }
}

void PageWall::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateTile(current_);
}

void PageWall::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    updateTile(current_);
}

void PageWall::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layOut();
    // Cleared before the call, as ensureVisible sets it again while the wall is still hidden.
    if (std::exchange(revealCurrent_, false)) {
        ensureVisible(current_, Reveal::Centred);
    }
    emit viewChanged();
}

void PageWall::scrollContentsBy(int /*dx*/, int dy) {
    // Moves the pixels already painted, so that only the strip that comes in is painted again.
    viewport()->scroll(0, dy);
    emit viewChanged();
}

void PageWall::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Whole rows in view times columns, at least one row: a height of 500 with rows of 120 and 5
    // columns gives 20 tiles.
    const std::int64_t screen = std::max<std::int64_t>(
        columns(), std::int64_t(viewport()->height() / cellSize().height()) * columns());
    switch (event->key()) {
        case Qt::Key_Left:
            setCurrentTile(current_ - 1);
            break;
        case Qt::Key_Right:
            setCurrentTile(current_ + 1);
            break;
        case Qt::Key_Up:
            setCurrentTile(current_ - columns());
            break;
        case Qt::Key_Down:
            setCurrentTile(current_ + columns());
            break;
        case Qt::Key_PageUp:
            // The bar first moves by the same number of rows, so the current tile keeps its place
            // on the screen until the bar reaches an end.
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            setCurrentTile(current_ - screen);
            break;
        case Qt::Key_PageDown:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            setCurrentTile(current_ + screen);
            break;
        case Qt::Key_Home:
            // The earliest base of the same phase: from 1200 it is 192, so Home also reaches pages
            // that lie before the wall's present start.
            setBase(base_ % kPageBytes);
            setCurrentTile(0);
            break;
        case Qt::Key_End:
            setCurrentTile(tileCount() - 1);
            break;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            if (tileCount() > 0) {
                emit tileChosen(offsetOfTile(current_));
            }
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void PageWall::mousePressEvent(QMouseEvent* event) {
    if (const auto tile = tileAt(event->position().toPoint())) {
        setCurrentTile(*tile);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PageWall::mouseDoubleClickEvent(QMouseEvent* event) {
    // Chooses the tile as Enter does; a point in a gap or on a caption chooses none.
    if (const auto tile = tileAt(event->position().toPoint())) {
        setCurrentTile(*tile);
        emit tileChosen(offsetOfTile(*tile));
    }
}

}  // namespace kestrow
