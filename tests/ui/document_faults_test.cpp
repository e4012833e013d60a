// What the window does now that one document holds its state: one change at a time, each
// step putting back what it changed, the questions that keep work, and the guard of slots.

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QUrl>

#include <gmock/gmock.h>

#include <stdexcept>

#include "connect_guarded.h"
#include "firmware.h"
#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::Firmware;
using testing::FormTest;
using testing::ReadFile;
using SaveChoice = Dialogs::SaveChoice;

// Strokes are sent as separate press, moveTo and release calls, so that a test can do something
// else while the button is still down.
class DocumentFaultsTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // The panel starts at x 793, so the window has to be wide enough for real clicks to reach
        // its tools and the History list.
        form->resize(1280, 680);
    }

    QPoint centreOf(int cell) const { return grid()->cellRect(cell).center(); }
    void press(int cell, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(grid(), b, {}, centreOf(cell));
    }
    // The button is the one held during the move, not one newly pressed. Pass the same one as to
    // press, or the move reports a different drag.
    void moveTo(int cell, Qt::MouseButton b = Qt::LeftButton) {
        const QPoint at = centreOf(cell);
        QMouseEvent event(QEvent::MouseMove, at, grid()->mapToGlobal(at), Qt::NoButton, b,
                          Qt::NoModifier);
        QApplication::sendEvent(grid(), &event);
    }
    void release(int cell, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(grid(), b, {}, centreOf(cell));
    }

    // Undone steps are listed too, since count() covers the whole stack and not just the part
    // below index().
    QStringList steps() const {
        QStringList names;
        for (int i = 0; i < form->history().count(); ++i) {
            names << form->history().text(i);
        }
        return names;
    }
    QListView* historyList() const { return control<QListView>("History"); }
    // Row 0 is the state before the first step, so step i of the stack stands in row i + 1.
    QString historyRow(int row) const {
        return historyList()->model()->index(row, 0).data().toString();
    }
    QString changes() const {
        QApplication::processEvents();
        return control<QLabel>("Changes")->text();
    }
};

TEST_F(DocumentFaultsTest, SpaceOnAFocusedOperationDuringAStrokeIsAStepOfItsOwn) {
    press(9);
    moveTo(10);
    // Taken while the button is still down. The first Undo below must come back to exactly this,
    // which shows that the stroke was closed before Invert ran.
    const CellGrid afterStroke = form->cells();
    auto* invert = button("Invert");
    invert->setFocus();
    QTest::keyClick(invert, Qt::Key_Space);
    // This late release belongs to a stroke that has already ended, so it must add no third step.
    release(10);
    const CellGrid inverted = form->cells();
    EXPECT_EQ(steps(), (QStringList{"Paint", "Invert"}));

    click("Undo");
    EXPECT_EQ(form->cells(), afterStroke);
    click("Undo");
    EXPECT_EQ(form->cells(), CellGrid());
    click("Redo");
    click("Redo");
    EXPECT_EQ(form->cells(), inverted);
}

TEST_F(DocumentFaultsTest, AMoveInTheHistoryListDuringAShapeDragEndsTheShapeFirst) {
    click("Invert");
    auto* line = control<QAbstractButton>("Line");
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(8, line->height() / 2));
    // A white line on the cells that Invert turned black.
    press(CellNumberAt({0, 0}), Qt::RightButton);
    moveTo(CellNumberAt({20, 0}), Qt::RightButton);
    // Taken in mid-drag, with the line on columns 0 to 20. The release further down is at column
    // 30, and the redone line must still match this one. A black line would have changed nothing
    // on the inverted cells and so left no step.
    const CellGrid withLine = form->cells();

    // The first row: back to where the history starts.
    QListView* list = historyList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    release(CellNumberAt({30, 0}), Qt::RightButton);
    EXPECT_EQ(steps(), (QStringList{"Invert", "Line"}));
    EXPECT_EQ(form->cells(), CellGrid());
    // Both steps stay on the stack but are undone: the count is 2 and the index 0, so Redo can
    // bring them back in turn.
    EXPECT_EQ(form->history().index(), 0);
    EXPECT_TRUE(historyRow(0).startsWith(QChar(u'\u25B8')));

    click("Redo");
    click("Redo");
    EXPECT_EQ(form->cells(), withLine);
}

