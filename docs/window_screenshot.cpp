// Draws README's pictures: the window, Form1 with its panel at the size of a maximised window
// on a 1280 x 720 screen with a small picture drawn on the grid, and the import dialog on a
// grey picture, and, given a third name, the Pages window on 4 MiB of noise with three pictures
// planted at odd offsets, and given a fourth, the window as it opens without a window manager
// on a 1024 x 768 screen; grabbed offscreen unless QT_QPA_PLATFORM names a real display.
// With --screen, on a real display (xvfb-run -s "-screen 0 1024x768x24"), the whole screen:
// the main window filling it and the Pages window where it opens on that screen.
// Usage: window_screenshot WINDOW.png IMPORT.png [PAGES.png [SMALL.png]]
//        window_screenshot --screen SCREEN.png

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QRadioButton>
#include <QScreen>

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <random>
#include <string_view>

#include "dialogs/import_dialog.h"
#include "drawing.h"
#include "form1/form1.h"
#include "page_codec.h"
#include "pages/page_wall.h"
#include "pages/pages_window.h"
#include "picture_operations.h"
#include "silent_dialogs.h"
#include "temp_dir.h"

namespace {

// Noise with three pictures in it, the first at an odd offset, in a file of dir.
std::string writeNoiseImage(const kestrow::testing::TempDir& dir) {
    std::mt19937 random(19);
    std::vector<std::uint8_t> image(std::size_t(4) << 20);
    for (auto& b : image) {
        b = std::uint8_t(random());
    }
    const auto plant = [&](std::int64_t offset,
                           const std::function<void(kestrow::CellGrid&)>& draw) {
        kestrow::CellGrid cells;
        kestrow::Clear(cells);
        draw(cells);
        const kestrow::PageBytes page = kestrow::EncodePageBytes(cells);
        std::copy(page.begin(), page.end(), image.begin() + std::ptrdiff_t(offset));
    };
    using kestrow::CellColor;
    plant(1'234'567, [](kestrow::CellGrid& cells) {
        Paint(cells, kestrow::EllipsePixels({2, 2}, {81, 45}), CellColor::Black);
        Paint(cells, kestrow::FilledRectanglePixels({30, 12}, {34, 35}), CellColor::Black);
        Paint(cells, kestrow::LinePixels({35, 24}, {52, 12}), CellColor::Black);
        Paint(cells, kestrow::LinePixels({35, 24}, {52, 35}), CellColor::Black);
    });
    plant(2'500'003, [](kestrow::CellGrid& cells) {
        Paint(cells, kestrow::RectanglePixels({0, 0}, {83, 47}), CellColor::Black);
        Paint(cells, kestrow::FilledRectanglePixels({10, 10}, {30, 37}), CellColor::Black);
        Paint(cells, kestrow::EllipsePixels({40, 8}, {75, 40}), CellColor::Black);
    });
    plant(3'600'000, [](kestrow::CellGrid& cells) {
        for (int x = 0; x < 84; x += 6) {
            Paint(cells, kestrow::LinePixels({x, 0}, {83 - x, 47}), CellColor::Black);
        }
    });
    const std::string file = dir.file("noise.fls");
    kestrow::testing::WriteFile(file, image);
    return file;
}

// The noise image opened as Open would, then the Pages window on it with its best candidate
// shown in the editor; null when the scan did not end.
kestrow::PagesWindow* openPages(kestrow::Form1& window, const std::string& file) {
    window.OpenAtStartUp(QString::fromStdString(file), kestrow::SearchMode::Manual);
    window.findChild<QPushButton*>(QString::fromUtf8("Find picture\u2026"))->click();
    auto* pages = window.findChild<kestrow::PagesWindow*>();
    if (!QTest::qWaitFor([&] { return !pages->scanning(); }, 30000)) {
        return nullptr;
    }
    auto* list = pages->findChild<QListView*>(QStringLiteral("Best candidates"));
    list->setCurrentIndex(list->model()->index(0, 0));
    emit list->activated(list->currentIndex());
    pages->wall().setFocus();
    QTest::qWait(200);
    return pages;
}

int grabPages(const char* target) {
    kestrow::testing::TempDir dir;
    const std::string file = writeNoiseImage(dir);
    kestrow::testing::SilentDialogs dialogs;
    kestrow::Form1 window(dialogs);
    window.resize(1280, 680);
    window.show();
    kestrow::PagesWindow* pages = openPages(window, file);
    if (pages == nullptr) {
        return 1;
    }
    // At the size it takes where the screen has room, whatever the offscreen screen's.
    const std::int64_t current = pages->wall().offsetOfTile(pages->wall().currentTile());
    pages->resize(kestrow::PagesWindow::kWanted);
    QTest::qWait(100);
    pages->wall().goToOffset(current);
    QTest::qWait(200);
    return pages->grab().save(QString::fromLocal8Bit(target)) ? 0 : 1;
}

// The window at the size that it takes without a window manager on a 1024 x 768 screen, which
// is the screen's whole size, fresh as after start-up.
int grabSmall(const char* target) {
    kestrow::testing::SilentDialogs dialogs;
    kestrow::Form1 window(dialogs);
    window.resize(1024, 768);
    window.show();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(target)) ? 0 : 1;
}

// The whole screen: the main window over its available area, as maximised, and the Pages
// window where it opens there.
int grabScreen(const char* target) {
    kestrow::testing::TempDir dir;
    const std::string file = writeNoiseImage(dir);
    kestrow::testing::SilentDialogs dialogs;
    kestrow::Form1 window(dialogs);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Maximised where a window manager runs, and as large without one.
    window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (!QTest::qWaitForWindowExposed(&window) || openPages(window, file) == nullptr) {
        return 1;
    }
    QTest::qWait(500);
    return screen->grabWindow(0).save(QString::fromLocal8Bit(target)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's own options, such as -reverse, may follow --screen.
    const bool wholeScreen = argc >= 3 && std::string_view(argv[1]) == "--screen";
    if (!wholeScreen && (argc < 3 || argc > 5)) {
        std::fprintf(stderr,
                     "usage: window_screenshot WINDOW.png IMPORT.png [PAGES.png [SMALL.png]]\n"
                     "       window_screenshot --screen SCREEN.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !wholeScreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (wholeScreen) {
        return grabScreen(argv[2]);
    }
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
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[2]))) {
        return 1;
    }
    if (argc >= 4 && grabPages(argv[3]) != 0) {
        return 1;
    }
    return argc == 5 ? grabSmall(argv[4]) : 0;
}
