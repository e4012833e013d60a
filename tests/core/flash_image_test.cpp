/*
 * Checks how FlashImage loads a file into memory, gives access to its bytes and saves them again.
 * The fixture gives each test a folder of its own, in which files are written, loaded, edited and
 * saved, and then read back independently. Two promises run through the tests: a failed or
 * cancelled load keeps the previous image, and a failed save leaves the target untouched with no
 * temporary file behind. The later tests cover what the image remembers about its file, namely
 * which bytes differ from it and whether it changed on disk.
 */
#include "flash_image.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cell_grid.h"
#include "errors.h"
#include "page_codec.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FileFailureCase;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;
using testing::UnwritableTargets;
using testing::WriteFile;

class FlashImageTest : public ::testing::Test {
  protected:
    // Loads a file of the given bytes, written in the test's folder.
    void loadBytes(FlashImage& image, const std::vector<std::uint8_t>& bytes,
                   const std::string& name = "image.fls") {
        WriteFile(dir.file(name), bytes);
        image.load(dir.file(name));
    }

    // Expects the image to be exactly the given content at the given path.
    static void expectContent(const FlashImage& image, const std::string& path,
                              const std::vector<std::uint8_t>& bytes) {
        EXPECT_EQ(image.path(), path);
        // The lengths must match before the bytes are compared, because std::equal walks the whole
        // expected range and would read past a shorter image.
        ASSERT_EQ(image.length(), std::int32_t(bytes.size()));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.bytes().begin()));
    }

    // The fixture is created anew for each test, so the folder listings below contain only what
    // that test wrote.
    TempDir dir;
};

TEST_F(FlashImageTest, NothingIsLoadedAtFirst) {
    FlashImage image;
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.length(), 0);
    EXPECT_EQ(image.path(), "");
    // Without an image the length is 0, so even offset 0 is outside for reading and storing.
    EXPECT_THROW(image.byteAt(0), BoundsError);
    EXPECT_THROW(image.storeByte(0, 1), BoundsError);
}

TEST_F(FlashImageTest, EveryOffsetInsideCanBeReadAndNoneOutside) {
    FlashImage image;
    const auto bytes = CountingBytes(10);
    loadBytes(image, bytes);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(image.byteAt(i), bytes[std::size_t(i)]);
    }
    // The last offset has its low 32 bits all 0. Cut down to 32 bits it would pass as offset 0, so
    // the check must use the full 64-bit value.
    for (std::int64_t outside : {std::int64_t{-1}, std::int64_t{10}, std::int64_t{1} << 40}) {
        SCOPED_TRACE(outside);
        // EXPECT_THROW would show only the type; catching the error lets the test look at its
        // offset, length and text.
        try {
            image.byteAt(outside);
            FAIL() << "no bounds failure";
        } catch (const BoundsError& e) {
            EXPECT_EQ(e.offset(), outside);
            EXPECT_EQ(e.length(), 10);
            EXPECT_THAT(e.what(), HasSubstr(std::to_string(outside)));
            EXPECT_THAT(e.what(), HasSubstr("10 bytes"));
        }
    }
}

TEST_F(FlashImageTest, StoredByteIsReadBackAndAFailedStoreChangesNothing) {
    FlashImage image;
    const auto bytes = CountingBytes(4);
    loadBytes(image, bytes);
    image.storeByte(2, 0xEE);
    EXPECT_EQ(image.byteAt(2), 0xEE);
    // Offset 4 is one past the end of 4 bytes. The last byte is compared afterwards to show that
    // the store did not land on a neighbour instead.
    EXPECT_THROW(image.storeByte(4, 0x11), BoundsError);
    EXPECT_EQ(image.byteAt(3), bytes[3]);
}

TEST_F(FlashImageTest, SecondLoadReplacesBytesAndPath) {
    FlashImage image;
    loadBytes(image, CountingBytes(100), "first.fls");
    const std::vector<std::uint8_t> second = {9, 8, 7};
    loadBytes(image, second, "second.fls");
    expectContent(image, dir.file("second.fls"), second);
}

TEST_F(FlashImageTest, BlanksAroundThePathAreDropped) {
    FlashImage image;
    WriteFile(dir.file("a b.fls"), {1, 2});
    // The blank inside the name must survive while those around the path go, and path() reports
    // the trimmed form.
    image.load("  " + dir.file("a b.fls") + "   ");
    expectContent(image, dir.file("a b.fls"), {1, 2});
}

TEST_F(FlashImageTest, EmptyFileLoadsAsAnImageWithoutBytes) {
    FlashImage image;
    loadBytes(image, CountingBytes(8), "full.fls");
    // Loading the empty file over a full image shows that the old 8 bytes are gone; loaded() must
    // tell this state from having no image, since the length is 0 in both.
    loadBytes(image, {}, "empty.fls");
    EXPECT_TRUE(image.loaded());
    EXPECT_EQ(image.length(), 0);
    EXPECT_EQ(image.path(), dir.file("empty.fls"));
    EXPECT_THROW(image.byteAt(0), BoundsError);
}

