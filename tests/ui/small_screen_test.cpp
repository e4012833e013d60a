// The window on screens smaller than its content, through the real widgets: the restored size,
// the window's and the panel's scrolling, the panel's groups flowing into fewer columns, and
// the focus scrolled into view.

#include <QAbstractButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include <gmock/gmock.h>

#include "form1/window_scroll.h"
#include "form_fixture.h"
#include "panel/lcd_preview.h"
#include "panel/panel_scroll.h"

namespace kestrow {
namespace {

using testing::FormTest;

// The fixture adds what the tests need to ask of FormTest's window. A check of what is seen
// compares live geometry, so the window has to be laid out by showAt or scrollToEnd before it is
// asked.
class SmallScreenTest : public FormTest {
  protected:
    QScrollArea* windowScroll() const { return control<QScrollArea>("WindowScroll"); }
    QScrollArea* panelScroll() const { return control<QScrollArea>("PanelScroll"); }

    // Whether the user sees the whole control: nothing of it is cut off by the window's or
    // the panel's edge.
    bool seen(const char* name) const {
        // The names go through UTF-8 because some of them hold the ellipsis U+2026.
        QWidget* widget = form->findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        if (widget == nullptr) {
            return false;
        }
        // A control of the panel lies inside two scroll areas, the panel's and the window's, and
        // either can cut it off, so the walk goes on to the top and tests each viewport on the
        // way.
        for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                // mapTo takes in the current scroll position, since scrolling moves the content
                // under the viewport. A control 33 high whose top maps to 490 ends at 522, so that
                // a viewport 500 high does not contain it.
                const QRect shown(widget->mapTo(area->viewport(), QPoint()), widget->size());
                if (!area->viewport()->rect().contains(shown)) {
                    return false;
                }
            }
        }
        // The answer rests on geometry alone, so tests that hide the panel ask isVisible() of it
        // separately.
        return form->rect().contains(QRect(widget->mapTo(form.get(), QPoint()), widget->size()));
    }
    // Every designed control that takes a click, the panel's lines and the first and last
    // control of each of its groups.
    static constexpr const char* kControls[] = {"Command1",
                                                "Command2",
                                                "Command3",
                                                "Command4",
                                                "Command6",
                                                "Command7",
                                                "Command8",
                                                "Command9",
                                                "Command10",
                                                "Command11",
                                                "Text1",
                                                "Text2",
                                                "Option1(0)",
                                                "Option1(1)",
                                                "Pencil",
                                                "Text",
                                                "Invert",
                                                "Shift down",
                                                "Import picture\u2026",
                                                "Paste picture",
                                                "Undo",
                                                "Redo",
                                                "History",
                                                "Changes",
                                                "Preview"};

