// The window: start-up with and without the grid, a whole repaint of the grid, and the drag
// path through the event loop, each against a reference on the same machine and toolkit.

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "dialogs/dialogs.h"
#include "form1/caption_button.h"
#include "form1/cell_grid_view.h"
#include "form1/form1.h"
#include "form1/window_scroll.h"
#include "pages/pages_window.h"
#include "ratio_report.h"
#include "silent_dialogs.h"

extern char** environ;

namespace {

using kestrow::testing::SilentDialogs;

SilentDialogs& Dialogs() {
    static SilentDialogs dialogs;
    return dialogs;
}

kestrow::CellGridView* GridOf(kestrow::Form1& window) {
    return window.findChild<kestrow::CellGridView*>(QStringLiteral("Label1"));
}

void ShowAndPaint(QWidget& window) {
    window.show();
    QApplication::processEvents();
    window.repaint();
}

// The same controls as Form1, at the same places and in the same scrolling content, without
// the grid of cells.
std::unique_ptr<QWidget> ControlsOnly(const kestrow::Form1& model) {
    auto window = std::make_unique<QWidget>();
    window->setPalette(model.palette());
    window->setAutoFillBackground(true);
    window->setFont(model.font());
    window->setWindowIcon(model.windowIcon());
    const auto* content = model.findChild<QWidget*>(QStringLiteral("WindowContent"));
    for (const QWidget* control : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QWidget* copy = nullptr;
        if (qobject_cast<const kestrow::CellGridView*>(control)) {
            continue;
        } else if (auto* b = qobject_cast<const QPushButton*>(control)) {
            copy = new kestrow::CaptionButton(b->text(), window.get());
        } else if (auto* r = qobject_cast<const QRadioButton*>(control)) {
            copy = new QRadioButton(r->text(), window.get());
        } else if (auto* e = qobject_cast<const QLineEdit*>(control)) {
            copy = new QLineEdit(e->text(), window.get());
        } else if (auto* l = qobject_cast<const QLabel*>(control)) {
            auto* label = new QLabel(l->text(), window.get());
            // A label shows a text or a picture: setting an empty picture would clear the text.
            if (!l->pixmap().isNull()) {
                label->setPixmap(l->pixmap());
            }
            label->setWordWrap(l->wordWrap());
            label->setAlignment(l->alignment());
            label->setScaledContents(l->hasScaledContents());
            label->setFrameStyle(l->frameStyle());
            copy = label;
        } else if (auto* f = qobject_cast<const QFrame*>(control)) {
            auto* frame = new QFrame(window.get());
            frame->setFrameStyle(f->frameStyle());
            new kestrow::CaptionButton(QStringLiteral("Save"), frame);
            copy = frame;
        } else {
            continue;
        }
        copy->setObjectName(control->objectName());
        copy->setGeometry(control->geometry());
        copy->setVisible(!control->isHidden());
        copy->setEnabled(control->isEnabled());
        copy->setPalette(control->palette());
        copy->setAutoFillBackground(control->autoFillBackground());
        copy->setFont(control->font());
    }
    kestrow::ScrollWindowContent(*window, nullptr, 0);
    // The designed window starts with the focus in Dec, whose cursor then blinks.
    window->findChild<QWidget*>(QStringLiteral("Text1"))->setFocus();
    window->resize(model.size());
    return window;
}

// Form1 and the same controls without the grid, built and painted in turn in every
// iteration, so that whatever else the machine does falls on both alike; each is reported as a
// counter, in seconds a build.
void StartUpSideBySide(benchmark::State& state) {
    const kestrow::Form1 model(Dialogs(), nullptr, kestrow::Form1::Panel::Without);
    kestrow::bench::TimeInTurn(state, {{"StartUp",
                                        [] {
                                            kestrow::Form1 window(Dialogs(), nullptr,
                                                                  kestrow::Form1::Panel::Without);
                                            ShowAndPaint(window);
                                        }},
                                       {"StartUpWithoutGrid", [&] {
                                            auto window = ControlsOnly(model);
                                            ShowAndPaint(*window);
                                        }}});
}

// The grid's own share of start-up: the view with its 4032 places and its first paint.
void GridAlone(benchmark::State& state) {
    kestrow::Form1 model(Dialogs());
    ShowAndPaint(model);
    auto* grid = GridOf(model);
    std::vector<QPoint> places(kestrow::kCellCount + 1);
    for (int n = 1; n <= kestrow::kCellCount; ++n) {
        places[std::size_t(n)] = grid->pos() + grid->cellRect(n).topLeft();
    }
    const kestrow::CellGrid cells;
    for (auto _ : state) {
        kestrow::CellGridView view(cells, &model);
        view.setCellPlaces(places);
        view.show();
        view.repaint();
    }
}
BENCHMARK(GridAlone)->Unit(benchmark::kMicrosecond);

// A manual-mode window with an image of random bytes open, so that paging shows a new page.
class OpenImage : public SilentDialogs {
  public:
    OpenImage() {
        std::mt19937 random(3);
        std::ofstream out(path_, std::ios::binary);
        for (int i = 0; i < 4 * kestrow::kPageBytes; ++i) {
            out.put(char(random()));
        }
    }
    ~OpenImage() override { std::filesystem::remove(path_); }
    QString openFileName(const QString&) override { return QString::fromStdString(path_); }

