/*
 * Turns a grid of cells into a two-colour picture, one pixel to a cell, and paints it twice side
 * by side: at its own size and enlarged. The same picture can be made straight from image bytes,
 * which are first decoded into a temporary grid.
 */
#include "lcd_preview.h"

#include <QPainter>

#include <algorithm>

#include "page_codec.h"

namespace kestrow {

LcdPreview::LcdPreview(const CellGrid& cells, QWidget* parent) : QWidget(parent), cells_(cells) {
    setAccessibleName(QStringLiteral("Preview"));
    setFixedSize(sizeHint());
}

QRect LcdPreview::smallView() const {
    return {0, 0, kColumns, kRows};
}

QRect LcdPreview::largeView() const {
    return {kColumns + kGap, 0, kColumns * kLargeScale, kRows * kLargeScale};
}

QSize LcdPreview::sizeHint() const {
    // QRect::right() is left + width - 1, so one is added to get the full extent.
    return {largeView().right() + 1, largeView().bottom() + 1};
}

// Several changes before the next paint ask for one repaint; paintEvent clears the flag.
void LcdPreview::cellsChanged() {
    if (!dirty_) {
        dirty_ = true;
        update();
    }
}

void LcdPreview::paintEvent(QPaintEvent* /*event*/) {
    dirty_ = false;
    const QImage picture = LcdPicture(cells_);
    QPainter painter(this);
    painter.drawImage(smallView(), picture);
    // Scaled by whole pixels, without smoothing, as the phone's screen would show it.
    painter.drawImage(largeView(), picture);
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
    // Starts as zeros, so an offset outside the image decodes a page of zeros, and one 10 bytes
    // before the end decodes those 10 followed by zeros.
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
