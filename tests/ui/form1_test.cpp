/*
 * Checks the window as it first appears: which controls are enabled, where they stand and how they
 * stack, how the cell grid numbers and paints its cells, and what the help texts, keys and screen
 * readers get. Positions are written in the design's twips and divided by 15 to give pixels. Cells
 * are numbered from 1, down eight rows, then across the 84 columns, then on to the next band of
 * eight rows; the geometry and painting tests rest on that order. Painting tests call the form's
 * mouse handler directly, while the others work through the real widgets.
 */
#include <QAccessible>
#include <QLabel>
#include <QRadioButton>

#include <gmock/gmock.h>

#include "form1/info_texts.h"
#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::FormTest;

class StartUpTest : public FormTest {};

TEST_F(StartUpTest, WindowStartsWithNothingOpenAndTheFocusInTheDecimalField) {
    EXPECT_EQ(caption(), QStringLiteral("Kestrow 1.02 by Pemberlo  "));
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_FALSE(button("Command11")->isEnabled());
    EXPECT_FALSE(text2()->isEnabled());
    EXPECT_FALSE(button("Command5")->isVisible());
    for (const char* name : {"Command2", "Command3", "Command4", "Command6", "Command7", "Command8",
                             "Command9", "Command10"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(button(name)->isEnabled());
        EXPECT_TRUE(button(name)->isVisible());
    }
    EXPECT_FALSE(control<QRadioButton>("Option1(0)")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("Option1(1)")->isChecked());
    EXPECT_TRUE(text1()->isEnabled());
    EXPECT_TRUE(text1()->text().isEmpty());
    EXPECT_TRUE(text2()->text().isEmpty());
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // check has to wait for activation.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), text1());
    for (int n = 1; n <= kCellCount; ++n) {
        // ASSERT stops at the first wrong cell instead of reporting up to 4032 failures.
        ASSERT_EQ(cell(n), CellColor::Blank) << n;
    }
    EXPECT_TRUE(control<QLabel>("Picture1")->pixmap().isNull());
    EXPECT_FALSE(form->image().loaded());
}

TEST_F(StartUpTest, TabMovesThroughTheEnabledControlsInTheDesignsOrder) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    text1()->setFocus();
    // Open is disabled and Text2 always is: Tab passes over both.
    const char* expected[] = {"Command2", "Command3", "Command4"};
    for (const char* name : expected) {
        // The key goes to whichever control has the focus now, so each step continues from where
        // the last one landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control(name)) << name;
    }
    // Once Open and alternate search are enabled, the last control leads on into the panel.
    choose(SearchMode::Manual);
    // A cancelled dialog is enough: clicking Open leaves alternate search enabled even though no
    // file was opened.
    dialogs.answerOpen(QString());
    click("Command1");
    button("Command11")->setFocus();
    QTest::keyClick(button("Command11"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("Pencil"));
}

TEST_F(StartUpTest, ControlsStandWhereTheDesignPutsThem) {
    struct Case {
        const char* name;
        // Position and size at 15 twips a pixel. Command1's {3120, 6600, 735, 255} becomes x 208,
        // y 440, 49 wide and 17 high. Keep new values divisible by 15, or the integer division
        // drops the remainder.
        QRect twips;
        const char* text;
    };
    const Case cases[] = {
        {"Command1", {3120, 6600, 735, 255}, "Open"},
        {"Command2", {7080, 7680, 975, 375}, "go"},
        {"Command3", {8280, 6720, 1455, 375}, "<<===="},
        {"Command4", {9960, 6720, 1335, 375}, "====>>"},
        {"Command6", {8280, 7200, 1455, 375}, "Load BMP"},
        {"Command7", {8280, 7680, 1455, 375}, "Update Graphics"},
        {"Command9", {4080, 7800, 735, 255}, "About"},
        {"Command10", {4080, 7560, 735, 255}, "How?"},
        {"Command11", {3000, 7320, 975, 615}, "alternate search"},
        {"Text1", {5520, 7200, 2655, 375}, ""},
        {"Text2", {5520, 6720, 2655, 375}, ""},
        {"Label6", {720, 6600, 1935, 495}, "v4ntrel patched is valid for automatic search"},
        {"Label5", {840, 7080, 1215, 255}, "Select here first"},
        {"Label2", {4920, 6840, 2655, 255}, "Hex "},
        {"Label3", {4920, 7200, 2655, 255}, "Dec "},
        {"Label4", {5040, 7680, 3495, 255}, "Pls. enter address here and"},
        {"Option1(1)", {240, 7320, 2535, 375}, "Option1 - automatic"},
        {"Option1(0)", {240, 7680, 2535, 495}, "Option2  - manual search"},
        {"Picture1", {9960, 7200, 1335, 855}, ""},
        {"Image1", {120, 6600, 570, 480}, ""},
        {"Image3", {4080, 6840, 840, 615}, ""},
        {"Frame1", {3000, 6600, 975, 615}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control(c.name);
        const QRect pixels(c.twips.x() / 15, c.twips.y() / 15, c.twips.width() / 15,
                           c.twips.height() / 15);
        EXPECT_EQ(widget->geometry(), pixels);
        QString text;
        // The text getter depends on the widget's class. A widget of none of these classes leaves
        // the text empty, which is why such rows, Image1 for example, expect "".
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            text = b->text();
        } else if (auto* l = qobject_cast<QLabel*>(widget)) {
            text = l->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
            text = e->text();
        }
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    // Command8 is a child of the frame, so its geometry is relative to Frame1 and cannot stand in
    // the table of window positions.
    EXPECT_EQ(button("Command8")->parentWidget(), control("Frame1"));
    EXPECT_EQ(button("Command8")->geometry(), QRect(8, 16, 49, 25));
    EXPECT_EQ(button("Command6")->toolTip(), QStringLiteral("pls use 84X48 bitmap"));
    EXPECT_EQ(text1()->accessibleName(), QStringLiteral("Dec"));
    EXPECT_EQ(text2()->accessibleName(), QStringLiteral("Hex"));
    // The restored window shows the grid whole (the design's 755 pixels cut its last columns).
    EXPECT_GT(form->width(), grid()->geometry().right());
}

TEST_F(StartUpTest, FieldsAndButtonsLieAboveTheLabelsUnderThem) {
    // A label drawn above the field would hide the typed address.
    const QObjectList& children = grid()->parentWidget()->children();
    // Qt paints siblings in the order of the children list, so a higher index lies on top.
    const auto stackIndex = [&](const char* name) { return children.indexOf(control(name)); };
    EXPECT_LT(stackIndex("Label2"), stackIndex("Text2"));
    EXPECT_LT(stackIndex("Label3"), stackIndex("Text1"));
    EXPECT_LT(stackIndex("Label4"), stackIndex("Command2"));
    EXPECT_LT(stackIndex("Label4"), stackIndex("Command7"));
    EXPECT_LT(stackIndex("Frame1"), stackIndex("Command1"));
    // The point (373, 485) lies inside both Label3 (x 328 to 504, y 480 to 496) and Text1.
    // childAt() returns the topmost widget there, so this fails if the label ends up above the
    // field.
    EXPECT_EQ(form->childAt(QPoint(5520 / 15 + 5, 7200 / 15 + 5)), text1());
}

TEST_F(StartUpTest, CellsStandOnTheLatticeFromTheTemplate) {
    struct Case {
        int cell;
        QPoint twips;
    };
    // With x and y counted from 0, the number is 672 * (y / 8) + 8 * x + y % 8 + 1. Cell 3368 is x
    // 0, y 47: 672 * 5 + 0 + 7 + 1. Its twips are 360 + 135 * 0 and 135 * 47 = 6345, as a cell is
    // 135 twips, or 9 pixels, wide and high.
    const Case cases[] = {{1, {360, 0}},       {8, {360, 945}},      {9, {495, 0}},
                          {665, {11565, 0}},   {672, {11565, 945}},  {673, {360, 1080}},
                          {3368, {360, 6345}}, {4032, {11565, 6345}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // cellRect() is relative to the grid, while the table counts from the window's corner,
        // hence the shift by the grid's position.
        const QRect rect = grid()->cellRect(c.cell).translated(grid()->pos());
        EXPECT_EQ(rect, QRect(c.twips / 15, QSize(9, 9)));
        EXPECT_EQ(grid()->cellAt(grid()->cellRect(c.cell).center()), c.cell);
    }
    // 84 columns and 48 rows of 9 pixels give 756 by 432, starting at 360 / 15 = 24.
    EXPECT_EQ(grid()->geometry(), QRect(24, 0, 756, 432));
    // 0 means no cell, since numbering starts at 1. Half a pixel outside matters because
    // converting -0.5 / 9 to int gives column 0, a real column.
    EXPECT_EQ(grid()->cellAt(QPointF(-0.5, 3)), 0);
    EXPECT_EQ(grid()->cellAt(QPointF(3, -0.5)), 0);
    // The columns cover x from 0 up to but not including 756, so this is the first position past
    // the right edge.
    EXPECT_EQ(grid()->cellAt(QPointF(756, 3)), 0);
}

TEST_F(StartUpTest, CellsShowTheirColours) {
    // The second argument is the mouse button: 1 paints black, 2 paints white. Cell 3 stays Blank
    // and must show the palette's base colour.
    form->Label1_MouseDown(1, 1);
    form->Label1_MouseDown(2, 2);
    const QImage shot = grid()->grab().toImage();
    const auto centre = [&](int n) { return shot.pixelColor(grid()->cellRect(n).center()); };
    EXPECT_EQ(centre(1), QColor(Qt::black));
    EXPECT_EQ(centre(2), QColor(Qt::white));
    EXPECT_EQ(centre(3), grid()->palette().color(QPalette::Base));
}

TEST_F(StartUpTest, EveryWayOfPaintingShowsTheSameCells) {
    // A step of 3 alternates odd and even numbers: 1 turns white, 4 black, 7 white, 10 black. The
    // cells between stay Blank, so all three colours are on the grid.
    for (int n = 1; n <= kCellCount; n += 3) {
        form->Label1_MouseDown(n, n % 2 == 0 ? 1 : 2);
    }
    const QRgb frame = grid()->palette().color(QPalette::WindowText).rgb();
    // Indexed by the value of CellColor, so the order has to be Blank, White, Black. Changing the
    // enum means changing this list.
    const QRgb colours[] = {grid()->palette().color(QPalette::Base).rgb(), qRgb(255, 255, 255),
                            qRgb(0, 0, 0)};
    // Straight into 32-bit pictures, whole and cut off at the left and right, and through the
    // strip into a picture of another format.
    struct Case {
        const char* name;
        QImage::Format format;
        int left;  // where the grid's left edge lands in the picture
        int width;
    };
    const Case cases[] = {
        {"RGB32", QImage::Format_RGB32, 0, 756},
        {"ARGB32 premultiplied, cut", QImage::Format_ARGB32_Premultiplied, -50, 600},
        {"RGB888", QImage::Format_RGB888, 0, 756}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage shot(c.width, 432, c.format);
        // Red is a marker: a pixel that the painting misses stays red instead of passing by chance
        // on leftover memory.
        shot.fill(Qt::red);
        grid()->render(&shot, QPoint(c.left, 0));
        for (int y = 0; y < 432; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Turns a picture column into a grid column. With left at -50, picture column 0
                // shows grid column 50, and a width of 600 ends at 649, so both sides are cut.
                const int gx = x - c.left;
                // The outermost pixel of each 9 by 9 cell is frame, leaving 7 by 7 pixels in the
                // cell's colour.
                const bool onFrame = gx % 9 == 0 || gx % 9 == 8 || y % 9 == 0 || y % 9 == 8;
                const QRgb expected =
                    onFrame ? frame : colours[int(cell(CellNumberAt({gx / 9, y / 9})))];
                // Forcing the alpha byte on both sides leaves only the colours to compare across
                // the formats.
                ASSERT_EQ(shot.pixel(x, y) | 0xFF000000u, expected | 0xFF000000u) << x << ", " << y;
            }
        }
    }
}

TEST_F(StartUpTest, HelpAndAboutShowTheirTexts) {
    click("Command10");
    click("Command9");
    // ASSERT, because the messages are indexed below. Help was clicked first, so it is message 0
    // and About is message 1.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    const QString help = QStringLiteral(
        "Its Very Easy\r\nYou just open an fls file patched by V4ntrel\r\nthen use the automatic "
        "option\r\n..if your file is not patched with Vantrel..\r\nYou can use the manual "
        "search..by entering the address in dec. format\r\nand dali d b?...enjoy \r\n\r\ndont "
        "use this for destructing or else...\r\ngrwwww..!!\r\n");
    EXPECT_EQ(dialogs.messages[0].text, help);
    const QStringList about = dialogs.messages[1].text.split(QStringLiteral("\r\n"));
    // The line count is asserted before lines up to index 8 are read.
    ASSERT_EQ(about.size(), 9);
    EXPECT_EQ(about[3], QStringLiteral(" "));
    EXPECT_TRUE(about[6].startsWith(u' '));
    EXPECT_FALSE(about[8].isEmpty());
    EXPECT_TRUE(about[0].contains(QStringLiteral("Kestrow 1.02")));
    EXPECT_TRUE(about[0].contains(QStringLiteral("Pemberlo")));
    EXPECT_TRUE(about[2].contains(QStringLiteral("example.org")));
    EXPECT_TRUE(about[2].contains(QStringLiteral("555-01")));
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.title, QStringLiteral("Pinoy di ba?"));
        EXPECT_EQ(m.style, 64);
    }
    EXPECT_EQ(caption(), QStringLiteral("Kestrow 1.02 by Pemberlo  "));
}

// In a Qt dialog, Enter can press a default button and Escape closes the window. Help and About
// would each record a message if pressed, so an empty list and a visible window show that neither
// happens here.
TEST_F(StartUpTest, EnterAndEscapePressNoButton) {
    for (const char* name : {"Command9", "Command10", "Command2"}) {
        SCOPED_TRACE(name);
        button(name)->setFocus();
        QTest::keyClick(button(name), Qt::Key_Return);
        QTest::keyClick(button(name), Qt::Key_Enter);
        QTest::keyClick(button(name), Qt::Key_Escape);
    }
    text1()->setFocus();
    QTest::keyClick(text1(), Qt::Key_Return);
    QTest::keyClick(text1(), Qt::Key_Escape);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(StartUpTest, ScreenReadersSeeAMainWindowNamedByItsCaption) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), caption());
}

}  // namespace
}  // namespace kestrow
