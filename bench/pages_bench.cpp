// The Pages window: scrolling its wall by one screen against a whole repaint of the wall, and
// the time from pressing "Find picture…" on a 64 MiB image to the first candidate shown,
// against loading that image.

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "drawing.h"
#include "flash_image.h"
#include "form1/form1.h"
#include "page_codec.h"
#include "pages/page_wall.h"
#include "pages/pages_window.h"
#include "picture_operations.h"
#include "ratio_report.h"
#include "silent_dialogs.h"

namespace {

using kestrow::testing::SilentDialogs;

// 64 MiB of random bytes with a picture at an odd offset in its first MiB, written once a run.
class NoiseImage {
  public:
    static constexpr std::int64_t kPicture = 100'001;

    NoiseImage() {
        std::mt19937_64 random(19);
        bytes_.resize(std::size_t(64) << 20);
        for (std::size_t i = 0; i < bytes_.size(); i += 8) {
            const std::uint64_t r = random();
            std::memcpy(bytes_.data() + i, &r, 8);
        }
        kestrow::CellGrid cells;
        kestrow::Clear(cells);
        Paint(cells, kestrow::EllipsePixels({2, 2}, {81, 45}), kestrow::CellColor::Black);
        Paint(cells, kestrow::FilledRectanglePixels({30, 12}, {34, 35}), kestrow::CellColor::Black);
        const kestrow::PageBytes page = kestrow::EncodePageBytes(cells);
        std::copy(page.begin(), page.end(), bytes_.begin() + kPicture);
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
    }
    ~NoiseImage() { std::filesystem::remove(path_); }

    const std::string& path() const { return path_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("kestrow-pages-bench-" + std::to_string(::getpid()) + ".fls"))
                            .string();
};

const NoiseImage& Image() {
    static const NoiseImage image;
    return image;
}

SilentDialogs& Dialogs() {
    static SilentDialogs dialogs;
    return dialogs;
}

// Scrolls the wall forward one screen at a time through the image, so that every screen
// shows pages not decoded before, and paints it with the scroll bar and the strip's frame
// that move with it; against a whole repaint of the wall where it stands, its pages decoded.
// Both in turn in every iteration, in seconds a call.
void ScrollSideBySide(benchmark::State& state) {
    QWidget main;
    kestrow::PagesWindow window(&main);
    window.setImage(Image().bytes());
    window.show();
    // The scan that showing the window starts has ended, and the strip shows its scores.
    while (window.scanning()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
    kestrow::PageWall& wall = window.wall();
    QScrollBar* bar = wall.verticalScrollBar();
    kestrow::bench::TimeInTurn(state, {{"ScrollOneScreen",
                                        [&] {
                                            if (bar->value() >= bar->maximum()) {
                                                bar->setValue(0);
                                            }
                                            bar->setValue(bar->value() + bar->pageStep());
                                            wall.viewport()->repaint();
                                        }},
                                       {"RepaintWall", [&] { wall.viewport()->repaint(); }}});
}

// From the press of "Find picture…" on a window with the image open, until the list shows a
// candidate; against loading the same image. Each iteration opens the image in a new window
// first, untimed.
void FirstCandidateSideBySide(benchmark::State& state) {
    std::unique_ptr<kestrow::Form1> form;
    kestrow::FlashImage loaded;
    kestrow::bench::TimeInTurn(
        state,
        {{"FirstCandidate",
          [&] {
              form->findChild<QPushButton*>(QString::fromUtf8("Find picture\u2026"))->click();
              auto* list = form->findChild<QListView*>(QStringLiteral("Best candidates"));
              while (list->model()->rowCount() == 0) {
                  QApplication::processEvents(QEventLoop::WaitForMoreEvents);
              }
              list->viewport()->repaint();
          }},
         {"Load", [&] { loaded.load(Image().path()); }}},
        [&] {
            form.reset();
            form = std::make_unique<kestrow::Form1>(Dialogs());
            form->resize(1280, 680);
            form->show();
            form->OpenAtStartUp(QString::fromStdString(Image().path()),
                                kestrow::SearchMode::Manual);
            QApplication::processEvents();
        });
}

BENCHMARK(ScrollSideBySide)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstCandidateSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return kestrow::bench::RunWithRatios(
        argc, argv,
        {
            {"pages-scroll", "ScrollSideBySide:ScrollOneScreen", "ScrollSideBySide:RepaintWall",
             3.0},
            {"pages-first-candidates", "FirstCandidateSideBySide:FirstCandidate",
             "FirstCandidateSideBySide:Load", 1.5},
        });
}
