// Work that would be lost is asked about first: closing the window, opening another file,
// saving over a file that someone else changed; and long loads and saves can be cancelled
// without losing anything.

#include <gmock/gmock.h>

#include "form_fixture.h"
#include "page_codec.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FormTest;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;
using SaveChoice = Dialogs::SaveChoice;

// Each test starts from an image that matches its file, and then makes a difference at one of two
// levels: in the cells on screen, or in the image's bytes once the cells are packed into it.
class UnsavedWorkTest : public FormTest {
  protected:
    // A manual-mode window with an image open and its first page shown.
    void SetUp() override {
        // The base sets up the window first, since the calls below work on it.
        FormTest::SetUp();
        choose(SearchMode::Manual);
        bytes = CountingBytes(3000);
        path = open(bytes);
        click("Command2");
    }

    // The whole sentence is compared, path included, so a change of wording in the window has to
    // be made here too.
    QString closingQuestion() const {
        return QStringLiteral("Save changes to ") + QString::fromStdString(path) +
               QStringLiteral(" before closing?");
    }

    // A left press on cell 9, bit 0 of page byte 1: the byte is 10, so the bit turns on.
    void drawOnTheCells() { form->Label1_MouseDown(9, 1); }

    // What the file at path holds after SetUp. The tests derive the expected contents from this
    // copy.
    std::vector<std::uint8_t> bytes;
    std::string path;
};

