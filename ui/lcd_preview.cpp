#include "lcd_preview.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <limits>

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
    if (!dirty_) {
        dirty_ = true;
        update();
    }
}

void LcdPreview::paintEvent(QPaintEvent* /*event*/) {
    dirty_ = false;
    QImage picture(kColumns, kRows, QImage::Format_RGB32);
    for (int y = 0; y < kRows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Cells along a row are eight numbers apart.
        for (int x = 0, cell = CellNumberAt({0, y}); x < kColumns; ++x, cell += 8) {
            line[x] = cells_.color(cell) == CellColor::Black ? kInk : kBackground;
        }
    }
    QPainter painter(this);
    painter.drawImage(smallView(), picture);
    // Scaled by whole pixels, without smoothing, as the phone's screen would show it.
    painter.drawImage(largeView(), picture);
}

}  // namespace kestrow
