/*
 * Renders the text in black on a white canvas with one pixel per cell, then gives the colour to
 * the cells under dark pixels; the others keep theirs.
 */
#include "text_stamp.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace kestrow {

void StampText(CellGrid& cells, const TextRequest& request, Pixel topLeft, CellColor colour) {
    QImage canvas(kColumns, kRows, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QFont font(request.family);
    font.setPixelSize(request.pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(topLeft.x, topLeft.y, kColumns, kRows),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, request.text);
    }
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        // qGray runs from 0 for black to 255 for white, so 128 splits ink from background at the
        // middle.
        if (qGray(canvas.pixel(p.x, p.y)) < 128) {
            cells.setColor(cell, colour);
        }
    }
}

}  // namespace kestrow