  private:
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("kestrow-window-bench-" + std::to_string(::getpid()) + ".fls"))
                            .string();
};

// Paints the widget it watches with one fillRect of its whole area instead.
class FillInstead : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.fillRect(widget->rect(), Qt::white);
        return true;
    }
};

// Pages back and forth between two pages of random bytes, so that each repaint shows a new
// page in which about half the cells changed, and repaints the whole grid; then repaints the
// same widget with one fill of its area instead. Both are timed in turn in every iteration
// and reported as counters, in seconds a repaint; the paging between them is not timed, and
// the address fields that it changes are repainted before.
void RepaintSideBySide(benchmark::State& state) {
    OpenImage dialogs;
    kestrow::Form1 window(dialogs);
    window.Option1_Click(0);
    window.Command1_Click();
    ShowAndPaint(window);
    auto* grid = GridOf(window);
    FillInstead fill;
    bool forward = true;
    kestrow::bench::TimeInTurn(state,
                               {{"RepaintGrid",
                                 [&] {
                                     grid->repaintAll();
                                     grid->repaint();
                                 }},
                                {"FillGridArea",
                                 [&] {
                                     grid->installEventFilter(&fill);
                                     grid->repaint();
                                     grid->removeEventFilter(&fill);
                                 }}},
                               [&] {
                                   forward ? window.Command4_Click() : window.Command3_Click();
                                   forward = !forward;
                                   QApplication::processEvents();
                               });
}

// 10,000 moves with the left button held, a cell apart along the rows, posted to the widget
// and delivered by the event loop together with the repaints that they cause.
void DragAcross(QWidget* target) {
    constexpr int kMoves = 10000;
    const int step = 9;
    QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(4, 4),
                                                    target->mapToGlobal(QPointF(4, 4)),
                                                    Qt::LeftButton, Qt::LeftButton, {}));
    for (int i = 0; i < kMoves; ++i) {
        const int column = i % 84;
        const int row = (i / 84) % 48;
        const QPointF at(column * step + 4, row * step + 4);
        QApplication::postEvent(
            target, new QMouseEvent(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton,
                                    Qt::LeftButton, {}));
    }
    QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(4, 4),
                                                    target->mapToGlobal(QPointF(4, 4)),
                                                    Qt::LeftButton, Qt::NoButton, {}));
    QApplication::processEvents();
}

void DragOverGrid(benchmark::State& state) {
    kestrow::Form1 window(Dialogs(), nullptr, kestrow::Form1::Panel::Without);
    ShowAndPaint(window);
    auto* grid = GridOf(window);
    for (auto _ : state) {
        DragAcross(grid);
    }
}

