// The window by keyboard alone, through the real widgets: Tab from the designed controls into
// the panel and back, the tool letters, the picture's import and export keys, and the grid's
// "Picture" menu of operations.

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QUndoView>

#include <gmock/gmock.h>

#include "form_fixture.h"
#include "panel/operation_table.h"
#include "panel/panel_keys.h"

namespace kestrow {
namespace {

using testing::FormTest;

// Adds helpers that work on whatever has the focus, so that a test reads as a sequence of key
// presses. They need an active window, which SetUp() waits for.
class KeyboardTest : public FormTest {
  protected:
    // The base class creates and shows the form, so it has to run first. Without activation
    // focus() would be null, and press() would have no widget to send its key to.
    void SetUp() override {
        FormTest::SetUp();
        form->resize(1280, 680);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // By its caption, which may hold more than Latin-1.
    QWidget* panelControl(const char* name) const {
        auto* widget = form->findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const {
        QTest::keyClick(focus(), key, modifiers);
    }
    bool chosen(const char* tool) const { return control<QRadioButton>(tool)->isChecked(); }
    // x is the column and y the row of a cell, both from 0; the result is in the grid's own
    // pixels, as the mouse calls need it.
    QPoint centreOf(int x, int y) const { return grid()->cellRect(CellNumberAt({x, y})).center(); }

    // Can be null, and the tests that expect no menu accept that. Where the menu is needed, look
    // it up after opening it.
    QMenu* pictureMenu() const { return form->findChild<QMenu*>(QStringLiteral("PictureMenu")); }
    // The menu's lines as it shows them: each operation and its keys.
    QStringList menuLines() const {
        QStringList lines;
        for (const QAction* action : pictureMenu()->actions()) {
            lines << action->text() + u'\t' + action->shortcut().toString();
        }
        return lines;
    }
};

TEST_F(KeyboardTest, TabGoesFromTheLastDesignedControlThroughThePanelAndRoundToTheFirst) {
    choose(SearchMode::Manual);
    dialogs.answerOpen(QString());
    click("Command1");  // Open and alternate search enabled, nothing opened
    // Painting one cell records a step. Without it Undo would be disabled like Redo, and Tab would
    // pass over it.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, centreOf(1, 1));  // Undo enabled
    button("Command11")->setFocus();
    // The tools are one stop, at the chosen one; Redo has nothing to redo.
    const char* chain[] = {"Pencil",
                           "Invert",
                           "Clear",
                           "Flip horizontally",
                           "Flip vertically",
                           "Shift left",
                           "Shift right",
                           "Shift up",
                           "Shift down",
                           "Import picture\u2026",
                           "Export picture\u2026",
                           "Copy picture",
                           "Paste picture",
                           "Undo",
                           "History",
                           "Command1"};
    for (const char* name : chain) {
        SCOPED_TRACE(name);
        press(Qt::Key_Tab);
        // ASSERT, since every later press starts from this focus and would report the same mistake
        // again.
        ASSERT_EQ(focus(), panelControl(name));
    }
    // Shift+Tab the same way back.
    for (int i = int(std::size(chain)) - 2; i >= 0; --i) {
        SCOPED_TRACE(chain[i]);
        press(Qt::Key_Backtab);
        ASSERT_EQ(focus(), panelControl(chain[i]));
    }
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), button("Command11"));
}

TEST_F(KeyboardTest, ArrowKeysMoveInsideTheToolsAndTabLeavesFromTheChosenOne) {
    control("Pencil")->setFocus();
    // An arrow moves the focus and the choice together: the newly focused tool is chosen at once,
    // with no extra key.
    press(Qt::Key_Right);
    EXPECT_TRUE(chosen("Line"));
    EXPECT_EQ(focus(), control("Line"));
    press(Qt::Key_Down);  // the row below, under Line
    EXPECT_TRUE(chosen("Fill"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), control("Invert"));
    // Coming back from Invert lands on Fill, not on Pencil, the first tool: the group is entered
    // at its chosen tool.
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), control("Fill"));
}

TEST_F(KeyboardTest, EachToolsLetterChoosesItAndTypesNothingIntoDec) {
    button("Command2")->setFocus();  // a designed button: the letters are free there
    for (const ToolKey& key : ToolKeys()) {
        SCOPED_TRACE(key.tool);
        // The modifiers are passed along because they tell tools apart: the filled rectangle is
        // Shift+R, while R alone chooses the rectangle.
        QTest::keyClick(focus(), key.keys.key(), key.keys.keyboardModifiers());
        EXPECT_TRUE(chosen(key.tool));
        // The tooltip has to name the same keys as the table, so a changed key cannot leave an old
        // hint behind.
        EXPECT_THAT(control(key.tool)->toolTip().toStdString(),
                    ::testing::EndsWith(" (" + KeysText(key.keys).toStdString() + ")"));
    }
    EXPECT_EQ(control("Filled rectangle")->toolTip(), QStringLiteral("Filled rectangle (Shift+R)"));
    control("Pencil")->setFocus();
    press(Qt::Key_F);
    EXPECT_TRUE(chosen("Fill"));  // also from inside the panel
    control("History")->setFocus();
    press(Qt::Key_L);
    EXPECT_TRUE(chosen("Line"));  // the list has no use for letters

    text1()->setFocus();
    press(Qt::Key_P);
    EXPECT_TRUE(chosen("Line"));  // Dec keeps its keys: its designed filter answers
    // The field refuses the letter with one message and stays empty, and the tool chosen by the
    // last L is still Line.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("letter not valid"));
    EXPECT_TRUE(text1()->text().isEmpty());
}