// The counterpart of the tests below: with cells, image and file alike, the window closes without
// a question.
TEST_F(UnsavedWorkTest, ClosingWithNothingToLoseAsksNothing) {
    EXPECT_FALSE(form->hasUnsavedWork());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(UnsavedWorkTest, WhatCountsAsUnsavedIsTrackedExactly) {
    drawOnTheCells();
    EXPECT_TRUE(form->cellsChanged());
    click("Command2");  // the page shown again: the cells are as in the image
    EXPECT_FALSE(form->hasUnsavedWork());

    drawOnTheCells();
    // Packing carries the cells into the image: byte 1 goes from 10 to 11, so the cells no longer
    // differ, but one byte of the image now differs from the file.
    click("Command7");
    EXPECT_FALSE(form->cellsChanged());
    EXPECT_EQ(form->image().unsavedBytes().size(), 1u);

    // Drawing the pixel back and packing again leaves nothing that differs from the file.
    form->Label1_MouseDown(9, 2);
    // Byte 1 goes back from 11 to 10. What counts is the difference from the file and not the
    // number of edits, so nothing is left to save.
    click("Command7");
    EXPECT_FALSE(form->hasUnsavedWork());
}

TEST_F(UnsavedWorkTest, NothingCountsAsUnsavedWhereTheCellsAndTheImageAreAsOnDisk) {
    struct Case {
        const char* name;
        // The cases run one after another on the same window, so each must end with the cells and
        // the image as on disk, or the next starts from the wrong state.
        std::function<void()> order;
    };
    const Case cases[] = {
        // Cell 10 is bit 1 of page byte 1, which is 10: already black.
        {"a Pencil click on a black pixel",
         [&] {
             // A failed ASSERT leaves only this lambda, and the checks in the loop still run.
             ASSERT_EQ(cell(10), CellColor::Black);
             QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->cellRect(10).center());
         }},
        {"Invert twice, packed, then undone and redone",
         [&] {
             // The second Invert restores every cell, so the packing finds the page's bytes as
             // they were, and stepping back and forth once more changes nothing either.
             click("Invert");
             click("Invert");
             click("Command7");
             click("Undo");
             click("Redo");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.order();
        // The expected cells are decoded afresh from the image at address 0. That compares the
        // screen with the image, and the empty unsavedBytes() then compares the image with the
        // file.
        EXPECT_EQ(form->cells(), [&] {
            CellGrid shown;
            DecodePage(form->image(), 0, shown);
            return shown;
        }());
        EXPECT_TRUE(form->image().unsavedBytes().empty());
        EXPECT_FALSE(form->hasUnsavedWork());
    }
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(UnsavedWorkTest, TypingIntoDecDuringAStrokeIsNoPartOfTheStrokesStep) {
    const QPoint at = grid()->cellRect(9).center();
    QTest::mousePress(grid(), Qt::LeftButton, {}, at);
    // The key arrives between press and release, while the stroke is still open. Were the text
    // recorded with the stroke, the Undo below would take the 7 away as well.
    QTest::keyClicks(text1(), QStringLiteral("7"));
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, at);
    EXPECT_EQ(cell(9), CellColor::Black);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Paint"));
    click("Undo");
    EXPECT_EQ(cell(9), CellColor::White);
    EXPECT_EQ(text1()->text(), QStringLiteral("7"));
    // The stroke can still be redone, so the typed text has not cleared the redo steps.
    EXPECT_EQ(form->history().redoText(), QStringLiteral("Paint"));
}

// A save has to pack the drawn cells first, which is a step of its own. When the save comes to
// nothing, that step must leave no trace in the image or in the history.
TEST_F(UnsavedWorkTest, ASaveCancelledOrFailedInTheQuestionLeavesTheDrawingAndTheRedoSteps) {
    struct Case {
        const char* name;
        // Returns whether the window closed. Opening has no such result, so those cases return
        // false to meet the check they share with the others.
        std::function<bool()> ask;
    };
    // The test creates no directory of this name, so a save to this path fails.
    const QString nowhere = QString::fromStdString(dir.file("nowhere/out.fls"));
    const Case cases[] = {
        {"closing, save dialog cancelled",
         [&] {
             dialogs.answerSave(QString());
             return form->close();
         }},
        {"closing, save failed",
         [&] {
             dialogs.answerSave(nowhere);
             return form->close();
         }},
        {"opening, save dialog cancelled",
         [&] {
             dialogs.answerSave(QString());
             click("Command1");
             return false;
         }},
        {"opening, save cancelled part way",
         [&] {
             dialogs.answerSave(QString::fromStdString(path));
             // The save starts and is stopped at its first report of progress. It is aimed at the
             // open file itself, so the comparison with bytes below shows that the file keeps its
             // contents.
             dialogs.cancelProgressAt(1);
             click("Command1");
             return false;
         }},
    };
    // Afterwards there is one step on each side, Paint to undo and Invert to redo, and cell 9 is
    // black but not packed. Every case must leave exactly this state, which the next one relies
    // on.
    drawOnTheCells();
    click("Invert");
    click("Undo");
    const CellGrid drawn = form->cells();
    // Emptied so that the count after the loop covers only the messages of the four cases.
    dialogs.messages.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answerSaveChanges(SaveChoice::Save);
        EXPECT_FALSE(c.ask());
        EXPECT_EQ(form->image().path(), path);
        EXPECT_EQ(form->cells(), drawn);
        EXPECT_TRUE(form->cellsChanged());
        // Byte 1 would be listed here if the packing had stayed in the image after the save was
        // given up.
        EXPECT_TRUE(form->image().unsavedBytes().empty());
        EXPECT_EQ(form->history().redoText(), QStringLiteral("Invert"));
        EXPECT_EQ(form->history().undoText(), QStringLiteral("Paint"));
        EXPECT_EQ(ReadFile(path), bytes);
    }
    // The one failure said so.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_THAT(dialogs.messages[0].text.toStdString(), HasSubstr("could not be saved"));

    // A save that goes ahead takes the drawing along, as a step of its own.
    dialogs.answerSaveChanges(SaveChoice::Save);
    dialogs.answerSave(QString::fromStdString(path));
    EXPECT_TRUE(form->close());
    // The drawn pixel is bit 0 of byte 1, so the file gets 10 | 1 = 11 there and is otherwise
    // unchanged.
    auto expected = bytes;
    expected[1] = std::uint8_t(expected[1] | 1);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Pack page at 0"));
    EXPECT_FALSE(form->hasUnsavedWork());
}

TEST_F(UnsavedWorkTest, ClosingOverUnpackedCellsAsksAndCancelKeepsTheWindow) {
    drawOnTheCells();
    dialogs.answerSaveChanges(SaveChoice::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.questions, QStringList{closingQuestion()});

    // The same question again, now answered with Discard: the window closes and the file keeps its
    // old bytes.
    dialogs.answerSaveChanges(SaveChoice::Discard);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(UnsavedWorkTest, SaveFromTheClosingQuestionWritesAndClosesButAFailedSaveDoesNot) {
    drawOnTheCells();
    // Packed first, so the unsaved work is in the image's bytes, whereas the test before left it
    // in the cells.
    click("Command7");
    auto expected = bytes;
    expected[1] = std::uint8_t(expected[1] | 1);

    dialogs.answerSaveChanges(SaveChoice::Save);
    dialogs.answerSave(QString());  // the save dialog cancelled
    EXPECT_FALSE(form->close());

    // The refused close has left the work unsaved, so each further attempt asks again and needs
    // its own pair of answers.
    dialogs.answerSaveChanges(SaveChoice::Save);
    dialogs.answerSave(QString::fromStdString(dir.file("nowhere/out.fls")));
    EXPECT_FALSE(form->close());
    EXPECT_THAT(onlyFailureMessage(), HasSubstr("could not be saved"));

    dialogs.answerSaveChanges(SaveChoice::Save);
    dialogs.answerSave(QString::fromStdString(path));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(UnsavedWorkTest, OpenOverUnsavedWorkAsksFirstAndCancelChangesNothing) {
    drawOnTheCells();
    // Copies from before the click, as the checks below need the state that a cancelled Open must
    // preserve.
    const auto cellsBefore = form->cells();
    const QString captionBefore = caption();
    WriteFile(dir.file("other.fls"), CountingBytes(600));

    dialogs.answerSaveChanges(SaveChoice::Cancel);
    click("Command1");
    EXPECT_EQ(dialogs.questions,
              QStringList{QStringLiteral("Save changes to ") + QString::fromStdString(path) +
                          QStringLiteral(" before opening another file?")});
    EXPECT_EQ(dialogs.openFilters.size(), 1);  // only the first Open's dialog
    EXPECT_EQ(form->image().path(), path);
    EXPECT_EQ(form->cells(), cellsBefore);
    EXPECT_EQ(caption(), captionBefore);
    EXPECT_TRUE(button("Command11")->isEnabled());

    // With Discard the drawing is given up, and only then does the Open dialog get its turn.
    dialogs.answerSaveChanges(SaveChoice::Discard);
    dialogs.answerOpen(QString::fromStdString(dir.file("other.fls")));
    click("Command1");
    EXPECT_EQ(form->image().path(), dir.file("other.fls"));
}

TEST_F(UnsavedWorkTest, SavingOverAFileChangedOnDiskAsksBeforeReplacingIt) {
    drawOnTheCells();
    click("Command7");
    // One byte longer than the opened file, so the later size check can tell whose contents are on
    // disk.
    const auto theirs = CountingBytes(3001);
    WriteFile(path, theirs);
    const QString question =
        QString::fromStdString(path) +
        QStringLiteral(" has changed on disk since it was opened. Replace it?");

    dialogs.answerSave(QString::fromStdString(path));
    dialogs.answerConfirm(false);
    click("Command8");
    EXPECT_EQ(dialogs.questions, QStringList{question});
    // The refused replacement keeps the other contents on disk, and the work stays unsaved so that
    // it can be saved again.
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(form->hasUnsavedWork());

    dialogs.answerSave(QString::fromStdString(path));
    dialogs.answerConfirm(true);
    click("Command8");
    EXPECT_EQ(ReadFile(path).size(), bytes.size());
    EXPECT_FALSE(form->hasUnsavedWork());

    // Saved by Kestrow itself: the next save asks nothing.
    dialogs.questions.clear();
    dialogs.answerSave(QString::fromStdString(path));
    click("Command8");
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(UnsavedWorkTest, CancelledOpenAndSaveOfALongFileLoseNothing) {
    const std::string big = dir.file("big.fls");
    // 20 << 20 is 20,971,520 bytes, long enough for the load to report progress a second time,
    // which is where it is cancelled.
    WriteFile(big, std::vector<std::uint8_t>(20 << 20, 9));
    dialogs.cancelProgressAt(2);
    dialogs.answerOpen(QString::fromStdString(big));
    click("Command1");
    EXPECT_EQ(dialogs.progressLabels.last(),
              QStringLiteral("Opening ") + QString::fromStdString(big));
    // The image opened in SetUp is still the current one, with its 3000 bytes: a load that is
    // cancelled part way replaces nothing.
    EXPECT_EQ(form->image().path(), path);
    EXPECT_EQ(form->image().length(), 3000);
    EXPECT_TRUE(dialogs.messages.empty());

    // Opened again without a cancel, so that there is a long image to save.
    dialogs.answerOpen(QString::fromStdString(big));
    click("Command1");
    ASSERT_EQ(form->image().path(), big);
    const auto before = ReadFile(path);
    // The long image is saved over the small file and stopped at the first report, so the small
    // file must still hold its old bytes.
    dialogs.cancelProgressAt(1);
    dialogs.answerSave(QString::fromStdString(path));
    click("Command8");
    EXPECT_EQ(ReadFile(path), before);
    // The listing also shows that the cancelled save leaves no partly written file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.fls", "image.fls"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace kestrow