TEST_F(DocumentFaultsTest, SaveInTheClosingQuestionPacksTheDrawingIntoTheShownPage) {
    choose(SearchMode::Manual);
    const auto bytes = CountingBytes(3000);
    const std::string path = open(bytes);
    text1()->setText(QStringLiteral("504"));
    click("Command2");
    form->Label1_MouseDown(1, 1);              // bit 0 of page byte 0
    text1()->setText(QStringLiteral("1008"));  // typed since, never shown
    // The answers are set before close(), because the questions are asked while it runs.
    dialogs.answerSaveChanges(SaveChoice::Save);
    dialogs.answerSave(QString::fromStdString(path));
    EXPECT_TRUE(form->close());

    auto expected = bytes;
    // The page was shown at 504, so cell 1 goes to bit 0 of byte 504. Had the save used the
    // address in the field, byte 1008 would have changed instead.
    expected[504] |= 1;
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(DocumentFaultsTest, UndoOfAnAlternatePressThenAnotherPressShowsTheSameAddress) {
    choose(SearchMode::Automatic);
    const std::size_t s = 5000;
    Firmware firmware(8000);
    // The stored values are 0x00200000 above the offsets that the field shows: 0x00200000 + 1000
    // appears as 1000. The three addresses lie 46, 114 and 230 bytes before the signature, and the
    // search offers them in that order.
    firmware.signatureAt(s).addressAt(s - 46, 0x00200000 + 1000);
    firmware.addressAt(s - 114, 0x00200000 + 2000).addressAt(s - 230, 0x00200000 + 3000);
    open(firmware.bytes);
    EXPECT_EQ(text1()->text(), QStringLiteral("1000"));
    click("Command11");
    EXPECT_EQ(text1()->text(), QStringLiteral("2000"));
    click("Undo");
    EXPECT_EQ(text1()->text(), QStringLiteral("1000"));
    // Undo must also take back how far the alternates have been stepped through. If it restored
    // only the field, this press would go on to 3000.
    click("Command11");
    EXPECT_EQ(text1()->text(), QStringLiteral("2000"));
    expectPage(firmware.bytes, 2000);
}

TEST_F(DocumentFaultsTest, UpdateGraphicsAtAFractionalAddressIsRefusedAndTheFileUntouched) {
    choose(SearchMode::Manual);
    const auto bytes = CountingBytes(3000);
    const std::string path = open(bytes);
    text1()->setText(QStringLiteral("10.5"));  // pasted: the key filter lets it through
    click("Command2");
    // Gives the cells a change, so that Command7 would have something to pack if the address were
    // accepted.
    click("Invert");
    click("Command7");
    EXPECT_EQ(onlyFailureMessage(), "the page address is not a whole number");
    // The refusal has to come before any byte is packed; a partly written page would show up here
    // as unsaved.
    EXPECT_FALSE(form->image().hasUnsavedBytes());
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(DocumentFaultsTest, WithNothingOpenTheQuestionOffersDiscardAndCancelOnly) {
    EXPECT_TRUE(historyRow(0).endsWith(QStringLiteral("(nothing open)")));
    EXPECT_EQ(changes(), QStringLiteral("Cells: as in the image\nImage: none open"));
    form->Label1_MouseDown(9, 1);
    // Cancel comes first because it leaves the window open, so the same unsaved cell can raise the
    // question again for Discard.
    dialogs.answerSaveChanges(SaveChoice::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(dialogs.discardQuestions,
              QStringList{QStringLiteral("Discard the changes to the picture before closing?")});
    dialogs.answerSaveChanges(SaveChoice::Discard);
    EXPECT_TRUE(form->close());
}

TEST_F(DocumentFaultsTest, UndoOfLoadBmpEmptiesThePictureBox) {
    // The picture has the size of the cell grid, 84 by 48.
    QImage picture(84, 48, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const std::string name = dir.file("black.bmp");
    ASSERT_TRUE(picture.save(QString::fromStdString(name)));
    dialogs.answerOpen(QString::fromStdString(name));
    click("Command6");
    auto* box = control<QLabel>("Picture1");
    EXPECT_FALSE(box->pixmap().isNull());
    click("Undo");
    // The step holds the loaded picture as well as the cells, so undo must clear the box and redo
    // must fill it again.
    EXPECT_TRUE(box->pixmap().isNull());
    click("Redo");
    EXPECT_FALSE(box->pixmap().isNull());
}

TEST_F(DocumentFaultsTest, DropsAreTakenAsACopy) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("picture.png")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // The drag proposes a move, so the copy action found below can only have been set by the
    // window. After a move, the source of a drag may delete its file.
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    // The drag leaves again, so that Qt forgets the window as its target.
    QDragLeaveEvent leave;
    QApplication::sendEvent(form.get(), &leave);
}

// Every save reports its progress at least once, while it is under way: a drop then stands for
// one during a long save.
TEST_F(DocumentFaultsTest, ADropDuringASaveIsRefusedWithoutABox) {
    choose(SearchMode::Manual);
    const std::string path = open(CountingBytes(3000));
    form->Label1_MouseDown(9, 1);  // unsaved work: a drop that opened would ask first
    testing::WriteFile(dir.file("other.fls"), CountingBytes(1000));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("other.fls")))});
    bool dropTried = false;
    bool dropTaken = false;
    // Runs inside the save. A report that comes while the document is not busy leaves dropTried
    // false, so the next one tries again; after a try under way, further reports return at once.
    dialogs.onProgress = [&] {
        if (dropTried) {
            return;
        }
        dropTried = form->document().busy();
        // Refused as it enters: Qt then delivers no drop at all.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        dropTaken = enter.isAccepted();
    };
    click("Command7");
    dialogs.answerSave(QString::fromStdString(path));
    click("Command8");
    // Without this check the test would also pass if no progress were reported, since dropTaken
    // starts as false.
    EXPECT_TRUE(dropTried);
    EXPECT_FALSE(dropTaken);
    EXPECT_TRUE(dialogs.questions.empty());
    // The path is still that of the first file, so other.fls was not opened in its place.
    EXPECT_EQ(form->document().filePath(), QString::fromStdString(path));
}

TEST(SlotGuardTest, AFailureThatEscapesASlotIsShownAndTheProgramGoesOn) {
    QStringList shown;
    // The handler receives what a guarded slot throws. Qt does not support exceptions that pass
    // out of a slot into the signal's emission, so they have to be caught before that.
    const SlotGuard guard([&](const std::exception& e) { shown << QString::fromUtf8(e.what()); });
    QObject sender;
    connectGuarded(&sender, &QObject::objectNameChanged, &sender, guard,
                   [](const QString& name) { throw std::runtime_error(name.toStdString()); });
    sender.setObjectName(QStringLiteral("first"));
    // The name must differ from the first, as objectNameChanged is emitted only on a change. The
    // second message shows that the connection outlives a failure.
    sender.setObjectName(QStringLiteral("second"));
    EXPECT_EQ(shown, (QStringList{"first", "second"}));
}

}  // namespace
}  // namespace kestrow
