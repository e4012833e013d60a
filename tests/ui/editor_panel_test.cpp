// The editing panel through the real widgets: the history of the cells' changes, the tools,
// the operations, the preview and the Pointer and Changes lines.

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QUndoView>

#include <gmock/gmock.h>

#include "form_fixture.h"
#include "panel/editor_panel.h"
#include "panel/lcd_preview.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FormTest;
using testing::ReadFile;

// Works the panel with mouse and key events sent to its widgets, then checks the cells, the undo
// stack and the text lines that result.
class EditorPanelTest : public FormTest {
  protected:
    // As large as the maximised window on a 1280 x 720 screen, so that the panel can be
    // clicked.
    void SetUp() override {
        FormTest::SetUp();
        form->resize(1280, 680);
    }

    QPoint centreOf(int x, int y) const { return grid()->cellRect(CellNumberAt({x, y})).center(); }

    // A press on (x0, y0), moves to each of the pixels given, and the release on the last.
    void drag(std::vector<Pixel> path, Qt::MouseButton button = Qt::LeftButton) {
        // The path must hold at least one pixel. The first is both pressed and moved to, which is
        // harmless because a move within the pressed cell changes nothing.
        QTest::mousePress(grid(), button, {}, centreOf(path[0].x, path[0].y));
        for (const Pixel p : path) {
            const QPoint at = centreOf(p.x, p.y);
            QMouseEvent event(QEvent::MouseMove, at, grid()->mapToGlobal(at), Qt::NoButton, button,
                              Qt::NoModifier);
            QApplication::sendEvent(grid(), &event);
        }
        QTest::mouseRelease(grid(), button, {}, centreOf(path.back().x, path.back().y));
    }

    // On its round indicator: the option takes clicks on the indicator and its text only.
    void chooseTool(const char* name) {
        auto* option = control<QRadioButton>(name);
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }
    // A real click at the button's centre, so a disabled button ignores it.
    void panelClick(const char* name) {
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    }

    const QUndoStack& history() const { return form->history(); }
    QString changes() const {
        QApplication::processEvents();  // the line follows once the waiting events are handled
        return control<QLabel>("Changes")->text();
    }
    QString pointer() const { return control<QLabel>("Pointer")->text(); }
    // False for blank as well as for white; compare the cell itself where the two must be told
    // apart.
    bool black(int x, int y) const { return cell(CellNumberAt({x, y})) == CellColor::Black; }

    // Manual mode is chosen before opening, so that no search fills in an address. The default of
    // 3000 bytes holds the pages at 0, 504 and 1008 that the tests use. The bytes are returned so
    // that later states can be compared with them.
    std::vector<std::uint8_t> openManual(std::size_t size = 3000) {
        choose(SearchMode::Manual);
        const auto bytes = CountingBytes(size);
        open(bytes);
        return bytes;
    }
};

TEST_F(EditorPanelTest, OneStrokeIsOneStepThatUndoAndRedoTakeBackAndBringAgain) {
    drag({{1, 1}, {2, 1}, {3, 1}, {3, 2}});
    const CellGrid drawn = form->cells();
    EXPECT_TRUE(black(1, 1));
    // Four pixels were visited, yet the stack holds one step: the stroke is recorded as a whole,
    // not cell by cell.
    EXPECT_EQ(history().count(), 1);
    EXPECT_EQ(history().undoText(), QStringLiteral("Paint"));
    EXPECT_TRUE(button("Undo")->isEnabled());
    EXPECT_FALSE(button("Redo")->isEnabled());
    EXPECT_EQ(button("Undo")->toolTip(), QStringLiteral("Undo Paint"));

    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    for (int n = 1; n <= kCellCount; ++n) {
        ASSERT_EQ(cell(n), CellColor::Blank) << n;  // Blank again, not white
    }
    EXPECT_EQ(button("Redo")->toolTip(), QStringLiteral("Redo Paint"));
    QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(form->cells(), drawn);
    panelClick("Undo");
    panelClick("Redo");
    EXPECT_EQ(form->cells(), drawn);
}