// The same with the panel in view, its preview following every change of the cells.
void DragOverGridWithPanel(benchmark::State& state) {
    kestrow::Form1 window(Dialogs());
    window.resize(1280, 680);
    ShowAndPaint(window);
    auto* grid = GridOf(window);
    for (auto _ : state) {
        DragAcross(grid);
    }
}

// The same drag while the Pages window scans a 64 MiB image of random bytes on its own thread,
// its list, strip and progress bar following the scan; a scan that has ended is started again
// between iterations. ScanUnderWay tells in how many iterations the scan still ran at the end
// of the drag.
void DragOverGridWithPanelWhileScanning(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kestrow-scan-bench-" + std::to_string(::getpid()) + ".fls"))
                                 .string();
    {
        std::mt19937_64 random(5);
        std::vector<std::uint64_t> words((std::size_t(64) << 20) / 8);
        for (auto& w : words) {
            w = random();
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 8));
    }
    kestrow::Form1 window(Dialogs());
    window.resize(1280, 680);
    ShowAndPaint(window);
    window.OpenAtStartUp(QString::fromStdString(path), kestrow::SearchMode::Manual);
    std::filesystem::remove(path);
    window.findChild<QPushButton*>(QString::fromUtf8("Find picture\u2026"))->click();
    auto* pages = window.findChild<kestrow::PagesWindow*>();
    auto* again = pages->findChild<QPushButton*>(QStringLiteral("Scan again"));
    auto* grid = GridOf(window);
    int underWay = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!pages->scanning()) {
            again->click();
        }
        state.ResumeTiming();
        DragAcross(grid);
        underWay += pages->scanning() ? 1 : 0;
    }
    state.counters["ScanUnderWay"] = double(underWay) / double(state.iterations());
}

// Form1 with its panel and without, built and painted in turn in every iteration, as the
// window a maximised one on a 1280 x 720 screen would be.
void StartUpPanelSideBySide(benchmark::State& state) {
    const auto build = [](kestrow::Form1::Panel panel) {
        kestrow::Form1 window(Dialogs(), nullptr, panel);
        window.resize(1280, 680);
        ShowAndPaint(window);
    };
    kestrow::bench::TimeInTurn(state,
                               {{"WithPanel", [&] { build(kestrow::Form1::Panel::With); }},
                                {"WithoutPanel", [&] { build(kestrow::Form1::Panel::Without); }}});
}

// Undo then redo of a step that changed every cell, and the event loop's turn that shows the
// result (grid, preview, history and Changes line), against a whole repaint of the grid with
// its turn of the event loop, on the same window, in turn in every iteration.
void UndoRedoSideBySide(benchmark::State& state) {
    kestrow::Form1 window(Dialogs());
    window.resize(1280, 680);
    ShowAndPaint(window);
    auto* grid = GridOf(window);
    window.changeCells(QStringLiteral("Invert"), [](kestrow::CellGrid& cells) {
        for (int n = 1; n <= kestrow::kCellCount; ++n) {
            cells.setColor(n, n % 3 ? kestrow::CellColor::Black : kestrow::CellColor::White);
        }
    });
    QApplication::processEvents();
    kestrow::bench::TimeInTurn(state, {{"UndoRedo",
                                        [&] {
                                            window.document().undo();
                                            window.document().redo();
                                            QApplication::processEvents();
                                        }},
                                       {"Repaint", [&] {
                                            grid->repaintAll();
                                            QApplication::processEvents();
                                        }}});
}