TEST_F(FlashImageTest, FailedLoadKeepsThePreviousImage) {
    const std::string big = dir.file("big.fls");
    {
        // A sparse file one byte longer than signed 32-bit offsets can address.
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Only the length is set and no data is written, so the 2 GiB file takes almost no disk
        // space.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
        ::close(fd);
    }
    // Nothing writes to this pipe, so a plain blocking open for reading would wait forever. The
    // load has to refuse it without hanging.
    ASSERT_EQ(::mkfifo(dir.file("pipe.fls").c_str(), 0644), 0);
    const FileFailureCase cases[] = {
        {"missing file", dir.file("missing.fls"), "No such file or directory"},
        {"folder", dir.path().string(), "folder"},
        {"empty name", "", "No such file or directory"},
        {"named pipe", dir.file("pipe.fls"), "not a file"},
        {"device", "/dev/zero", "not a file"},
        {"longer than 32-bit offsets", big, "2147483648 bytes"},
    };
    FlashImage image;
    const auto bytes = CountingBytes(600);
    loadBytes(image, bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            image.load(c.path);
            FAIL() << "the load did not fail";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_THAT(e.reason(), HasSubstr(c.reason));
            EXPECT_THAT(e.what(), HasSubstr(c.path));
        }
        // Checked after each case, so a failure that damages the image is reported under the name
        // of the case that caused it.
        expectContent(image, dir.file("image.fls"), bytes);
    }
}

TEST_F(FlashImageTest, EditedImageSavesWithExactlyThePageBytesChanged) {
    FlashImage image;
    const auto original = CountingBytes(5000);
    loadBytes(image, original);
    CellGrid cells;
    for (int cell = 1; cell <= kCellCount; cell += 3) {
        cells.setColor(cell, CellColor::Black);
    }
    // The page starts in the middle of the image, so there are bytes on both sides of it that must
    // stay as they were.
    EncodePage(image, 1234, cells);
    const std::string target = dir.file("edited.fls");
    image.save(target);

    FlashImage reloaded;
    reloaded.load(target);
    ASSERT_EQ(reloaded.length(), 5000);
    for (int i = 0; i < 5000; ++i) {
        const bool inPage = i >= 1234 && i < 1234 + kPageBytes;
        if (!inPage) {
            ASSERT_EQ(reloaded.byteAt(i), original[std::size_t(i)]) << "offset " << i;
        }
    }
    CellGrid decoded;
    DecodePage(reloaded, 1234, decoded);
    for (int cell = 1; cell <= kCellCount; ++cell) {
        // The loop above blackened cells 1, 4, 7 and so on. A page has no Blank, so the cells left
        // alone are decoded as White.
        const auto expected = (cell - 1) % 3 == 0 ? CellColor::Black : CellColor::White;
        ASSERT_EQ(decoded.color(cell), expected) << "cell " << cell;
    }
    EXPECT_EQ(ReadFile(dir.file("image.fls")), original);
    // Saving elsewhere is a copy: the loaded file keeps its bytes, and the image still names that
    // file as its own.
    EXPECT_EQ(image.path(), dir.file("image.fls"));
}

TEST_F(FlashImageTest, SaveReplacesTheTargetAndKeepsItsPermissionBits) {
    FlashImage image;
    const auto bytes = CountingBytes(1000);
    loadBytes(image, bytes);
    const std::string target = dir.file("target.fls");
    WriteFile(target, {1, 2, 3});
    // The mode is set with chmod because the process's umask would limit the mode given at
    // creation. 0640 differs from the usual 0644, so a new file with default permissions would be
    // noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    image.save(target);
    EXPECT_EQ(ReadFile(target), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask removes the file type, which st_mode holds together with the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.fls", "target.fls"}));
}

TEST_F(FlashImageTest, SaveThroughASymbolicLinkKeepsTheLink) {
    FlashImage image;
    loadBytes(image, {5, 6, 7});
    WriteFile(dir.file("real.fls"), {0});
    std::filesystem::create_symlink(dir.file("real.fls"), dir.file("link.fls"));
    image.save(dir.file("link.fls"));
    // Renaming a new file onto the link's own name would replace the link with a plain file, so
    // the save has to work on the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.fls")));
    EXPECT_EQ(ReadFile(dir.file("real.fls")), (std::vector<std::uint8_t>{5, 6, 7}));
}

TEST_F(FlashImageTest, FailedSaveLeavesTheTargetAsItWasAndNoTemporaryFile) {
    FlashImage image;
    loadBytes(image, CountingBytes(700));
    const auto cases = UnwritableTargets(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            image.save(c.path);
            FAIL() << "the save did not fail";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_THAT(e.reason(), HasSubstr(c.reason));
        }
        // Compared after each case, so a leftover temporary file shows up at the save that left
        // it.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.fls", "taken.fls"}));
    }
    // The target "taken.fls" is a folder with a file in it; its content must survive the failed
    // save too.
    EXPECT_EQ(ReadFile(dir.file("taken.fls") + "/inside"), (std::vector<std::uint8_t>{42}));
}