TEST_F(EditorPanelTest, UndoLooksAsAPlainButtonInEachStateItComesBackTo) {
    auto* undo = button("Undo");
    // A plain twin with the same text, parent and geometry, to be compared with Undo pixel by
    // pixel. It may lie on top of Undo, since grab() renders one widget at a time.
    QPushButton plain(undo->text(), undo->parentWidget());
    // An auto-default button may be drawn with a different frame, which would make the two images
    // differ.
    plain.setAutoDefault(false);
    plain.setGeometry(undo->geometry());
    plain.show();
    const auto looksPlain = [&] {
        // The twin follows the enabled state first, because a greyed caption would never match an
        // active one.
        plain.setEnabled(undo->isEnabled());
        return undo->grab().toImage() == plain.grab().toImage();
    };
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(looksPlain());
    drag({{1, 1}, {2, 1}});
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(looksPlain());
    // Off and on again: each look is the picture kept from its first paint.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(looksPlain());
        QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_TRUE(looksPlain());
    }
}

TEST_F(EditorPanelTest, PagingThenUndoBringsBackTheDrawingAndTheFields) {
    openManual();
    text1()->setText(QStringLiteral("504"));
    click("Command2");
    drag({{10, 10}, {11, 10}});
    const CellGrid drawing = form->cells();
    click("Command4");  // an accidental page forward
    // One page is 504 bytes, so paging forward from 504 gives 1008.
    EXPECT_EQ(text1()->text(), QStringLiteral("1008"));
    EXPECT_EQ(history().undoText(), QStringLiteral("Show page 1008"));
    form->document().undo();
    EXPECT_EQ(form->cells(), drawing);
    EXPECT_EQ(text1()->text(), QStringLiteral("504"));
    // The address was typed into text1 alone, so the other field was empty before paging, and undo
    // has to put that back too.
    EXPECT_EQ(text2()->text(), QString());
    // The drawing that came back was never packed, so it must count as unsaved work again.
    EXPECT_TRUE(form->cellsChanged());
    form->document().redo();
    EXPECT_EQ(text1()->text(), QStringLiteral("1008"));
    // 3F0 is 1008 in hexadecimal: 3 * 256 + 240.
    EXPECT_EQ(text2()->text(), QStringLiteral("3F0"));
}

TEST_F(EditorPanelTest, UpdateGraphicsThenUndoPutsBackTheImageBytes) {
    const auto bytes = openManual();
    click("Command2");
    panelClick("Invert");
    click("Command7");
    EXPECT_EQ(history().undoText(), QStringLiteral("Pack page at "));  // Dec is empty: page 0
    // Invert flips all 4032 cells, 8 to a byte, so each of the page's 504 bytes differs from the
    // file.
    EXPECT_EQ(form->image().unsavedBytes().size(), 504u);
    form->document().undo();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), form->image().bytes().begin()));
    EXPECT_FALSE(form->image().hasUnsavedBytes());
    // Undoing the pack leaves the inverted cells on the grid, and they are once more not in the
    // image.
    EXPECT_TRUE(form->cellsChanged());
    form->document().redo();
    // The cast is needed because ~ works on int: for a byte of 0 it gives -1, where the image
    // holds 255.
    EXPECT_EQ(form->image().byteAt(0), std::uint8_t(~bytes[0]));
    EXPECT_EQ(ReadFile(form->image().path()), bytes);  // the history never writes to disk
}

TEST_F(EditorPanelTest, StepThatChangesNothingIsNotRecorded) {
    openManual();
    click("Command2");
    click("Command2");
    EXPECT_EQ(history().count(), 1);
    panelClick("Clear");
    panelClick("Clear");
    EXPECT_EQ(history().count(), 2);
    click("Command7");
    click("Command7");
    // Six clicks give three steps, as the second click of each pair finds its result already in
    // place.
    EXPECT_EQ(history().count(), 3);
    // A new image: the steps of the old one are gone.
    dialogs.answerSaveChanges(Dialogs::SaveChoice::Discard);
    // The pack above left unsaved bytes, so opening asks first; the Discard answer has to be set
    // by then.
    open(CountingBytes(1000), "other.fls");
    EXPECT_EQ(history().count(), 0);
}

