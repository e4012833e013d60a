// What the user sees when files are not what they should be, and that nothing is lost.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>

#include <gmock/gmock.h>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FormTest;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;

// Gives each test a window in a known good state and keeps a record of it, so that a refused file
// can be shown to have changed nothing. A test offers a bad file through the scripted dialog,
// checks the one failure message and then calls expectNothingLost.
class BadInputTest : public FormTest {
  protected:
    // A manual-mode window with a good image open and a page shown.
    void SetUp() override {
        // This override hides the base version, and GoogleTest calls only the override, so the
        // base setup has to be called by hand.
        FormTest::SetUp();
        choose(SearchMode::Manual);
        good = CountingBytes(2000);
        goodPath = open(good, "good.fls");
        click("Command2");
        // The record is taken last, after the image is open and its page is painted; taken
        // earlier, it would not match the state the tests start from.
        captionBefore = caption();
        cellsBefore = form->cells();
    }

    void expectNothingLost() const {
        EXPECT_EQ(caption(), captionBefore);
        EXPECT_EQ(form->image().path(), goodPath);
        // This form of std::equal compares only as many bytes as good holds, so the length is
        // checked separately on the next line.
        EXPECT_TRUE(std::equal(good.begin(), good.end(), form->image().bytes().begin()));
        EXPECT_EQ(form->image().length(), std::int32_t(good.size()));
        EXPECT_EQ(form->cells(), cellsBefore);
        // The file is read again from disk, so a refused load that wrote to the open file would be
        // noticed too.
        EXPECT_EQ(ReadFile(goodPath), good);
    }

    // Encodes a white picture in memory as a 24-bit BMP. For 84 x 48 that is 54 header bytes and
    // 48 rows of 252 bytes, 12150 in all.
    QByteArray bmpOf(QSize size) const {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    }

    void loadBmpBytes(const QByteArray& bytes) {
        const std::string path = dir.file("picture.bmp");
        // Repeated calls reuse the same path; WriteFile truncates, so nothing of a longer earlier
        // picture remains behind a shorter one.
        WriteFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        // The answer must be queued before the click, because the dialog takes it during the
        // click.
        dialogs.answerOpen(QString::fromStdString(path));
        click("Command6");
    }

    std::vector<std::uint8_t> good;
    std::string goodPath;
    QString captionBefore;
    CellGrid cellsBefore;
};

TEST_F(BadInputTest, ImageLongerThanThe32BitOffsetsIsRefused) {
    const std::string big = dir.file("big.fls");
    // The leading :: selects the system call; plain open would find the fixture's helper.
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The shift is done in off_t because 1 << 31 does not fit a 32-bit int. The size is 2147483648
    // + 10 = 2147483658, while the largest 32-bit offset is 2147483647.
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 31) + 10), 0);  // sparse: no disk used
    ::close(fd);
    dialogs.answerOpen(QString::fromStdString(big));
    click("Command1");
    const std::string text = onlyFailureMessage();
    EXPECT_THAT(text, HasSubstr(big));
    EXPECT_THAT(text, HasSubstr("2147483658 bytes"));
    expectNothingLost();
}

TEST_F(BadInputTest, FlashFileThatVanishesAfterTheDialogIsReported) {
    const std::string path = dir.file("vanishing.fls");
    WriteFile(path, {1, 2, 3});
    // The hook runs while the dialog is up, before it answers: the file exists when the dialog
    // opens and is gone when its path is returned.
    dialogs.whileOpenDialog = [&] { std::filesystem::remove(path); };
    dialogs.answerOpen(QString::fromStdString(path));
    click("Command1");
    EXPECT_THAT(onlyFailureMessage(), HasSubstr("No such file or directory"));
    expectNothingLost();
}

TEST_F(BadInputTest, BrokenPicturesAreRefusedAndTheCellsStay) {
    const QByteArray whole = bmpOf({84, 48});
    QByteArray corrupt = whole;
    corrupt[28] = 7;  // bits per pixel: no such depth
    QByteArray huge = whole;
    const qint32 side = 60000;
    // A BMP keeps its width at byte 18 and its height at byte 22. memcpy is used because these
    // offsets are not aligned for a 32-bit integer.
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"header only", whole.left(54), "cut short"},
        {"corrupt depth", corrupt, ""},
        // Refused by its size before the data that it lacks is looked at.
        {"60000 x 60000 claimed", huge, "the picture claims 60000 x 60000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        loadBmpBytes(c.bytes);
        const auto message = onlyFailureMessage();
        EXPECT_THAT(message, HasSubstr("could not be loaded"));
        EXPECT_THAT(message, HasSubstr(c.reason));
        // A refused picture must not appear in the preview either.
        EXPECT_TRUE(control<QLabel>("Picture1")->pixmap().isNull());
        expectNothingLost();
    }
}

TEST_F(BadInputTest, TruncatedPictureIsRefusedAsCutShort) {
    // A reader fills the rows that a truncated file lacks with whatever its memory held, so
    // the same file would give other cells on every load.
    for (int depth : {1, 8, 24}) {
        SCOPED_TRACE(depth);
        QImage image(84, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QImage::Format format = depth == 1   ? QImage::Format_Mono
                                      : depth == 8 ? QImage::Format_Indexed8
                                                   : QImage::Format_RGB888;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Checked because a failed encoding would also give a short file, and the test would then
        // pass for the wrong reason.
        ASSERT_TRUE(image.convertToFormat(format).save(&buffer, "BMP"));
        dialogs.messages.clear();
        // Two thirds keeps the header whole and cuts inside the pixel rows: at 24 bits, 8100 of
        // 12150 bytes remain, which is 31 full rows of 48.
        loadBmpBytes(bytes.left(bytes.size() * 2 / 3));
        const std::string text = onlyFailureMessage();
        EXPECT_THAT(text, HasSubstr("could not be loaded"));
        EXPECT_THAT(text, HasSubstr("the picture file is cut short"));
        expectNothingLost();
    }
}

TEST_F(BadInputTest, LoadBmpRefusesPipesAndDevicesWithoutWaiting) {
    ASSERT_EQ(::mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
    // A blocking open of the pipe would wait for a writer for ever; the alarm ends the test
    // run instead of hanging it.
    ::alarm(20);
    // The two fail differently if treated as files: opening the pipe waits for a writer, while
    // /dev/zero opens at once but never reaches an end.
    for (const std::string& path : {dir.file("pipe.bmp"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        dialogs.messages.clear();
        dialogs.answerOpen(QString::fromStdString(path));
        click("Command6");
        const std::string text = onlyFailureMessage();
        EXPECT_THAT(text, HasSubstr(path));
        EXPECT_THAT(text, HasSubstr("it is a device or a pipe, not a file"));
        expectNothingLost();
    }
    ::alarm(0);
}

TEST_F(BadInputTest, PictureThatVanishesAfterTheDialogIsReported) {
    const std::string path = dir.file("vanishing.bmp");
    // The picture itself is valid, so its removal is the only reason left for the failure.
    const QByteArray bytes = bmpOf({84, 48});
    WriteFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    dialogs.whileOpenDialog = [&] { std::filesystem::remove(path); };
    dialogs.answerOpen(QString::fromStdString(path));
    click("Command6");
    EXPECT_THAT(onlyFailureMessage(), HasSubstr(path));
    expectNothingLost();
}

}  // namespace
}  // namespace kestrow
