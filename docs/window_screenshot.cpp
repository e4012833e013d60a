// Draws README's pictures: the window, Form1 with its panel at the size of a maximised window
// on a 1280 x 720 screen with a small picture drawn on the grid, and the import dialog on a
// grey picture; both grabbed offscreen.
// Usage: window_screenshot WINDOW.png IMPORT.png

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QRadioButton>

#include <cstdio>

#include "drawing.h"
#include "form1.h"
#include "import_dialog.h"
#include "picture_operations.h"
#include "silent_dialogs.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_screenshot WINDOW.png IMPORT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kestrow::testing::SilentDialogs dialogs;
    kestrow::Form1 window(dialogs);
    window.resize(1280, 680);
    window.show();
    window.changeCells(QStringLiteral("Ellipse"), [](kestrow::CellGrid& cells) {
        kestrow::Clear(cells);
        Paint(cells, kestrow::EllipsePixels({2, 2}, {81, 45}), kestrow::CellColor::Black);
        Paint(cells, kestrow::FilledRectanglePixels({30, 12}, {34, 35}), kestrow::CellColor::Black);
        Paint(cells, kestrow::LinePixels({35, 24}, {52, 12}), kestrow::CellColor::Black);
        Paint(cells, kestrow::LinePixels({36, 24}, {53, 12}), kestrow::CellColor::Black);
        Paint(cells, kestrow::LinePixels({35, 24}, {52, 35}), kestrow::CellColor::Black);
        Paint(cells, kestrow::LinePixels({36, 24}, {53, 35}), kestrow::CellColor::Black);
    });
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        return 1;
    }

    // A soft grey disc with a darker ring, as a scanned logo would be.
    QImage logo(400, 240, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient shade(QPointF(170, 110), 150);
        shade.setColorAt(0, QColor(230, 230, 230));
        shade.setColorAt(1, QColor(60, 60, 60));
        painter.setBrush(shade);
        painter.setPen(QPen(QColor(30, 30, 30), 14));
        painter.drawEllipse(QPointF(200, 120), 170, 100);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 70, QFont::Bold));
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("K"));
    }
    kestrow::ImportDialog dialog(kestrow::SourceOf(logo));
    dialog.setConversion(kestrow::Conversion::FloydSteinberg);
    dialog.show();
    QApplication::processEvents();
    return dialog.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
