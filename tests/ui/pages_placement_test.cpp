// Where the Pages window opens on screens of every size, at the scale and in the reading
// direction that the test runs in (ctest runs it also at QT_SCALE_FACTOR 1.5 and with
// -reverse), and that its numbers read as they stand in a right-to-left layout.

#include <QListView>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <random>

#include "form1/window_scroll.h"
#include "form_fixture.h"
#include "pages/candidate_model.h"
#include "pages/pages_placement.h"
#include "pages/pages_window.h"

namespace kestrow::testing {
namespace {

// The screens of the window's own small-screen tests, in logical pixels.
constexpr QSize kScreens[] = {{1920, 1080}, {1280, 1024}, {1366, 768}, {1093, 614},
                              {1024, 768},  {853, 683},   {640, 512}};

class PagesPlacementTest : public FormTest {
  protected:
    PagesWindow* openPages() {
        // Through the handler: in a right-to-left layout the option's mark is not where
        // the fixture's click would fall.
        form->Option1_Click(0);
        std::mt19937 random(5);
        std::vector<std::uint8_t> bytes(30'000);
        for (auto& b : bytes) {
            b = std::uint8_t(random());
        }
        open(bytes);
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromUtf8("Find picture\u2026")),
                          Qt::LeftButton);
        auto* pages = form->findChild<PagesWindow*>(QStringLiteral("Pages"));
        if (pages == nullptr) {
            ADD_FAILURE() << "no Pages window";
            std::abort();
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pages));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pages->scanning(); }, 10000));
        return pages;
    }

    // The widths of the main window that show its content at ease and its designed controls.
    std::pair<int, int> mainWidths() const {
        const auto* content = form->findChild<const WindowContent*>();
        const int bar = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return {content->minimumSizeHint().width() + bar,
                content->designedArea().right() + 1 + bar};
    }
};

TEST_F(PagesPlacementTest, OnEveryScreenItFitsAndCoversNothingOfTheMainWindow) {
    PagesWindow* pages = openPages();
    const QSize least = pages->leastSize();
    const auto [atEase, designed] = mainWidths();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QSize screenSize : kScreens) {
            SCOPED_TRACE(::testing::Message() << screenSize.width() << " x " << screenSize.height()
                                              << (direction == Qt::RightToLeft ? " rtl" : ""));
            EXPECT_LE(least.width(), screenSize.width());
            EXPECT_LE(least.height(), screenSize.height());
            const QRect screen(QPoint(0, 0), screenSize);
            // Maximised, the main window leaves no room beside it: it makes room.
            const PagesPlace place = PlacePages(
                {screen, screen, atEase, designed, least, PagesWindow::kWanted, direction});
            ASSERT_TRUE(place.main.has_value());
            EXPECT_TRUE(screen.contains(place.pages));
            EXPECT_TRUE(screen.contains(*place.main));
            EXPECT_FALSE(place.pages.intersects(*place.main));
            EXPECT_GE(place.pages.width(), least.width());
            EXPECT_EQ(place.pages.height(), screen.height());
            // The main window keeps its designed controls whole wherever the screen has room
            // for them and the Pages window's least width.
            if (screen.width() - least.width() - 8 >= designed) {
                EXPECT_GE(place.main->width(), designed);
            }
            // In reading order, the Pages window comes after the main window.
            EXPECT_EQ(place.pages.left() > place.main->left(), direction == Qt::LeftToRight);

            // A restored main window with room beside it keeps its place.
            const QRect restored(screen.left() + 10, screen.top() + 20, screen.width() / 3,
                                 screen.height() / 2);
            const PagesPlace beside = PlacePages(
                {screen, restored, atEase, designed, least, PagesWindow::kWanted, direction});
            if (screen.width() - restored.right() - 8 >= least.width()) {
                EXPECT_FALSE(beside.main.has_value());
                EXPECT_TRUE(screen.contains(beside.pages));
                EXPECT_FALSE(beside.pages.intersects(restored));
                EXPECT_LE(beside.pages.width(), PagesWindow::kWanted.width());
            }
        }
    }
}

TEST_F(PagesPlacementTest, TheOpenedWindowStandsBesideTheMainWindowWhichHasItsPlaceBack) {
    const QRect screen = form->screen()->availableGeometry();
    form->setGeometry(screen);
    QApplication::processEvents();
    const QRect before = form->geometry();
    PagesWindow* pages = openPages();
    const QRect shown = pages->frameGeometry();
    EXPECT_TRUE(screen.contains(shown));
    EXPECT_FALSE(shown.intersects(form->frameGeometry()));
    EXPECT_GE(pages->width(), pages->leastSize().width());
    // Every control of the Pages window is inside it.
    for (const char* name : {"Cancel", "Scan again", "Scan progress", "Offset",
                             "Forward one page (504 bytes)", "Back one page (504 bytes)"}) {
        SCOPED_TRACE(name);
        auto* widget = pages->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(
            pages->rect().contains(QRect(widget->mapTo(pages, QPoint(0, 0)), widget->size())));
    }
    pages->close();
    QApplication::processEvents();
    // Back at its size and place; the offscreen platform puts a window that was moved a
    // frame's width off.
    EXPECT_EQ(form->size(), before.size());
    EXPECT_LE((form->pos() - before.topLeft()).manhattanLength(), 4);
}

// Text drawn in both reading directions: the same picture where it reads the same.
QImage drawn(const QString& text, Qt::LayoutDirection direction) {
    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

TEST_F(PagesPlacementTest, NumbersAndSignsReadAsTheyStandRightToLeft) {
    PagesWindow* pages = openPages();
    QStringList texts;
    for (const QPushButton* button : pages->findChildren<QPushButton*>()) {
        if (button->accessibleName().contains(QStringLiteral(" byte"))) {
            texts << button->text() << button->toolTip();
        }
    }
    EXPECT_EQ(texts.size(), 12);
    const QString candidate = CandidateModel::TextOf(1, {1234567, 0.99});
    texts << candidate.split(u'\n');
    // Without the marks, the first of them would read "504−" and the last "score 0.99  .1".
    ASSERT_NE(drawn(QString::fromUtf8("\u2212504"), Qt::LeftToRight),
              drawn(QString::fromUtf8("\u2212504"), Qt::RightToLeft));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(drawn(text, Qt::LeftToRight), drawn(text, Qt::RightToLeft));
    }
}

}  // namespace
}  // namespace kestrow::testing
