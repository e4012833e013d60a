#include "lcd_preview.h"

#include <QImage>
#include <QPainter>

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
    return {largeView().right() + 1, largeView().bottom() + 1};
}

void LcdPreview::paintEvent(QPaintEvent* /*event*/) {
    QImage picture(kColumns, kRows, QImage::Format_RGB32);
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        picture.setPixel(p.x, p.y, cells_.color(cell) == CellColor::Black ? kInk : kBackground);
    }
    QPainter painter(this);
    painter.drawImage(smallView(), picture);
    // Scaled by whole pixels, without smoothing, as the phone's screen would show it.
    painter.drawImage(largeView(), picture);
}

}  // namespace kestrow
