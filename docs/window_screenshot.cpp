// Draws README's picture of the window: Form1 with its panel at the size of a maximised window
// on a 1280 x 720 screen, a small picture drawn on the grid, grabbed offscreen.
// Usage: window_screenshot OUT.png

#include <QApplication>
#include <QLabel>
#include <QRadioButton>

#include <cstdio>

#include "dialogs.h"
#include "drawing.h"
#include "form1.h"
#include "picture_operations.h"

namespace {

class NoDialogs : public kestrow::Dialogs {
  public:
    void messageBox(const QString&, const QString&, int) override {}
    QString openFileName(const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&) override { return {}; }
    SaveChoice askToSave(const QString&) override { return SaveChoice::Discard; }
    bool confirm(const QString&) override { return false; }
    std::unique_ptr<kestrow::ProgressIndicator> progress(const QString&) override { return {}; }
    std::optional<kestrow::TextRequest> askText() override { return std::nullopt; }
    std::optional<kestrow::CellGrid> importPicture(const kestrow::ImportSource&) override {
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshot OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoDialogs dialogs;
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
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