TEST_F(EditorPanelTest, ShapesShowLiveCommitOnReleaseAndEscCancels) {
    chooseTool("Line");
    drag({{0, 0}, {3, 0}, {6, 2}});
    EXPECT_TRUE(black(0, 0) && black(3, 1) && black(6, 2));
    // The first move draws the line to (3, 0) and makes that pixel black. The second draws it anew
    // to (6, 2), passing through (3, 1), so the earlier line must have been taken off again.
    EXPECT_FALSE(black(3, 0));  // the line of the drag's end, not of the path
    EXPECT_EQ(history().undoText(), QStringLiteral("Line"));

    chooseTool("Filled rectangle");
    drag({{20, 20}, {22, 21}}, Qt::LeftButton);
    EXPECT_TRUE(black(21, 21));
    drag({{20, 20}, {21, 20}}, Qt::RightButton);
    EXPECT_EQ(cell(CellNumberAt({21, 20})), CellColor::White);

    chooseTool("Rectangle");
    const CellGrid before = form->cells();
    // Sent by hand rather than through drag(), which would release the button and commit the shape
    // before Esc.
    QTest::mousePress(grid(), Qt::LeftButton, {}, centreOf(40, 10));
    QMouseEvent moved(QEvent::MouseMove, centreOf(45, 15), grid()->mapToGlobal(centreOf(45, 15)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &moved);
    EXPECT_TRUE(black(45, 15));  // shown during the drag
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // The button still comes up after Esc. This release must not commit the cancelled rectangle,
    // so the last step stays the filled one.
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, centreOf(45, 15));
    EXPECT_EQ(form->cells(), before);
    EXPECT_EQ(history().undoText(), QStringLiteral("Filled rectangle"));
}

TEST_F(EditorPanelTest, FillAndTextActOnThePress) {
    chooseTool("Fill");
    QTest::mouseClick(grid(), Qt::LeftButton, {}, centreOf(50, 30));
    for (int n = 1; n <= kCellCount; ++n) {
        ASSERT_EQ(cell(n), CellColor::Black);  // Blank counts as white: one region
    }
    chooseTool("Text");
    // The text is asked for during the press, so its answer is set before the click.
    dialogs.answerText({QStringLiteral("I"), QStringLiteral("DejaVu Sans"), 12});
    QTest::mouseClick(grid(), Qt::RightButton, {}, centreOf(0, 0));  // white on the black
    EXPECT_EQ(history().undoText(), QStringLiteral("Text"));
    int white = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
            white += cell(CellNumberAt({x, y})) == CellColor::White ? 1 : 0;
        }
    }
    // The count covers the 8 by 14 pixels at the press. It is a lower bound because the exact
    // pixels depend on the font in use.
    EXPECT_GE(white, 8);  // an upright stroke, whatever the face
    EXPECT_EQ(cell(CellNumberAt({40, 20})), CellColor::Black);
    const CellGrid stamped = form->cells();
    dialogs.answerText({});  // cancelled: nothing changes
    QTest::mouseClick(grid(), Qt::LeftButton, {}, centreOf(30, 0));
    EXPECT_EQ(form->cells(), stamped);
    // The two steps are Fill and Text; the cancelled text adds none.
    EXPECT_EQ(history().count(), 2);
}

TEST_F(EditorPanelTest, PreviewShowsEveryCellAtBothSizes) {
    drag({{0, 0}, {83, 47}});
    auto* preview = control<LcdPreview>("Preview");
    const QImage shot = preview->grab().toImage();
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const QRgb expected = black(x, y) ? LcdPreview::kInk : LcdPreview::kBackground;
            ASSERT_EQ(shot.pixel(preview->smallView().topLeft() + QPoint(x, y)), expected);
            // The large view draws a cell as a 3 by 3 block. The sample is the block's last column
            // and middle row, so a view shifted or scaled wrongly would read a neighbour: cell
            // (83, 47) is read at (251, 142).
            ASSERT_EQ(shot.pixel(preview->largeView().topLeft() + QPoint(3 * x + 2, 3 * y + 1)),
                      expected);
        }
    }
}