    // Layouts and scroll ranges settle through posted events, so they are processed here; without
    // that a test would measure the places of the size before.
    void showAt(QSize size) const {
        form->resize(size);
        QApplication::processEvents();
    }
    // The maximum is read when this is called, so the bar's range must already fit the current
    // window size, as it does after showAt.
    void scrollToEnd(QScrollBar* bar) const {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
};

// For each screen the window takes the size that restoredSize proposes, and the test then compares
// what can be seen with what the table promises.
TEST_F(SmallScreenTest, RestoredWindowHoldsTheGridAndThePanelWhereTheScreenAllows) {
    auto* content = control<WindowContent>("WindowContent");
    struct Case {
        QSize screen;
        // True where the window and the panel show all their controls without the scroll bars
        // checked below.
        bool whole;
        // Whether Label1 is whole. It is compared only where the case is not whole, since Label1
        // is not among kControls.
        bool gridWhole;
    };
    // The scaled sizes are the screen divided by the scale and rounded: 1366 / 1.25 = 1092.8 gives
    // 1093, and 1024 / 1.5 = 682.7 gives 683.
    const Case cases[] = {
        {{1920, 1080}, true, true}, {{1280, 1024}, true, true},
        {{1366, 768}, true, true},  {{1093, 614}, false, true},  // 1366 x 768 at scale 1.25
        {{1024, 768}, false, true}, {{853, 683}, false, true},   // 1280 x 1024 at scale 1.5
        {{640, 512}, false, false},                              // and at scale 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        const QSize restored = content->restoredSize(c.screen);
        // Both rectangles start at the origin, so this holds exactly when the restored size
        // exceeds the screen in neither direction.
        EXPECT_TRUE(QRect(QPoint(), c.screen).contains(QRect(QPoint(), restored)));
        showAt(restored);
        if (c.whole) {
            for (const char* name : kControls) {
                EXPECT_TRUE(seen(name)) << name;
            }
            EXPECT_FALSE(windowScroll()->horizontalScrollBar()->isVisible());
            EXPECT_FALSE(panelScroll()->verticalScrollBar()->isVisible());
        } else {
            // Too small for all of it: the window takes the whole free area, and the grid
            // is whole in it where the screen is large enough for the design.
            EXPECT_EQ(restored, c.screen);
            EXPECT_EQ(seen("Label1"), c.gridWhole);
        }
    }
}

// The restored size must not depend on whether the panel is shown at the moment, or a window sized
// while the panel is hidden would be too small once it comes back.
TEST_F(SmallScreenTest, PanelHeldBackAtStartUpKeepsTheRestoredSizeAndComesBackWhole) {
    auto* content = control<WindowContent>("WindowContent");
    const QSize screens[] = {{1920, 1080}, {1366, 768}, {1024, 768}};
    for (const QSize screen : screens) {
        SCOPED_TRACE(screen.width());
        const QSize restored = content->restoredSize(screen);
        form->setPanelShown(false);
        EXPECT_EQ(content->restoredSize(screen), restored);
        // Hidden, the panel asks no room: a window as wide as the design shows it whole.
        showAt({content->designedArea().right() + 1, restored.height()});
        // Label1 alone could be whole with a scroll bar still there, so the bar is checked too: it
        // would show that the hidden panel still claims width.
        EXPECT_FALSE(control("PanelScroll")->isVisible());
        EXPECT_FALSE(windowScroll()->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(seen("Label1"));
        form->setPanelShown(true);
        showAt(restored);
        EXPECT_TRUE(control("PanelScroll")->isVisible());
        EXPECT_TRUE(seen("Label1"));
        // A restored width below the screen's means that everything found room. At 1024 x 768 the
        // window takes the full width and still has to scroll, so the controls are not checked
        // there.
        if (restored.width() < screen.width()) {
            for (const char* name : kControls) {
                EXPECT_TRUE(seen(name)) << name;
            }
        }
    }
}

TEST_F(SmallScreenTest, AtASmallWindowThePanelsLastControlsScrollIntoViewAndTakeAClick) {
    showAt({900, 600});
    // Painting cell 1 and undoing it leaves one step to redo, so that the click on Redo at the end
    // has an effect that can be checked.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->cellRect(1).center());
    form->document().undo();
    EXPECT_FALSE(seen("Redo"));
    EXPECT_FALSE(seen("History"));
    // The window's scroll bar brings the panel in, the panel's its lowest part.
    ASSERT_TRUE(windowScroll()->horizontalScrollBar()->isVisible());
    // The order follows the nesting: the window scrolls sideways to the panel first, then the
    // panel scrolls down within it.
    scrollToEnd(windowScroll()->horizontalScrollBar());
    ASSERT_TRUE(panelScroll()->verticalScrollBar()->isVisible());
    scrollToEnd(panelScroll()->verticalScrollBar());
    EXPECT_TRUE(seen("Redo"));
    EXPECT_TRUE(seen("History"));
    QTest::mouseClick(button("Redo"), Qt::LeftButton);
    // The redone step blackens cell 1 again and moves back to the undo side, which proves that the
    // click reached the button at its scrolled place.
    EXPECT_EQ(cell(1), CellColor::Black);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Paint"));
}

// Below the design's size the controls keep their designed places and the window scrolls over
// them, rather than squeezing them together.
TEST_F(SmallScreenTest, WindowSmallerThanTheDesignScrollsAsAWholeAndKeepsThePlaces) {
    showAt({640, 512});  // 1280 x 1024 at scale 2
    EXPECT_FALSE(seen("Option1(0)"));
    EXPECT_FALSE(seen("Command4"));
    scrollToEnd(windowScroll()->verticalScrollBar());
    EXPECT_TRUE(seen("Option1(0)"));
    // geometry() is relative to the parent, so scrolling leaves it alone. With a top of 512 and a
    // height of 33 the control ends at 544, below a window 512 high, hence the scroll before it is
    // seen.
    EXPECT_EQ(control("Option1(0)")->geometry(), QRect(16, 512, 169, 33));  // as designed
    choose(SearchMode::Manual);
    EXPECT_TRUE(button("Command1")->isEnabled());
    // The window is already scrolled down, and this adds the scroll to the right, so Command4 is
    // checked in the far corner of both ranges.
    scrollToEnd(windowScroll()->horizontalScrollBar());
    EXPECT_TRUE(seen("Command4"));
}

// The test compares two pictures of each scroll bar, one cut from the window and one of the bar
// painted alone. They differ as soon as the grid has painted over the bar.
TEST_F(SmallScreenTest, TheGridPaintsNothingOverTheScrollBarsThatCoverIt) {
    showAt({640, 400});
    // What the window shows of a scroll bar, as its backing store holds it, and the bar as it
    // paints itself.
    const auto shown = [&](const QWidget* bar) {
        // The bar's rectangle is moved into the form's coordinates, because the grab below covers
        // the whole window and the copy is cut out of it.
        const QRect area(bar->mapTo(form.get(), QPoint()), bar->size());
        return form->screen()
            ->grabWindow(form->winId())
            .toImage()
            .copy(area)
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [](QWidget* bar) {
        // Both pictures are brought to the same format, so that the comparison is about the pixels
        // and not about how each grab stores them.
        return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto paint = [&](CellColor color) {
        // Changing every cell makes the grid repaint all over, the part under the bars included.
        // Cells are numbered from 1 to kCellCount.
        form->changeCells(QStringLiteral("Paint"), [color](CellGrid& cells) {
            for (int n = 1; n <= kCellCount; ++n) {
                cells.setColor(n, color);
            }
        });
        QApplication::processEvents();
    };
    for (QScrollBar* bar :
         {windowScroll()->verticalScrollBar(), windowScroll()->horizontalScrollBar()}) {
        SCOPED_TRACE(bar->orientation());
        ASSERT_TRUE(bar->isVisible());
        // The grid has to reach under the bar, or the comparisons below would pass without testing
        // anything.
        ASSERT_TRUE(QRect(grid()->mapTo(form.get(), QPoint()), grid()->size())
                        .intersects(QRect(bar->mapTo(form.get(), QPoint()), bar->size())));
        EXPECT_TRUE(shown(bar) == drawn(bar));
        // Two colours are painted in turn, so that a grid pixel over the bar shows up even where
        // the bar itself has one of them.
        paint(CellColor::Black);
        EXPECT_TRUE(shown(bar) == drawn(bar));
        paint(CellColor::White);
        EXPECT_TRUE(shown(bar) == drawn(bar));
    }
}

TEST_F(SmallScreenTest, TabBringsTheFocusIntoViewInTheWindowAndInThePanel) {
    showAt({900, 600});
    // The application has a focus widget only while its window is active, and the key clicks below
    // are sent to that widget.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    button("Command10")->setFocus();
    EXPECT_FALSE(seen("Pencil"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // alternate search is disabled
    ASSERT_EQ(QApplication::focusWidget(), control("Pencil"));
    EXPECT_TRUE(seen("Pencil"));
    // The focus widget is asked anew for each key, as each Tab moves it on. Thirteen steps lead
    // from Pencil to History, so a control added to the tab order between them changes this count.
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), control("History"));
    EXPECT_TRUE(seen("History"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // round to the designed Dec
    ASSERT_EQ(QApplication::focusWidget(), text1());
    EXPECT_TRUE(seen("Text1"));
}

TEST_F(SmallScreenTest, PanelGroupsFlowIntoOneColumnWhereTheRoomIsNarrow) {
    struct Case {
        QSize window;
        // Whether a group stands beside its neighbour, with equal tops, rather than below it, with
        // equal left edges.
        bool besides;
    };
    const Case cases[] = {{{1280, 680}, true}, {{1024, 768}, false}, {{900, 600}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        showAt(c.window);
        const QRect pencil = control("Pencil")->geometry();
        const QRect line = control("Line")->geometry();
        const QRect importer =
            form->findChild<QWidget*>(QString::fromUtf8("Import picture\u2026"))->geometry();
        const QRect exporter =
            form->findChild<QWidget*>(QString::fromUtf8("Export picture\u2026"))->geometry();
        if (c.besides) {
            EXPECT_EQ(line.top(), pencil.top());
            EXPECT_EQ(exporter.top(), importer.top());
        } else {
            EXPECT_EQ(line.left(), pencil.left());
            // Equal left edges alone would also fit overlapping groups, so Line must start below
            // the end of Pencil.
            EXPECT_GT(line.top(), pencil.bottom());
            EXPECT_EQ(exporter.left(), importer.left());
        }
        // Nothing of the panel runs off the side of its own area.
        EXPECT_FALSE(panelScroll()->horizontalScrollBar()->isVisible());
    }
}

TEST_F(SmallScreenTest, PreviewStandsItsLargeViewBelowWhereThePanelIsNarrow) {
    form->changeCells(QStringLiteral("Paint"), [](CellGrid& cells) {
        // This is the last pixel of the 84 x 48 picture, columns 0 to 83 and rows 0 to 47, so its
        // block shows that the large view is drawn to its far corner.
        cells.setColor(CellNumberAt({83, 47}), CellColor::Black);
    });
    struct Case {
        QSize window;
        int scale;
        bool below;
    };
    const Case cases[] = {{{1280, 680}, 3, false}, {{1093, 614}, 3, true}, {{1024, 768}, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        showAt(c.window);
        auto* preview = control<LcdPreview>("Preview");
        const QRect small = preview->smallView();
        const QRect large = preview->largeView();
        // At scale 3 the large view is 252 x 144, and at scale 2 it is 168 x 96.
        EXPECT_EQ(large.size(), QSize(84, 48) * c.scale);
        EXPECT_EQ(large.top() > small.bottom(), c.below);
        EXPECT_TRUE(preview->rect().contains(large));
        const QImage shot = preview->grab().toImage();
        // This is the top left point of the black pixel's block: at scale 3 it lies 249 right and
        // 141 down from the view's corner. One point up and left belongs to pixel (82, 46), which
        // stays blank, so a shift of the picture fails one of the two checks.
        const QPoint corner = large.topLeft() + QPoint(83, 47) * c.scale;
        EXPECT_EQ(shot.pixel(corner), LcdPreview::kInk);
        EXPECT_EQ(shot.pixel(corner - QPoint(1, 1)), LcdPreview::kBackground);
    }
}

}  // namespace
}  // namespace kestrow
