#include "lcd_preview.h"

#include <QPainter>

#include <algorithm>
#include <limits>

#include "page_codec.h"

namespace kestrow {

LcdPreview::LcdPreview(const CellGrid& cells, QWidget* parent) : QWidget(parent), cells_(cells) {
    setAccessibleName(QStringLiteral("Preview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect LcdPreview::smallView() const {
    return {0, 0, kColumns, kRows};
}

QRect LcdPreview::largeView() const {
    return largeViewFor(width());
}

QRect LcdPreview::largeViewFor(int width) {
    const QRect beside(kColumns + kGap, 0, kColumns * kLargeScale, kRows * kLargeScale);
    if (width > beside.right()) {
        return beside;
    }
    const int scale = std::clamp(width / kColumns, 1, kLargeScale);
    return {0, kRows + kGap, kColumns * scale, kRows * scale};
}

QSize LcdPreview::sizeHint() const {
    const QRect large = largeViewFor(std::numeric_limits<int>::max());
    return {large.right() + 1, large.bottom() + 1};
}

QSize LcdPreview::minimumSizeHint() const {
    return {kColumns, heightForWidth(kColumns)};
}

int LcdPreview::heightForWidth(int width) const {
    return largeViewFor(width).bottom() + 1;
}

void LcdPreview::cellsChanged() {
    if (!pending_) {
        pending_ = true;
        QMetaObject::invokeMethod(this, &LcdPreview::follow, Qt::QueuedConnection);
    }
}

void LcdPreview::follow() {
    pending_ = false;
    // An undo and a redo in one turn, or a shape dragged back to where it was, leave the
    // picture as it is shown: nothing to make again, nor to repaint.
    if (!shown_.isNull() && cells_ == shownCells_) {
        return;
    }
    shownCells_ = cells_;
    if (QImage picture = pictureOfCells(); picture != shown_) {
        shown_ = std::move(picture);
        update();
    }
}

QImage LcdPreview::pictureOfCells() const {
    return LcdPicture(cells_);
}

void LcdPreview::paintEvent(QPaintEvent* /*event*/) {
    // Also when painted before the change has been followed, as a grab of the widget is.
    if (pending_ || shown_.isNull()) {
        shownCells_ = cells_;
        shown_ = pictureOfCells();
    }
    QPainter painter(this);
    painter.drawImage(smallView(), shown_);
    // Scaled by whole pixels, without smoothing, as the phone's screen would show it.
    painter.drawImage(largeView(), shown_);
}

QImage LcdPicture(const CellGrid& cells) {
    QImage picture(kColumns, kRows, QImage::Format_RGB32);
    for (int y = 0; y < kRows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Cells along a row are eight numbers apart.
        for (int x = 0, cell = CellNumberAt({0, y}); x < kColumns; ++x, cell += 8) {
            line[x] =
                cells.color(cell) == CellColor::Black ? LcdPreview::kInk : LcdPreview::kBackground;
        }
    }
    return picture;
}

QImage LcdPageAt(std::span<const std::uint8_t> image, std::int64_t offset) {
    PageBytes page{};
    if (offset >= 0 && offset < std::int64_t(image.size())) {
        const auto n = std::min<std::size_t>(kPageBytes, image.size() - std::size_t(offset));
        std::copy_n(image.begin() + std::ptrdiff_t(offset), n, page.begin());
    }
    CellGrid cells;
    DecodePageBytes(page, cells);
    return LcdPicture(cells);
}

}  // namespace kestrow
