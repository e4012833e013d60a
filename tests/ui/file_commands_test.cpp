/*
 * Checks opening and saving end to end: a test scripts the dialog's answer, clicks the real
 * button, then looks at the caption, the image held by the form, the recorded dialogs and the
 * files on disk. The answer has to be queued before the click, because the dialog has already run
 * when the click returns. Open starts out disabled, so tests that open a file choose the manual
 * search mode first. An empty answer stands for a cancelled dialog, which stays silent, while a
 * failed open or save gives exactly one message.
 */
#include <gmock/gmock.h>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FileFailureCase;
using testing::FormTest;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::UnwritableTargets;
using testing::WriteFile;

class FileCommandsTest : public FormTest {
  protected:
    const QString prefix = QStringLiteral("Kestrow 1.02 by Pemberlo - ");

    // Copies the image into a vector, so that it compares directly with the bytes a test wrote to
    // disk.
    std::vector<std::uint8_t> imageBytes() const {
        return {form->image().bytes().begin(), form->image().bytes().end()};
    }
};

TEST_F(FileCommandsTest, OpenInManualModeLoadsAndSetsTheCaptionOnly) {
    choose(SearchMode::Manual);
    const auto bytes = CountingBytes(1000);
    const std::string path = open(bytes);
    EXPECT_EQ(dialogs.openFilters, QStringList{QStringLiteral("flash Files (*.fls)|*.fls")});
    EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
    EXPECT_EQ(imageBytes(), bytes);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(cell(1), CellColor::Blank);
    EXPECT_TRUE(button("Command11")->isEnabled());
}

TEST_F(FileCommandsTest, OpenTrimsBlanksAroundTheName) {
    choose(SearchMode::Manual);
    WriteFile(dir.file("a.fls"), {1, 2, 3});
    // Two blanks in front and one behind; neither the caption nor the stored path may keep them.
    dialogs.answerOpen(QStringLiteral("  ") + QString::fromStdString(dir.file("a.fls")) + u' ');
    click("Command1");
    EXPECT_EQ(caption(), prefix + QString::fromStdString(dir.file("a.fls")));
    EXPECT_EQ(form->image().path(), dir.file("a.fls"));
}

TEST_F(FileCommandsTest, CancelledOrFailedOpenKeepsTheImageAndCaption) {
    choose(SearchMode::Manual);
    const auto bytes = CountingBytes(700);
    const std::string path = open(bytes);
    const QString captionBefore = caption();

    dialogs.answerOpen(QString());
    click("Command1");
    EXPECT_TRUE(dialogs.messages.empty());

    // One path that does not exist and one that exists but is a folder, so both ways of failing
    // are covered.
    const FileFailureCase cases[] = {
        {"missing file", dir.file("missing.fls"), "No such file or directory"},
        {"folder", dir.path().string(), "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // onlyFailureMessage() expects exactly one message, so the previous case's message has to
        // go first.
        dialogs.messages.clear();
        dialogs.answerOpen(QString::fromStdString(c.path));
        click("Command1");
        const std::string text = onlyFailureMessage();
        EXPECT_THAT(text, HasSubstr("could not be opened"));
        EXPECT_THAT(text, HasSubstr(c.path));
        EXPECT_THAT(text, HasSubstr(c.reason));
        EXPECT_EQ(caption(), captionBefore);
        EXPECT_EQ(form->image().path(), path);
        EXPECT_EQ(imageBytes(), bytes);
    }
}

TEST_F(FileCommandsTest, EditedPageSavesToANewFileWithOnlyThePageBytesChanged) {
    choose(SearchMode::Manual);
    const auto original = CountingBytes(4000);
    const std::string path = open(original);
    text1()->setText(QStringLiteral("1000"));
    click("Command2");
    // Paint the first cells of the page black with the mouse, then pack them.
    for (int n = 1; n <= 16; ++n) {
        // Cells 8k + 1 to 8k + 8 hold byte k of the page, so cells 1 to 16 are its first two
        // bytes, at 1000 and 1001 in the file.
        QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->cellRect(n).center());
    }
    click("Command7");
    const std::string target = dir.file("edited.fls");
    dialogs.answerSave(QString::fromStdString(target));
    click("Command8");

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.saveFilters, QStringList{QStringLiteral("flash Files (*.fls)|*.fls")});
    EXPECT_EQ(dialogs.saveProposals, QStringList{QString::fromStdString(path)});
    auto expected = original;
    // Eight black cells set all eight bits of their byte. The other 3998 bytes must come through
    // unchanged.
    expected[1000] = 0xFF;
    expected[1001] = 0xFF;
    EXPECT_EQ(ReadFile(target), expected);
    EXPECT_EQ(ReadFile(path), original);
    // The saved file is the window's file from now on.
    EXPECT_EQ(caption(), prefix + QString::fromStdString(target));
}

TEST_F(FileCommandsTest, CancelledSaveWritesNothing) {
    choose(SearchMode::Manual);
    open(CountingBytes(100));
    dialogs.answerSave(QString());
    click("Command8");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.fls"});
}

TEST_F(FileCommandsTest, FailedSaveNamesTheFileAndLeavesEverythingAsItWas) {
    choose(SearchMode::Manual);
    const auto bytes = CountingBytes(600);
    open(bytes);
    // Called before the loop because it also puts taken.fls into the folder; the listing below
    // counts on that file.
    const auto cases = UnwritableTargets(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.answerSave(QString::fromStdString(c.path));
        click("Command8");
        const std::string text = onlyFailureMessage();
        EXPECT_THAT(text, HasSubstr("could not be saved"));
        EXPECT_THAT(text, HasSubstr(c.path));
        EXPECT_THAT(text, HasSubstr(c.reason));
        // The exact listing also shows that a failed save leaves no partial or temporary file
        // behind.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.fls", "taken.fls"}));
    }
    EXPECT_EQ(ReadFile(dir.file("image.fls")), bytes);
}

TEST_F(FileCommandsTest, SaveWithNothingOpenWritesNothing) {
    click("Command8");
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("no flash file is open")});
    // No recorded filter means that the save dialog was never shown: the check for an open file
    // comes before it.
    EXPECT_TRUE(dialogs.saveFilters.isEmpty());
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace kestrow