// The memory, in MiB, that 1000 steps which each change every cell add to the heap.
double HistoryMemoryMiB() {
    kestrow::Form1 window(Dialogs());
    // The heap in use, which freed memory of earlier benchmarks does not hide as the resident
    // size would.
    const auto inUse = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return long((info.uordblks + info.hblkhd) / 1024);
    };
    const long before = inUse();
    for (int i = 0; i < 1000; ++i) {
        window.changeCells(QStringLiteral("Invert"), [i](kestrow::CellGrid& cells) {
            for (int n = 1; n <= kestrow::kCellCount; ++n) {
                cells.setColor(n,
                               (n + i) % 2 ? kestrow::CellColor::Black : kestrow::CellColor::White);
            }
        });
    }
    const long after = inUse();
    if (window.history().count() != 1000) {
        return -1;
    }
    return double(after - before) / 1024;
}

void DragOverPlainWidget(benchmark::State& state) {
    kestrow::Form1 window(Dialogs());
    ShowAndPaint(window);
    auto* grid = GridOf(window);
    auto* plain = new QWidget(grid->parentWidget());
    plain->setGeometry(grid->geometry());
    plain->setMouseTracking(true);
    plain->show();
    grid->hide();
    QApplication::processEvents();
    for (auto _ : state) {
        DragAcross(plain);
    }
}

// Runs program to its end with its output thrown away; it ends by itself after its first
// frame, told so by KESTROW_EXIT_AFTER_FIRST_FRAME.
void RunToFirstFrame(const char* program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Start-up as the user feels it: kestrow from exec to its first painted frame, against the
// least Qt Widgets program with a window, as whole processes in turn.
void StartUpProcessSideBySide(benchmark::State& state) {
    ::setenv("KESTROW_EXIT_AFTER_FIRST_FRAME", "1", 1);
    kestrow::bench::TimeInTurn(state, {{"Kestrow", [] { RunToFirstFrame(KESTROW_APP); }},
                                       {"MinimalQt", [] { RunToFirstFrame(MINIMAL_WINDOW); }}});
    ::unsetenv("KESTROW_EXIT_AFTER_FIRST_FRAME");
}

BENCHMARK(StartUpSideBySide)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintSideBySide)->Unit(benchmark::kMicrosecond);
BENCHMARK(DragOverGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(DragOverGridWithPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(DragOverGridWithPanelWhileScanning)->Unit(benchmark::kMillisecond);
BENCHMARK(StartUpPanelSideBySide)->Unit(benchmark::kMillisecond);
BENCHMARK(UndoRedoSideBySide)->Unit(benchmark::kMicrosecond);
BENCHMARK(DragOverPlainWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(StartUpProcessSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process, so that a window built after another reuses its
    // pages whichever of the two comes first in a turn: else the kernel's zeroing of fresh
    // pages for a backing store falls on one side of a ratio and not on the other, as the
    // allocator happens to return memory or keep it.
    ::mallopt(M_MMAP_THRESHOLD, 512 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return kestrow::bench::RunWithRatios(
        argc, argv,
        {
            {"startup-grid", "StartUpSideBySide:StartUp", "StartUpSideBySide:StartUpWithoutGrid",
             1.2},
            {"repaint-grid", "RepaintSideBySide:RepaintGrid", "RepaintSideBySide:FillGridArea",
             3.0},
            {"drag-path", "DragOverGrid", "DragOverPlainWidget", 2.0},
            {"drag-path-panel", "DragOverGridWithPanel", "DragOverPlainWidget", 2.0},
            {"drag-path-panel-scan", "DragOverGridWithPanelWhileScanning", "DragOverPlainWidget",
             2.0},
            {"undo-redo", "UndoRedoSideBySide:UndoRedo", "UndoRedoSideBySide:Repaint", 2.0},
            {"startup-process", "StartUpProcessSideBySide:Kestrow",
             "StartUpProcessSideBySide:MinimalQt", 1.3},
            // What the panel adds to the window built in the process: a figure, no goal.
            {"startup-panel", "StartUpPanelSideBySide:WithPanel",
             "StartUpPanelSideBySide:WithoutPanel", kestrow::bench::kNoGoal},
        },
        [] { kestrow::bench::PrintRatio("history-memory", HistoryMemoryMiB(), 4.0); });
}