TEST_F(EditorPanelTest, PointerTellsThePixelTheByteAndItsOffset) {
    // Cells are numbered from 1 down each 8-pixel column of a band, then along the band. For cell
    // 3368, 3367 / 8 is byte 420, remainder bit 7; 420 is 5 * 84, so the pixel is x 0, y 5 * 8 + 7
    // = 47. With a page the offset is page plus byte, as in 123456 + 83 = 123539; without one it
    // is left out.
    const struct {
        int cell;
        std::optional<std::int64_t> page;
        const char* text;
    } cases[] = {
        {1, std::nullopt, "x 0, y 0 \u00b7 byte 0, bit 0"},
        {665, 123456, "x 83, y 0 \u00b7 byte 83, bit 0 \u00b7 offset 123539"},
        {3368, std::nullopt, "x 0, y 47 \u00b7 byte 420, bit 7"},
        {4032, 0, "x 83, y 47 \u00b7 byte 503, bit 7 \u00b7 offset 503"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorPanel::PointerText(c.cell, c.page), QString::fromUtf8(c.text));
    }
    openManual();
    text1()->setText(QStringLiteral("1000"));
    const QPoint at = centreOf(12, 30);
    QMouseEvent move(QEvent::MouseMove, at, grid()->mapToGlobal(at), Qt::NoButton, {}, {});
    QApplication::sendEvent(grid(), &move);
    QApplication::processEvents();
    // Row 30 is in band 3, so the byte is 3 * 84 + 12 = 264 and the bit 30 - 24 = 6. The offset
    // adds the 1000 in the field, although no page was shown from there.
    EXPECT_EQ(pointer(), QString::fromUtf8("x 12, y 30 \u00b7 byte 264, bit 6 \u00b7 offset 1264"));
    text1()->setText(QStringLiteral("2900"));  // the page would run past the end
    QApplication::sendEvent(grid(), &move);
    QApplication::processEvents();
    // A page at 2900 would end at 3404, beyond the 3000 bytes of the image, so the offset is
    // dropped while pixel, byte and bit stay.
    EXPECT_EQ(pointer(), QString::fromUtf8("x 12, y 30 \u00b7 byte 264, bit 6"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid(), &leave);
    QApplication::processEvents();
    // Once the mouse has left the grid there is no cell to describe, and the old text must not
    // linger.
    EXPECT_TRUE(pointer().isEmpty());
}

TEST_F(EditorPanelTest, ChangesLineFollowsEditsPackSaveAndUndo) {
    openManual();
    text1()->setText(QStringLiteral("504"));
    click("Command2");
    EXPECT_EQ(changes(), QStringLiteral("Cells: as in the image\nImage: unchanged"));
    panelClick("Invert");
    EXPECT_EQ(changes(), QStringLiteral("Cells: changed since shown or packed\nImage: unchanged"));
    click("Command7");
    EXPECT_EQ(changes(), QStringLiteral("Cells: as in the image\nImage: 504 bytes differ from "
                                        "the file on disk, all inside the page at 504"));
    // The field now names another page than the one packed. Undo must still restore the bytes at
    // 504, so it cannot go by the field.
    text1()->setText(QStringLiteral("0"));
    form->document().undo();  // the pack taken back
    EXPECT_EQ(changes(), QStringLiteral("Cells: changed since shown or packed\nImage: unchanged"));
    form->document().redo();
    dialogs.answerSave(QString::fromStdString(form->image().path()));
    click("Command8");
    // Saving to the image's own path makes the file equal to the image, so the 504 bytes no longer
    // count as different.
    EXPECT_EQ(changes(), QStringLiteral("Cells: as in the image\nImage: unchanged"));
}

TEST_F(EditorPanelTest, PanelStandsBesideTheDesignedAreaAndNamesItsControls) {
    auto* panel = control<EditorPanel>("EditorPanel");
    const QRect area(panel->mapTo(form.get(), QPoint()), panel->size());
    EXPECT_EQ(area.topLeft(), QPoint(793, 0));
    // QRect::right() is the last column inside, so 1279 fits a width of 1280. Likewise the limit
    // for the bottom, 719 - 40 = 679, is the last row of the 680 high window.
    EXPECT_LE(area.right(), 1279);
    EXPECT_LE(area.bottom(), 719 - 40);
    for (QWidget* w : grid()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The panel, or a widget that holds it, is passed over because it would always overlap its
        // own area. Hidden widgets take no visible room.
        if (!w->isAncestorOf(panel) && w->isVisible()) {
            EXPECT_FALSE(w->geometry().intersects(area)) << w->objectName().toStdString();
        }
    }
    for (const char* name : {"Preview", "Pointer", "Pencil", "Line", "Text", "Invert", "Shift down",
                             "Undo", "Redo", "History", "Changes"}) {
        EXPECT_EQ(control(name)->accessibleName(), QString::fromLatin1(name));
    }
    EXPECT_TRUE(control<QRadioButton>("Pencil")->isChecked());
}

}  // namespace
}  // namespace kestrow
