// The document's verbs without a window: each step puts back what it changed, one change at
// a time, and the faults of the window's old state kept as rows here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cells_change.h"
#include "document_error.h"
#include "editor_document.h"
#include "errors.h"
#include "firmware.h"
#include "picture_operations.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::Firmware;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Gives each test a fresh directory and a document with nothing open. The helpers open bytes
// through a real file, list the history's step names, and return the kind of a refusal.
class EditorDocumentTest : public ::testing::Test {
  protected:
    std::string openBytes(const std::vector<std::uint8_t>& bytes,
                          const std::string& name = "image.fls") {
        const std::string path = dir.file(name);
        WriteFile(path, bytes);
        document.open(QString::fromStdString(path));
        return path;
    }

    // Undone steps are listed too, since the count covers the whole history and not just the part
    // that can be undone.
    QStringList steps() const {
        QStringList names;
        for (int i = 0; i < document.history().count(); ++i) {
            names << document.history().text(i);
        }
        return names;
    }

    // Only DocumentError is caught; another exception ends the test as a failure.
    DocumentError::Kind failureOf(const std::function<void()>& verb) {
        try {
            verb();
        } catch (const DocumentError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no DocumentError";
        // Just satisfies the return type. The failure is already recorded above, so a test that
        // expects NoFileOpen cannot pass by this value.
        return DocumentError::Kind::NoFileOpen;
    }

    // Declared before the document, so the directory is destroyed after it.
    TempDir dir;
    EditorDocument document;
};

TEST_F(EditorDocumentTest, UndoOfAnAlternatePressPutsTheSearchPositionBack) {
    const std::size_t s = 5000;
    Firmware firmware(8000);
    // Addresses stand at 4954, 4886 and 4770. The last two are 116 apart, the distance one
    // alternate press moves the anchor. Each stored value is the image base plus the page offset,
    // so the first shows as 1000.
    firmware.signatureAt(s).addressAt(s - 46, 0x00200000 + 1000);
    firmware.addressAt(s - 114, 0x00200000 + 2000).addressAt(s - 230, 0x00200000 + 3000);
    document.setSearchMode(SearchMode::Automatic);
    openBytes(firmware.bytes);
    document.search();
    EXPECT_EQ(document.decText(), QStringLiteral("1000"));
    document.alternateSearch();
    EXPECT_EQ(document.decText(), QStringLiteral("2000"));
    document.undo();
    EXPECT_EQ(document.decText(), QStringLiteral("1000"));
    // If undo restored the fields but not the anchor, this press would go on to the third address
    // and show 3000.
    document.alternateSearch();
    EXPECT_EQ(document.decText(), QStringLiteral("2000"));
    // The hex field keeps the flash address, 0x200000 + 0x7D0, while the decimal field shows the
    // offset 2000.
    EXPECT_EQ(document.hexText(), QStringLiteral("002007D0"));
}

TEST_F(EditorDocumentTest, AnAlternatePressThatShowsNothingNewRecordsNoStep) {
    // Before any automatic search the presses read before the image's start: nothing shows,
    // yet each lowers the anchor for the next.
    openBytes(Firmware(3000).bytes);
    // Puts one step in the history, so the presses can be seen neither to add to it nor to remove
    // it.
    document.setDecText(QStringLiteral("12"));
    document.showPage();
    ASSERT_EQ(steps(), QStringList{QStringLiteral("Show page 12")});
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(failureOf([&] { document.alternateSearch(); }),
                  DocumentError::Kind::SlideshowUnreachable);
        // The anchor goes to -116, -232 and -348: it moves even when the press fails and records
        // nothing.
        EXPECT_EQ(document.anchor(), -116 * press);
        EXPECT_EQ(steps(), QStringList{QStringLiteral("Show page 12")});
        EXPECT_TRUE(document.history().canUndo());
    }
    EXPECT_EQ(document.decText(), QStringLiteral("12"));

    // An address whose page runs past the image's end is shown in the fields: that is a step.
    const std::size_t s = 5000;
    Firmware firmware(8000);
    firmware.signatureAt(s).addressAt(s - 46, 0x00200000 + 1000);
    // A page at 7800 would end at 8304, beyond the 8000 bytes of the image.
    firmware.addressAt(s - 114, 0x00200000 + 7800);
    document.setSearchMode(SearchMode::Automatic);
    openBytes(firmware.bytes, "second.fls");
    document.search();
    EXPECT_EQ(failureOf([&] { document.alternateSearch(); }),
              DocumentError::Kind::SlideshowUnreachable);
    EXPECT_EQ(document.decText(), QStringLiteral("7800"));
    // The press reports a failure and still records a step, because the fields changed. The first
    // file's step is gone, and the search itself added none.
    EXPECT_EQ(steps(), QStringList{QStringLiteral("Show page 7800")});
    document.undo();
    EXPECT_EQ(document.decText(), QStringLiteral("1000"));
}