TEST_F(FlashImageTest, SaveThatFailsHalfWayLeavesTheTargetAsItWas) {
    FlashImage image;
    loadBytes(image, CountingBytes(64 * 1024));
    const std::string target = dir.file("target.fls");
    const std::vector<std::uint8_t> before = {1, 2, 3, 4};
    WriteFile(target, before);
    // The child's file-size limit stops the write of the temporary file half way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding the limit raises this signal, which ends the process by default. Ignored, it
        // lets the write fail with "File too large", the error that the save must report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The image has 64 KiB, so a limit of 16 KiB is reached after a quarter of it.
        const struct rlimit limit = {16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            image.save(target);
        } catch (const FileError& e) {
            ::_exit(e.path() == target && e.reason() == "File too large" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save succeeded, 2: another failure";
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.fls", "target.fls"}));
}

TEST_F(FlashImageTest, SaveWithNothingLoadedWritesNothing) {
    FlashImage image;
    try {
        image.save(dir.file("out.fls"));
        FAIL() << "the save did not fail";
    } catch (const NothingLoadedError& e) {
        EXPECT_STREQ(e.what(), "no flash file is open");
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(FlashImageTest, UnsavedBytesAreExactlyThoseThatDifferFromTheFile) {
    FlashImage image;
    const auto bytes = CountingBytes(100);
    loadBytes(image, bytes);
    EXPECT_FALSE(image.hasUnsavedBytes());
    image.storeByte(5, bytes[5]);  // the same value: nothing changes
    EXPECT_FALSE(image.hasUnsavedBytes());
    image.storeByte(5, 0xAA);
    // The second store must not take 0xAA for the old value; the map keeps the byte that the file
    // holds.
    image.storeByte(5, 0xBB);
    image.storeByte(70, 0xCC);
    EXPECT_EQ(image.unsavedBytes(),
              (std::map<std::int32_t, std::uint8_t>{{5, bytes[5]}, {70, bytes[70]}}));
    image.storeByte(70, bytes[70]);  // back to what the file holds
    // Only offset 5 is left: a byte that returns to the file's value leaves the map instead of
    // staying as an edit.
    EXPECT_EQ(image.unsavedBytes().size(), 1u);

    image.save(dir.file("saved.fls"));
    // The saved bytes are the new basis for comparison, although they went to another path.
    EXPECT_FALSE(image.hasUnsavedBytes());
    image.storeByte(6, 0);
    loadBytes(image, bytes, "other.fls");
    EXPECT_FALSE(image.hasUnsavedBytes());
}

TEST_F(FlashImageTest, ChangeOnDiskIsNoticedForTheFileLastLoadedOrSaved) {
    FlashImage image;
    loadBytes(image, CountingBytes(100));
    const std::string opened = dir.file("image.fls");
    EXPECT_FALSE(image.changedOnDisk(opened));
    // One byte more makes the size differ, so the change shows even if both writes fall within one
    // tick of the file's timestamp.
    WriteFile(opened, CountingBytes(101));
    EXPECT_TRUE(image.changedOnDisk(opened));
    EXPECT_FALSE(image.changedOnDisk(dir.file("elsewhere.fls")));

    image.save(opened);
    EXPECT_FALSE(image.changedOnDisk(opened));
    // Another program replaces the file with one of the same size.
    WriteFile(dir.file("replacement"), CountingBytes(100));
    // The rename puts a different file of the same 100 bytes under the name, so comparing sizes
    // alone would miss it.
    std::filesystem::rename(dir.file("replacement"), opened);
    EXPECT_TRUE(image.changedOnDisk(opened));
    std::filesystem::remove(opened);
    // A file that is gone does not count as changed.
    EXPECT_FALSE(image.changedOnDisk(opened));
}

TEST_F(FlashImageTest, CancelledLoadKeepsThePreviousImage) {
    FlashImage image;
    const auto first = CountingBytes(10);
    loadBytes(image, first);
    // 20 MiB is long enough for the load to report its progress more than once.
    WriteFile(dir.file("big.fls"), std::vector<std::uint8_t>(20 << 20, 1));
    std::vector<std::int64_t> reports;
    EXPECT_THROW(image.load(dir.file("big.fls"),
                            [&](std::int64_t done, std::int64_t total) {
                                EXPECT_EQ(total, 20 << 20);
                                reports.push_back(done);
                                // The first report makes the count 1 and lets the load go on; the
                                // second makes it 2 and cancels.
                                return reports.size() < 2;
                            }),
                 CancelledError);
    // Exactly two reports show that the load stopped at the refusal and did not ask again.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_LT(reports[0], reports[1]);
    expectContent(image, dir.file("image.fls"), first);
}

}  // namespace
}  // namespace kestrow
