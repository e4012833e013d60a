/*
 * Drives the cell grid with mouse events and checks the colours its cells take. The helpers press,
 * move and release share held_, the buttons that a move reports, so a stroke has to start with
 * press for its later moves to count. A press paints the cell under it by button; a cell entered
 * afterwards is flipped instead, white to black and black or blank to white. The last test follows
 * one painted cell into the image bytes, which change when Command7 packs the cells.
 */
#include <QMouseEvent>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::FormTest;

constexpr CellColor B = CellColor::Black;
constexpr CellColor W = CellColor::White;
constexpr CellColor Blank = CellColor::Blank;

class CellEditingTest : public FormTest {
  protected:
    QPoint centreOf(int n) const { return grid()->cellRect(n).center(); }
    QPoint centreOf(int x, int y) const { return centreOf(CellNumberAt({x, y})); }

    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(grid(), b, {}, at);
        held_ |= b;
    }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        held_ &= ~b;
        QTest::mouseRelease(grid(), b, {}, at);
    }
    // A move as the window system reports it, with the buttons held at that moment.
    void move(QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, grid()->mapToGlobal(at), Qt::NoButton, held_,
                          Qt::NoModifier);
        QApplication::sendEvent(grid(), &event);
    }

    // Filled by press and emptied by release. While it is empty, move sends a plain hover, which
    // must not edit anything.
    Qt::MouseButtons held_;
};

TEST_F(CellEditingTest, PressPaintsBlackWithTheLeftButtonAndWhiteWithOthers) {
    struct Case {
        const char* name;
        CellColor before;
        Qt::MouseButton button;
        CellColor after;
    };
    const Case cases[] = {
        {"left on blank", Blank, Qt::LeftButton, B}, {"left on black", B, Qt::LeftButton, B},
        {"left on white", W, Qt::LeftButton, B},     {"right on black", B, Qt::RightButton, W},
        {"right on white", W, Qt::RightButton, W},   {"right on blank", Blank, Qt::RightButton, W},
        {"middle on black", B, Qt::MiddleButton, W},
    };
    int n = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // The starting colour is itself made by a press, left for black and right for white. A
        // cell that should start blank is left alone, as n is new for each case.
        if (c.before != Blank) {
            press(centreOf(n), c.before == B ? Qt::LeftButton : Qt::RightButton);
            release(centreOf(n), c.before == B ? Qt::LeftButton : Qt::RightButton);
        }
        ASSERT_EQ(cell(n), c.before);
        press(centreOf(n), c.button);
        release(centreOf(n), c.button);
        EXPECT_EQ(cell(n), c.after);
        // The neighbour is the cell of the next case, so the cases must run upwards for it to be
        // still blank here.
        EXPECT_EQ(cell(n + 1), Blank);
    }
}

TEST_F(CellEditingTest, DragFlipsEachCellItCrossesOnce) {
    // Row 10 of the picture: blank, white, black, blank ...
    const int y = 10;
    press(centreOf(1, y), Qt::RightButton);
    release(centreOf(1, y), Qt::RightButton);
    press(centreOf(2, y));
    release(centreOf(2, y));

    press(centreOf(0, y));
    EXPECT_EQ(cell(CellNumberAt({0, y})), B);
    move(centreOf(0, y) + QPoint(2, 1));  // within the pressed cell: nothing
    move(centreOf(1, y));
    move(centreOf(1, y) + QPoint(1, 0));
    move(centreOf(2, y));
    move(centreOf(3, y));
    release(centreOf(3, y));
    move(centreOf(4, y));  // after the release: nothing

    EXPECT_EQ(cell(CellNumberAt({0, y})), B);
    EXPECT_EQ(cell(CellNumberAt({1, y})), B);  // white flipped to black
    EXPECT_EQ(cell(CellNumberAt({2, y})), W);  // black flipped to white
    EXPECT_EQ(cell(CellNumberAt({3, y})), W);  // blank flipped to white
    EXPECT_EQ(cell(CellNumberAt({4, y})), Blank);
}

TEST_F(CellEditingTest, FastStrokeLeavesNoGapsAndComingBackFlipsAgain) {
    press(centreOf(10, 20));
    move(centreOf(30, 20));  // one report twenty cells further
    for (int x = 11; x <= 30; ++x) {
        ASSERT_EQ(cell(CellNumberAt({x, 20})), W) << x;
    }
    // The way back enters columns 29 down to 10. Column 30 is where the stroke already stands, so
    // it keeps its white.
    move(centreOf(10, 20));  // and back: each crossed again
    for (int x = 11; x <= 29; ++x) {
        ASSERT_EQ(cell(CellNumberAt({x, 20})), B) << x;
    }
    EXPECT_EQ(cell(CellNumberAt({10, 20})), W);  // the pressed cell, entered anew
    EXPECT_EQ(cell(CellNumberAt({30, 20})), W);  // left, not entered again
    release(centreOf(10, 20));

    // A diagonal stroke crosses one cell at every step of column or row.
    press(centreOf(40, 0));
    move(centreOf(45, 5));
    int flipped = 0;
    for (int n = 1; n <= kCellCount; ++n) {
        const Pixel p = PixelOfCell(n);
        if (p.x >= 40 && p.x <= 45 && p.y <= 5 && cell(n) == W) {
            ++flipped;
        }
    }
    // From (40, 0) to (45, 5) there are 5 column steps and 5 row steps, so 10 blank cells turn
    // white. Jumping corner to corner would give 5. The pressed cell is black and is not counted.
    EXPECT_EQ(flipped, 10);
    release(centreOf(45, 5));
}

TEST_F(CellEditingTest, MovesWithoutAButtonAndOutsideTheGridChangeNothing) {
    for (int x = 0; x < 84; x += 7) {
        move(centreOf(x, 30));
    }
    press(centreOf(83, 47));
    move(QPoint(grid()->width() + 40, grid()->height() + 40));
    move(QPoint(grid()->width() + 40, -30));  // past the grid's right edge, crossing no cell
    release(QPoint(grid()->width() + 40, -30));
    // The loop stops before kCellCount because the last cell, 4032 at (83, 47), is the one pressed
    // above.
    for (int n = 1; n < kCellCount; ++n) {
        ASSERT_EQ(cell(n), Blank) << n;
    }
    EXPECT_EQ(cell(4032), B);
}

TEST_F(CellEditingTest, EditsLeaveTheImageUntilUpdateGraphics) {
    choose(SearchMode::Manual);
    const std::vector<std::uint8_t> bytes(600, 0);
    open(bytes);
    press(centreOf(1));
    release(centreOf(1));
    EXPECT_EQ(form->image().byteAt(0), 0);
    click("Command7");
    // Cell 1 is bit 0 of byte 0, and the blank cells beside it pack as 0, so the byte becomes 1.
    EXPECT_EQ(form->image().byteAt(0), 1);
}

}  // namespace
}  // namespace kestrow