TEST_F(EditorDocumentTest, UndoOfLoadBmpTakesThePictureBack) {
    QImage picture(84, 48, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The size given here differs from the picture's own; the stored picture keeps its 84 x 48.
    document.loadBmp(picture, QSize(89, 57));
    EXPECT_EQ(document.picture().size(), QSize(84, 48));
    EXPECT_EQ(document.cells().color(1), CellColor::Black);
    document.undo();
    // Picture and cells belong to one step, so a single undo has to take back both.
    EXPECT_TRUE(document.picture().isNull());
    EXPECT_EQ(document.cells(), CellGrid());
    document.redo();
    EXPECT_EQ(document.picture().size(), QSize(84, 48));
}

TEST_F(EditorDocumentTest, UpdateGraphicsRefusesAFractionalAddressAndWritesNothing) {
    const auto bytes = CountingBytes(4000);
    openBytes(bytes);
    document.setDecText(QStringLiteral("10.5"));
    document.showPage();  // go keeps its designed decode, byte by byte rounded
    // Leaves changed cells, so there is something to pack and the refusal can be seen to keep it.
    document.apply(QStringLiteral("Invert"), Invert);
    EXPECT_EQ(failureOf([&] { document.pack(); }), DocumentError::Kind::AddressNotWhole);
    EXPECT_FALSE(document.image().hasUnsavedBytes());
    EXPECT_TRUE(document.cellsChanged());
    // The refused pack must not appear as a step, so the latest one is still the inversion.
    EXPECT_EQ(document.history().undoText(), QStringLiteral("Invert"));
}

TEST_F(EditorDocumentTest, PagingFromANumberWhoseStepIsLostKeepsBothFields) {
    openBytes(CountingBytes(2000));
    // Near 1e300 neighbouring doubles lie far more than a page apart, so adding or taking 504
    // gives the same number. Four hundred nines do not fit a double at all. Paging has to refuse
    // both instead of rewriting the digits the user typed.
    for (const QString& dec : {QString(300, u'9'), QString(400, u'9'), u'-' + QString(300, u'9')}) {
        for (int direction : {-1, 1}) {
            SCOPED_TRACE(dec.size());
            SCOPED_TRACE(direction);
            document.setDecText(dec);
            // Fills the hex field from the decimal one, so there is a matching pair to compare
            // after the refusal.
            document.mirrorDec();
            const QString hex = document.hexText();
            EXPECT_EQ(failureOf([&] { document.stepPage(direction); }),
                      DocumentError::Kind::PageOutside);
            EXPECT_EQ(document.decText(), dec);
            EXPECT_EQ(document.hexText(), hex);
        }
    }
}

TEST_F(EditorDocumentTest, EveryVerbEndsTheOpenChangeAsItsOwnStepFirst) {
    struct Case {
        const char* name;
        std::function<void(EditorDocument&)> verb;
        QStringList steps;
    };
    // Each verb runs while a stroke is open, so "Paint" has to come first. The undo row lists only
    // "Paint": the stroke is closed as a step, then undone, and remains in the history for redo.
    const Case cases[] = {
        {"operation",
         [](EditorDocument& d) { d.apply(QStringLiteral("Invert"), Invert); },
         {"Paint", "Invert"}},
        {"go", [](EditorDocument& d) { d.showPage(); }, {"Paint", "Show page 0"}},
        {"Update Graphics", [](EditorDocument& d) { d.pack(); }, {"Paint", "Pack page at 0"}},
        {"undo", [](EditorDocument& d) { d.undo(); }, {"Paint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so the steps of one verb do not show up in the next.
        EditorDocument d;
        const std::string path = dir.file("image.fls");
        WriteFile(path, CountingBytes(1000));
        d.open(QString::fromStdString(path));
        d.setDecText(QStringLiteral("0"));
        CellsChange stroke(d, QStringLiteral("Paint"));
        stroke.setCell(9, CellColor::Black);
        c.verb(d);
        EXPECT_FALSE(stroke.isOpen());
        // The rest of the interrupted stroke is let go.
        const CellGrid after = d.cells();
        // Picks the colour the cell does not have, so that a write that got through would change
        // the grid.
        stroke.setCell(10,
                       after.color(10) == CellColor::Black ? CellColor::White : CellColor::Black);
        EXPECT_EQ(d.cells(), after);
        QStringList names;
        for (int i = 0; i < d.history().count(); ++i) {
            names << d.history().text(i);
        }
        EXPECT_EQ(names, c.steps);
    }
}

TEST_F(EditorDocumentTest, UndoAndRedoAfterAnInterruptedStrokeBringBackTheUsersCells) {
    CellsChange stroke(document, QStringLiteral("Paint"));
    stroke.setCell(9, CellColor::Black);
    // Copied while the stroke is still open; the inversion has to close it with exactly these
    // cells.
    CellGrid afterStroke = document.cells();
    document.apply(QStringLiteral("Invert"), Invert);
    const CellGrid inverted = document.cells();
    // The first undo takes back only the inversion, the second the stroke. Had both become one
    // step, the first would already give an empty grid.
    document.undo();
    EXPECT_EQ(document.cells(), afterStroke);
    document.undo();
    EXPECT_EQ(document.cells(), CellGrid());
    document.redo();
    document.redo();
    EXPECT_EQ(document.cells(), inverted);
}

TEST_F(EditorDocumentTest, ACancelledChangeLeavesNoStep) {
    {
        // The inner scope ends the change's lifetime before the checks, so its destructor is
        // covered too: after a cancel it must not record a step.
        CellsChange shape(document, QStringLiteral("Line"));
        CellGrid cells;
        cells.setColor(1, CellColor::Black);
        // Shows the cells in the document for the time being; the cancel has to put the former
        // ones back.
        shape.show(cells);
        shape.cancel();
    }
    EXPECT_EQ(document.cells(), CellGrid());
    EXPECT_EQ(document.history().count(), 0);
    EXPECT_FALSE(document.cellsChanged());
}

TEST_F(EditorDocumentTest, PackingTheShownPageUsesThePageShownNotTheAddressTypedSince) {
    const auto bytes = CountingBytes(4000);
    const std::string path = openBytes(bytes);
    document.setDecText(QStringLiteral("1000"));
    document.showPage();
    document.apply(QStringLiteral("Invert"), Invert);
    // Typing an address shows no page, so the cells still belong to the page at 1000.
    document.setDecText(QStringLiteral("2000"));
    document.packShownPage();
    EXPECT_FALSE(document.cellsChanged());
    // Inverting all cells flips every bit of the page. The cast is needed because ~ works on an
    // int and would give a negative number.
    EXPECT_EQ(document.image().byteAt(1000), std::uint8_t(~bytes[1000]));
    EXPECT_EQ(document.image().byteAt(2000), bytes[2000]);
    EXPECT_EQ(document.history().undoText(), QStringLiteral("Pack page at 1000"));
}

TEST_F(EditorDocumentTest, APageChosenByItsOffsetIsOneStepThatUndoTakesBack) {
    const auto bytes = CountingBytes(4000);
    openBytes(bytes);
    document.setDecText(QStringLiteral("7"));
    // Brings the hex field to 7 as well, so the undo has a known value to restore in both fields.
    document.mirrorDec();
    document.showPageAt(1234);
    EXPECT_EQ(document.decText(), QStringLiteral("1234"));
    // 1234 is 0x4D2. Here the hex field holds the plain offset, without the image base that a
    // search shows.
    EXPECT_EQ(document.hexText(), QStringLiteral("4D2"));
    EXPECT_EQ(document.history().undoText(), QStringLiteral("Show page 1234"));
    document.undo();
    EXPECT_EQ(document.decText(), QStringLiteral("7"));
    EXPECT_EQ(document.hexText(), QStringLiteral("7"));
}

TEST_F(EditorDocumentTest, APackAndItsUndoTellWhichBytesTheyWrote) {
    openBytes(CountingBytes(4000));
    std::vector<std::pair<std::int64_t, std::int64_t>> stored;
    // Only stored bytes are reported: showing the page and inverting the cells add nothing to the
    // list.
    QObject::connect(
        &document, &EditorDocument::bytesStored,
        [&](std::int64_t offset, std::int64_t count) { stored.emplace_back(offset, count); });
    document.setDecText(QStringLiteral("3000"));
    document.showPage();
    document.apply(QStringLiteral("Invert"), Invert);
    document.pack();
    document.undo();
    document.redo();
    using Range = std::pair<std::int64_t, std::int64_t>;
    // One range each for the pack, its undo and its redo. Undo writes the old bytes back over the
    // same 504, so a listener has to be told of it as well.
    EXPECT_THAT(stored,
                ::testing::ElementsAre(Range{3000, 504}, Range{3000, 504}, Range{3000, 504}));
}

// Bytes are open and cells are changed, but without a shown page there is no address the cells
// belong to.
TEST_F(EditorDocumentTest, PackingWithNoPageShownIsRefused) {
    openBytes(CountingBytes(4000));
    document.apply(QStringLiteral("Invert"), Invert);
    EXPECT_EQ(failureOf([&] { document.packShownPage(); }), DocumentError::Kind::NoPageShown);
    EXPECT_FALSE(document.image().hasUnsavedBytes());
}

TEST_F(EditorDocumentTest, SaveToAnotherNameMakesThatFileTheDocumentsFile) {
    const std::string path = openBytes(CountingBytes(1000));
    const QString target = QString::fromStdString(dir.file("other.fls"));
    document.save(target);
    EXPECT_EQ(document.filePath(), target);
    // The stamp is the new file's: a change to it by another program is noticed.
    WriteFile(dir.file("other.fls"), CountingBytes(999));
    EXPECT_TRUE(document.changedOnDisk(target));
    // The former file is no longer the document's own, so it is not reported as changed.
    EXPECT_FALSE(document.changedOnDisk(QString::fromStdString(path)));
}

TEST_F(EditorDocumentTest, ChangedOnDiskSeesEveryWayAnotherProgramChangesTheFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"replaced by rename",
         [&](const std::string& path) {
             // The replacement has the same length, so size cannot reveal it; the rename puts a
             // different file under the old name.
             WriteFile(path + ".new", CountingBytes(1000));
             std::filesystem::rename(path + ".new", path);
         }},
        {"rewritten in place with the old modification time put back",
         [](const std::string& path) {
             struct stat before {};
             // A failed ASSERT leaves only this lambda, not the whole test. The pause that follows
             // lets the clock move on, so the write gets a later change time than the file had
             // when opened.
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             ::usleep(20000);
             {
                 // Opening for both reading and writing keeps the content, so one byte is replaced
                 // and the length stays 1000.
                 std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                 file.seekp(10);
                 file.put(char(0x55));
             }
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             // The modification time can be set back, but the system updates the file's change
             // time on this very call. With size and modification time as before, that is the
             // trace left to notice.
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    // The working directory belongs to the whole process, so it is put back for the tests that run
    // later.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDocument d;
        WriteFile(dir.file("w2.fls"), CountingBytes(1000));
        // Opened by a relative name, saved to the full one that a dialog gives.
        d.open(QStringLiteral("w2.fls"));
        // The relative and the full name must be recognised as the same file, and an untouched
        // file must not be reported.
        EXPECT_FALSE(d.changedOnDisk(QString::fromStdString(dir.file("w2.fls"))));
        c.change(dir.file("w2.fls"));
        EXPECT_TRUE(d.changedOnDisk(QString::fromStdString(dir.file("w2.fls"))));
        EXPECT_TRUE(d.changedOnDisk(QStringLiteral("w2.fls")));
    }
    std::filesystem::current_path(cwd);
}

TEST_F(EditorDocumentTest, NamesAreUsedExactlyAsGiven) {
    WriteFile(dir.file("twin.fls"), CountingBytes(100));
    // The name ends in a blank. If it were trimmed, the existing file of 100 bytes would open
    // instead of the call failing.
    EXPECT_THROW(document.open(QString::fromStdString(dir.file("twin.fls "))), FileError);
    EXPECT_FALSE(document.isOpen());
    WriteFile(dir.file("twin.fls "), CountingBytes(200));
    document.open(QString::fromStdString(dir.file("twin.fls ")));
    // The two files differ in length, so 200 shows that the one with the blank was opened.
    EXPECT_EQ(document.image().length(), 200);
}

TEST_F(EditorDocumentTest, SaveWithNothingOpenIsRefused) {
    EXPECT_EQ(failureOf([&] { document.save(QString::fromStdString(dir.file("x.fls"))); }),
              DocumentError::Kind::NoFileOpen);
    // The refusal comes before the target is created, so no empty file is left behind.
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace kestrow