TEST_F(KeyboardTest, LettersDoNothingWhileAShapeIsDragged) {
    control("Pencil")->setFocus();
    press(Qt::Key_R);
    QTest::mousePress(grid(), Qt::LeftButton, {}, centreOf(10, 10));
    // Built by hand to look like a drag: a move has no button of its own, so the first is
    // NoButton, while the second says that the left button is held.
    QMouseEvent moved(QEvent::MouseMove, centreOf(20, 20), grid()->mapToGlobal(centreOf(20, 20)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &moved);
    // Pressed between mouse press and release. If the letter took effect, the drag would finish
    // with another tool than it began with.
    press(Qt::Key_E);
    EXPECT_TRUE(chosen("Rectangle"));
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, centreOf(20, 20));
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Rectangle"));
    // The drag spans (10, 10) to (20, 20), so (20, 15) lies on the right side of the outline. Its
    // number is 672 * 1 + 8 * 20 + 7 + 1 = 840.
    EXPECT_EQ(cell(CellNumberAt({20, 15})), CellColor::Black);
    // The release has to end the change that the press began, even with a key in between.
    EXPECT_FALSE(form->document().changing());
}

TEST_F(KeyboardTest, ControlIAndControlEOpenTheImportAndTheExport) {
    button("Command2")->setFocus();
    // Queued before the key, because the dialog has already run when press() returns.
    dialogs.answerOpen(QString());  // cancelled
    press(Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(dialogs.openFilters.size(), 1);
    EXPECT_TRUE(dialogs.openFilters[0].startsWith(QStringLiteral("Pictures|")));
    dialogs.answerSave(QString());
    press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(dialogs.saveProposals.size(), 1);
    EXPECT_EQ(dialogs.saveProposals[0], QStringLiteral("picture.png"));
    EXPECT_EQ(panelControl("Import picture\u2026")->toolTip(),
              QString::fromUtf8("Import picture\u2026 (Ctrl+I)"));
    EXPECT_EQ(panelControl("Export picture\u2026")->toolTip(),
              QString::fromUtf8("Export picture\u2026 (Ctrl+E)"));
}

TEST_F(KeyboardTest, PictureMenuListsEveryOperationWithItsKeysAndRunsOne) {
    button("Command2")->setFocus();
    press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = pictureMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->title(), QStringLiteral("Picture"));
    // The focus is on a button outside the grid, yet the menu opens over the grid. Its global
    // position is mapped into the grid to check that.
    EXPECT_TRUE(grid()->rect().contains(grid()->mapFromGlobal(menu->pos())));
    EXPECT_THAT(menuLines(), ::testing::ElementsAre(
                                 "Invert\tCtrl+Shift+I", "Clear\tCtrl+Shift+Del",
                                 "Flip horizontally\tCtrl+Shift+H", "Flip vertically\tCtrl+Shift+V",
                                 "Shift left\tCtrl+Shift+Left", "Shift right\tCtrl+Shift+Right",
                                 "Shift up\tCtrl+Shift+Up", "Shift down\tCtrl+Shift+Down"));
    // Buttons and menu describe the same operations, so each button's tooltip is compared with the
    // table's caption and keys.
    for (const PictureOperation& operation : PictureOperations()) {
        EXPECT_EQ(control(operation.name)->toolTip(),
                  WithKeys(operation.caption(), operation.keys));
    }
    // Down to the first entry, Enter: the operation is one step, as its button's is.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Invert"));
    EXPECT_EQ(cell(1), CellColor::Black);  // Blank counts as white

    control("History")->setFocus();
    press(Qt::Key_Menu);
    // The same pointer is used for the second opening, so the form has to keep one menu object and
    // not build a new one each time.
    EXPECT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    // Escape closes the menu without running anything, so the Invert from before is still the only
    // step.
    EXPECT_EQ(form->history().count(), 1);
}

TEST_F(KeyboardTest, OperationsRunByTheirKeysAndTheMenuKeysLeaveDecItsOwnMenu) {
    control("Invert")->setFocus();
    // The focus is on a button of the panel here: the operation's keys work without a click or an
    // open menu.
    press(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Shift right"));
    press(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Invert"));
    EXPECT_EQ(form->history().count(), 2);

    // A right click keeps painting white and opens no menu.
    QTest::mouseClick(grid(), Qt::RightButton, {}, centreOf(5, 5));
    EXPECT_EQ(cell(CellNumberAt({5, 5})), CellColor::White);
    EXPECT_TRUE(pictureMenu() == nullptr || !pictureMenu()->isVisible());

    text1()->setFocus();
    press(Qt::Key_Menu);
    press(Qt::Key_F10, Qt::ShiftModifier);
    // The same keys ran Invert a moment ago; with the focus in Dec they must not, so the count
    // below stays at 3.
    press(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(pictureMenu() == nullptr || !pictureMenu()->isVisible());
    EXPECT_EQ(form->history().count(), 3);  // only the right click's step
}

}  // namespace
}  // namespace kestrow
