/*
 * Drives the Pages window through a real main form: byte images are built in memory, opened in the
 * form, and scanned for pictures, and the tests then read what the candidate list, the wall of
 * tiles and the score strip show. The image helpers use fixed seeds, so an expected offset can be
 * written down as a number. The fixture opens the window either with its scan still running, for
 * tests that cancel, pack or close in mid-scan, or with the scan finished. Packs, undo and opens
 * go through the main form, and the tests check that the window follows. Scan results are compared
 * with a direct scan of the same bytes and with the command line tool.
 */
#include <QLabel>
#include <QListView>
#include <QProgressBar>

#include <QElapsedTimer>
#include <QPointer>

#include <random>
#include <sstream>

#include "drawing.h"
#include "form_fixture.h"
#include "page_codec.h"
#include "pages/candidate_model.h"
#include "pages/page_wall.h"
#include "pages/pages_window.h"
#include "pages/score_strip.h"
#include "panel/lcd_preview.h"
#include "picture_operations.h"
#include "run_process.h"

namespace kestrow::testing {
namespace {

// Odd, and 209 bytes into a page of 504 when pages are counted from 0, so a scan that tried only
// page starts or even offsets would miss the picture. In hexadecimal it is 0x186A1, the form that
// the tests of the labels look for.
constexpr int kPlanted = 100001;

// Bytes that look like nothing, the same every run.
std::vector<std::uint8_t> noise(std::size_t size) {
    // The standard fixes the output of mt19937 for a given seed, so the bytes are the same with
    // every library. A new seed could bring up a chance candidate and upset the tests that expect
    // none in noise.
    std::mt19937 random(19);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        // The cast keeps the low 8 bits of each 32-bit draw.
        b = std::uint8_t(random());
    }
    return bytes;
}

// Noise with a drawn picture planted at an odd offset.
std::vector<std::uint8_t> imageWithPicture(std::size_t size = 200'000) {
    // The size has to reach a whole page past kPlanted, 100,505 bytes or more, because the copy
    // below does not check the end of the vector.
    std::vector<std::uint8_t> bytes = noise(size);
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({2, 2}, {81, 45}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({30, 12}, {34, 35}), CellColor::Black);
    Paint(cells, LinePixels({35, 24}, {52, 12}), CellColor::Black);
    const PageBytes page = EncodePageBytes(cells);
    std::copy(page.begin(), page.end(), bytes.begin() + kPlanted);
    return bytes;
}

// The helpers build on one another: startPages clicks the button and returns while the scan runs,
// and openPages adds the waiting. A test that must catch the scan at work has to use startPages.
class PagesWindowTest : public FormTest {
  protected:
    // Looks the button up by its visible text, which ends in the single ellipsis character U+2026
    // and not in three dots.
    QPushButton* findButton() const {
        auto* b = form->findChild<QPushButton*>(QString::fromUtf8("Find picture\u2026"));
        EXPECT_NE(b, nullptr);
        return b;
    }

    // Opens content in manual mode and the Pages window on it, its scan just started.
    PagesWindow& startPages(const std::vector<std::uint8_t>& content) {
        // Manual mode comes first because the tests type into Dec, which automatic mode disables.
        choose(SearchMode::Manual);
        open(content);
        QTest::mouseClick(findButton(), Qt::LeftButton);
        PagesWindow* window = pages();
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // The same, its scan done.
    PagesWindow& openPages(const std::vector<std::uint8_t>& content) {
        PagesWindow& window = startPages(content);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The limit is generous because images of several megabytes are scanned here, on machines
        // of any speed. The wait runs the event loop, so the scan can report its end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.scanning(); }, 120000));
        // Handles what the end of the scan has queued, such as repaints, before a test grabs
        // pixels or reads labels.
        QApplication::processEvents();
        return window;
    }

    // Types offset into Dec and draws a picture into the cells there, not yet packed.
    void drawPictureAt(int offset) {
        // The address is set before the drawing because a later click on Command7 packs the cells
        // at the offset that Dec then holds. Until that click the image's bytes stay as they were.
        text1()->setText(QString::number(offset));
        form->changeCells(QStringLiteral("Draw"), [](CellGrid& cells) {
            Clear(cells);
            Paint(cells, EllipsePixels({2, 2}, {81, 45}), CellColor::Black);
            Paint(cells, FilledRectanglePixels({30, 12}, {34, 35}), CellColor::Black);
        });
    }

    // Null until the button has been clicked for the first time. Closing the window only hides it,
    // so afterwards this still finds the same object.
    PagesWindow* pages() const { return form->findChild<PagesWindow*>(QStringLiteral("Pages")); }

    // Finds a child by object name and, if asked, by type. The check is an EXPECT because the
    // ASSERT macros return without a value and so do not compile in a function that returns one.
    template <typename Widget = QWidget>
    Widget* in(PagesWindow& window, const QString& name) const {
        auto* widget = window.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
};

// Choosing a mode is not enough to enable the button; opening an image is. The window itself is
// made on demand, so none exists yet at the end.
TEST_F(PagesWindowTest, FindPictureNeedsAnOpenImage) {
    EXPECT_FALSE(findButton()->isEnabled());
    EXPECT_EQ(findButton()->accessibleName(), QString::fromUtf8("Find picture\u2026"));
    choose(SearchMode::Manual);
    EXPECT_FALSE(findButton()->isEnabled());
    open(noise(2000));
    EXPECT_TRUE(findButton()->isEnabled());
    EXPECT_EQ(pages(), nullptr);
}

// Follows one candidate from the list into the editor and back out by undo. The offset is checked
// in each form it takes: the model's number, the accessible text, the hexadecimal label, and the
// Dec and Hex fields.
TEST_F(PagesWindowTest, ThePlantedPictureIsTheBestCandidateAndEnterShowsIt) {
    const auto content = imageWithPicture();
    PagesWindow& window = openPages(content);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pages"));
    EXPECT_EQ(window.accessibleName(), QStringLiteral("Pages"));
    EXPECT_FALSE(window.isModal());

    auto* list = in<QListView>(window, QStringLiteral("Best candidates"));
    ASSERT_GE(list->model()->rowCount(), 1);
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data(CandidateModel::kOffsetRole).toLongLong(), kPlanted);
    EXPECT_TRUE(first.data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("Candidate 1: offset 100001, score ")));
    EXPECT_TRUE(first.data(Qt::DisplayRole).toString().contains(QStringLiteral("0x186A1")));
    EXPECT_EQ(in<QLabel>(window, QStringLiteral("Scan status"))->text(),
              QStringLiteral("Scan done"));

    // Kept so that the undo can be checked against what Dec held before, whatever that was.
    const QString decBefore = text1()->text();
    list->setFocus();
    list->setCurrentIndex(first);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(text1()->text(), QStringLiteral("100001"));
    EXPECT_EQ(text2()->text(), QStringLiteral("186A1"));
    expectPage(content, kPlanted);
    EXPECT_EQ(form->history().undoText(), QStringLiteral("Show page 100001"));

    // Showing a page is a single undo step: one click takes back both the address and the cells.
    click("Undo");
    EXPECT_EQ(text1()->text(), decBefore);
    EXPECT_EQ(cell(1), CellColor::Blank);
}

// Automatic mode disables Dec for typing, yet a chosen candidate still has to write its offset
// there. The keypad's Enter is pressed here, which Qt reports as another key than Return.
TEST_F(PagesWindowTest, ChoosingAPageWorksInAutomaticModeToo) {
    const auto content = imageWithPicture();
    PagesWindow& window = openPages(content);
    choose(SearchMode::Automatic);
    ASSERT_FALSE(text1()->isEnabled());
    ASSERT_TRUE(findButton()->isEnabled());
    auto* list = in<QListView>(window, QStringLiteral("Best candidates"));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(text1()->text(), QStringLiteral("100001"));
    EXPECT_EQ(text2()->text(), QStringLiteral("186A1"));
    expectPage(content, kPlanted);
}

// The address is typed and its page shown before the Pages window exists, since the wall takes its
// phase from the page shown when it opens.
TEST_F(PagesWindowTest, TheWallOpensInThePhaseOfThePageShown) {
    choose(SearchMode::Manual);
    open(noise(20'000));
    QTest::keyClicks(text1(), QStringLiteral("1001"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    QTest::mouseClick(findButton(), Qt::LeftButton);
    PagesWindow* window = pages();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // 1001 lies 497 bytes into its page of 504: the wall's tiles start there, so the page
    // shown is one of them.
    EXPECT_EQ(in<QLineEdit>(*window, QStringLiteral("Offset"))->text(), QStringLiteral("497"));
    // Tile 0 starts at 497, so tile 1 starts at 497 + 504 = 1001.
    EXPECT_EQ(window->wall().offsetOfTile(1), 1001);
}

// Works through typing, buttons and keys as one chain, then checks how the field rewrites what was
// typed.
TEST_F(PagesWindowTest, TheOffsetFieldAndTheMovesSetTheFirstTile) {
    PagesWindow& window = openPages(noise(20'000));
    auto* offset = in<QLineEdit>(window, QStringLiteral("Offset"));
    EXPECT_EQ(window.wall().offsetOfTile(0), 0);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::int64_t first;
    };
    const auto type = [&](const char* text) {
        // Selecting the old text makes the typed keys replace it. No Enter follows, so the steps
        // below also show that the wall follows the field while it is being typed in.
        offset->selectAll();
        QTest::keyClicks(offset, QString::fromLatin1(text));
    };
    const auto press = [&](const char* name) {
        QTest::mouseClick(in<QPushButton>(window, QString::fromUtf8(name)), Qt::LeftButton);
    };
    // The steps depend on their order, as each starts from the offset the last one left: 16 + 1 =
    // 17, + 84 = 101, + 504 = 605, and back again. A step put in or moved changes the expected
    // values after it.
    const Step steps[] = {
        {"decimal", [&] { type("1000"); }, 1000},
        {"hexadecimal", [&] { type("0x10"); }, 16},
        {"+1", [&] { press("Forward one column (1 byte)"); }, 17},
        {"+84", [&] { press("Forward one band (84 bytes)"); }, 101},
        {"+504", [&] { press("Forward one page (504 bytes)"); }, 605},
        {"-504", [&] { press("Back one page (504 bytes)"); }, 101},
        {"-84", [&] { press("Back one band (84 bytes)"); }, 17},
        {"-1", [&] { press("Back one column (1 byte)"); }, 16},
        {"Ctrl+Right", [&] { QTest::keyClick(&window.wall(), Qt::Key_Right, Qt::ControlModifier); },
         17},
        {"Ctrl+Page Down",
         [&] { QTest::keyClick(&window.wall(), Qt::Key_PageDown, Qt::ControlModifier); }, 521},
        {"not below 0",
         [&] {
             // Typing 0 first puts the wall at its lower limit, so the press that follows has
             // nowhere to go and must leave it at 0.
             type("0");
             press("Back one column (1 byte)");
         },
         0},
        {"not past the last page", [&] { type("19999"); }, 20'000 - kPageBytes},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(window.wall().offsetOfTile(0), step.first);
        // Whatever the move, the wall must be scrolled to its start, with the first tile one gap
        // below the top edge.
        EXPECT_EQ(window.wall().tileRect(0).top(), PageWall::kGap);
    }
    // Enter, or leaving the field, shows the offset that the wall took, in its plain form.
    QTest::keyClick(offset, Qt::Key_Return);
    // The last step typed 19999, but the last whole page of 20,000 bytes starts at 19,496, so that
    // is the number the field must show.
    EXPECT_EQ(offset->text(), QString::number(20'000 - kPageBytes));
    struct Typed {
        const char* text;
        const char* shown;
    };
    // The order matters here too: "abc" is no number and leaves the 7 of the entry before it. A
    // leading zero does not mean octal, so "012" gives 12 and not 10.
    const Typed typed[] = {{"  12  ", "12"}, {"-0", "0"},  {"0x1F", "31"},
                           {"+7", "7"},      {"abc", "7"}, {"012", "12"}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        type(t.text);
        QTest::keyClick(offset, Qt::Key_Return);
        EXPECT_EQ(offset->text(), QString::fromLatin1(t.shown));
        // The text and the wall must agree, so that a rewritten field cannot hide an offset the
        // wall did not take.
        EXPECT_EQ(window.wall().offsetOfTile(0), offset->text().toLongLong());
    }
}

// Covers both directions: moving in the editor moves the mark on the wall, and choosing a tile on
// the wall loads its page into the editor.
TEST_F(PagesWindowTest, TheMarkedTileFollowsTheEditorAndEnterOnATileShowsIt) {
    const auto content = noise(20'000);
    PagesWindow& window = openPages(content);
    PageWall& wall = window.wall();
    // No page is shown yet, although an empty Dec reads as the address 0.
    EXPECT_EQ(wall.markedTile(), std::nullopt);
    // Compares the first tile pixel for pixel with the plain page, so a mark drawn around or over
    // it would show. Both sides are converted because QImage treats images of different formats as
    // unequal.
    const QImage unmarked =
        wall.viewport()->grab(wall.tileRect(0)).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(unmarked,
              LcdPageAt(content, 0).scaled(unmarked.size()).convertToFormat(QImage::Format_RGB32));

    // The wall starts at 0, so its tiles lie at 0, 504, 1008 and so on. Command4 steps the editor
    // forward a page, to 504 and then 1008, and Command3 steps it back. The mark may follow a
    // little later than the click, hence the waits.
    click("Command4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return wall.markedTile() == 1; }, 2000));
    click("Command4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return wall.markedTile() == 2; }, 2000));
    click("Command3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return wall.markedTile() == 1; }, 2000));

    // A page of another phase has no tile on this wall.
    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Forward one column (1 byte)")),
                      Qt::LeftButton);
    QApplication::processEvents();
    // The tiles now start at 1, 505, 1009 and so on, while the editor still shows the page at 504,
    // which is none of them.
    EXPECT_EQ(wall.markedTile(), std::nullopt);

    wall.setFocus();
    QTest::keyClick(&wall, Qt::Key_Home);
    EXPECT_EQ(wall.offsetOfTile(0), 1);
    // Two steps from tile 0 lead to tile 2, at 1 + 2 * 504 = 1009. Moving the selection leaves the
    // editor alone until Return is pressed.
    QTest::keyClick(&wall, Qt::Key_Right);
    QTest::keyClick(&wall, Qt::Key_Right);
    QTest::keyClick(&wall, Qt::Key_Return);
    EXPECT_EQ(text1()->text(), QStringLiteral("1009"));
    expectPage(content, 1009);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wall.markedTile() == 2; }, 2000));

    QTest::keyClick(&wall, Qt::Key_End);
    EXPECT_EQ(wall.currentTile(), wall.tileCount() - 1);
    QTest::mouseDClick(wall.viewport(), Qt::LeftButton, {}, wall.tileRect(0).center());
    EXPECT_EQ(text1()->text(), QStringLiteral("1"));
}

// Decodes the image's bytes on its own instead of calling LcdPageAt, so a mistake in the shared
// drawing code cannot cancel itself out.
TEST_F(PagesWindowTest, TheTilesShowTheDecodedPages) {
    const auto content = imageWithPicture();
    PagesWindow& window = openPages(content);
    PageWall& wall = window.wall();
    // Puts the planted picture on tile 3, with pages of noise before it.
    wall.setBase(kPlanted - 3 * kPageBytes);
    QApplication::processEvents();
    const QImage shown = wall.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto [first, last] = wall.visibleTiles();
    ASSERT_GE(last - first, 3);
    for (std::int64_t tile = first; tile <= std::min(last, first + 5); ++tile) {
        const std::int64_t offset = wall.offsetOfTile(tile);
        SCOPED_TRACE(offset);
        const QRect r = wall.tileRect(tile);
        // A tile cut off by the edge of the viewport has no pixels there to read, so it is passed
        // over.
        if (!shown.rect().contains(r)) {
            continue;
        }
        for (int y = 0; y < kRows * PageWall::kScale; ++y) {
            for (int x = 0; x < kColumns * PageWall::kScale; ++x) {
                const int column = x / PageWall::kScale;
                const int row = y / PageWall::kScale;
                // A page is stored in bands of eight rows, one byte a column, the lowest bit at
                // the top. Row 19 of column 10, for example, is bit 3 of byte 84 * 2 + 10 = 178 of
                // the page.
                const std::uint8_t byte =
                    content[std::size_t(offset + kColumns * (row / 8) + column)];
                const QRgb expected =
                    (byte >> (row % 8)) & 1 ? LcdPreview::kInk : LcdPreview::kBackground;
                // An ASSERT, so that a wrong tile reports its first bad pixel and stops instead of
                // reporting thousands.
                ASSERT_EQ(shown.pixel(r.topLeft() + QPoint(x, y)), expected)
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

// Packs, undoes, redoes, scans afresh and opens another file in one window. The list must give the
// same answer whether it was brought up to date in part or by a full scan.
TEST_F(PagesWindowTest, APackAndItsUndoUpdateTheScanAndANewOpenScansAgain) {
    constexpr int kAt = 5001;
    const auto content = noise(40'000);
    PagesWindow& window = openPages(content);
    const auto offsets = [&] {
        std::vector<std::int64_t> found;
        for (const ScanCandidate& c : window.candidateModel().candidates()) {
            found.push_back(c.offset);
        }
        return found;
    };
    const auto scanned = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.scanning(); }, 10000));
        QApplication::processEvents();
    };
    // The noise alone yields no candidate, so whatever is listed later comes from the pack.
    ASSERT_EQ(offsets(), std::vector<std::int64_t>{});
    // The base sets the phase, 5001 % 504 = 465, which makes 5001 the start of tile 5001 / 504 =
    // 9. Only then can going to the offset bring the picture's own tile into view.
    window.wall().setBase(kAt % kPageBytes);
    window.wall().goToOffset(kAt);
    QApplication::processEvents();
    const QRect tile = window.wall().tileRect(kAt / kPageBytes);
    // The tile is grabbed from the viewport several times below, which needs it wholly in view.
    ASSERT_TRUE(window.wall().viewport()->rect().contains(tile));

    // A picture drawn and packed at an odd offset of the noise.
    drawPictureAt(kAt);
    click("Command7");
    // Only the pages around the pack are scored again, at once.
    EXPECT_FALSE(window.scanning());
    EXPECT_EQ(offsets(), std::vector<std::int64_t>{kAt});
    const auto tileShows = [&](const QImage& page) {
        const QImage shown =
            window.wall().viewport()->grab(tile).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == page.scaled(page.size() * PageWall::kScale);
    };
    // The expected bytes are the old content with one page replaced by what the form's image now
    // holds there.
    std::vector<std::uint8_t> packed = content;
    for (int k = 0; k < kPageBytes; ++k) {
        packed[std::size_t(kAt + k)] = form->image().byteAt(kAt + k);
    }
    EXPECT_TRUE(tileShows(LcdPageAt(packed, kAt)));

    click("Undo");
    EXPECT_EQ(offsets(), std::vector<std::int64_t>{});
    EXPECT_TRUE(tileShows(LcdPageAt(content, kAt)));

    // The redo leaves the image changed, so opening the other file further down asks about saving.
    // The answer has to be ready before then.
    dialogs.answerSaveChanges(Dialogs::SaveChoice::Discard);
    click("Redo");
    EXPECT_EQ(offsets(), std::vector<std::int64_t>{kAt});
    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Scan again")), Qt::LeftButton);
    scanned();
    EXPECT_EQ(offsets(), std::vector<std::int64_t>{kAt});

    // No click on Scan again is needed: the open window starts over by itself, and the old
    // candidate at 5001 must be gone from the list.
    open(imageWithPicture(), "other.fls");
    EXPECT_TRUE(window.scanning());
    scanned();
    EXPECT_EQ(offsets(), std::vector<std::int64_t>{kPlanted});
}

// The strip squeezes the whole image into its width, so one column stands for many bytes and a
// click cannot name an exact offset.
TEST_F(PagesWindowTest, TheScoresAreDarkAtThePictureAndAClickThereBringsItIntoTheWall) {
    const auto content = imageWithPicture();
    PagesWindow& window = openPages(content);
    auto* strip = in<ScoreStrip>(window, QStringLiteral("Scores"));
    const int x = strip->xOf(kPlanted);
    const QImage shown = strip->grab().toImage();
    // The shade runs from 0 for black to 255 for white and is read at half the strip's height.
    const auto shade = [&](int at) { return qGray(shown.pixel(at, strip->height() / 2)); };
    EXPECT_LT(shade(x), 128);
    EXPECT_GT(shade(strip->xOf(kPlanted / 2)), 200);

    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->height() / 2));
    PageWall& wall = window.wall();
    const std::int64_t current = wall.offsetOfTile(wall.currentTile());
    // The current tile has to be the one that holds the clicked offset: it starts at or before it
    // and ends after it.
    EXPECT_LE(current, strip->offsetAt(x));
    EXPECT_GT(current + kPageBytes, strip->offsetAt(x));
    const auto [first, last] = wall.visibleTiles();
    EXPECT_GE(wall.currentTile(), first);
    EXPECT_LE(wall.currentTile(), last);
}

// The image is 24 MiB so that the scan is still running when Cancel is clicked. The scan must
// count as stopped as soon as the click returns, with no wait.
TEST_F(PagesWindowTest, CancelStopsTheScanAndTheWindowStaysUsable) {
    PagesWindow& window = startPages(noise(24 * 1024 * 1024));
    auto* cancel = in<QPushButton>(window, QStringLiteral("Cancel"));
    ASSERT_TRUE(window.scanning());
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(window.scanning());
    EXPECT_FALSE(cancel->isEnabled());
    QApplication::processEvents();
    EXPECT_EQ(in<QLabel>(window, QStringLiteral("Scan status"))->text(),
              QStringLiteral("Scan cancelled"));
    EXPECT_LT(in<QProgressBar>(window, QStringLiteral("Scan progress"))->value(), 1000);

    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Forward one page (504 bytes)")),
                      Qt::LeftButton);
    EXPECT_EQ(window.wall().offsetOfTile(0), kPageBytes);
    // The wall now starts at 504 and Command4 takes the editor from 0 to 504, so the mark belongs
    // on tile 0.
    click("Command4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.wall().markedTile() == 0; }, 2000));
}

// An image of a few kinds of bytes in blocks, with pictures planted across it: large enough
// that a scan takes it in shares, one thread each.
std::vector<std::uint8_t> mixedImage(std::size_t size) {
    std::mt19937 random(23);
    std::vector<std::uint8_t> bytes(size);
    constexpr std::size_t kBlock = 48 * 1024;
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t end = std::min(size, at + kBlock);
        // One draw picks the kind of a whole 48 KiB block. The kinds share one generator, so a
        // change in how many draws a kind uses alters all the blocks after it.
        const auto kind = random() % 5;
        for (std::size_t i = at; i < end; ++i) {
            switch (kind) {
                case 0:
                    bytes[i] = std::uint8_t(random());
                    break;
                case 1:
                    bytes[i] = 0x00;
                    break;
                case 2:
                    bytes[i] = 0xFF;
                    break;
                case 3:
                    // Each value lasts three bytes, so the pattern repeats every 768.
                    bytes[i] = std::uint8_t(i / 3);
                    break;  // a counter
                default:
                    // The literal has 14 characters including the written zero, so the indexes 0
                    // to 13 take in that zero but not the one that ends the string.
                    bytes[i] = std::uint8_t(" etaoinshrdlu\0"[random() % 14]);
                    break;
            }
        }
    }
    CellGrid cells;
    // The condition keeps the whole page inside the image. For the 6 MiB image used below this
    // plants seven pictures, from 100,003 to 6,082,009.
    for (std::size_t at = 100'003; at + kPageBytes < size; at += 997'001) {
        Clear(cells);
        // Varies the shapes from picture to picture: the first offset gives 9, and as 997,001
        // leaves 2 when divided by 17, the next give 11, 13, 15, 0 and so on.
        const int r = int(at % 17);
        Paint(cells, EllipsePixels({2 + r, 2}, {81, 45 - r}), CellColor::Black);
        Paint(cells, LinePixels({0, r}, {83, 47 - r}), CellColor::Black);
        const PageBytes page = EncodePageBytes(cells);
        std::copy(page.begin(), page.end(), bytes.begin() + std::ptrdiff_t(at));
    }
    return bytes;
}

// Holds the window's list against the command line tool's output for the same image, as both
// should rank the same pages in the same order.
TEST_F(PagesWindowTest, TheCandidatesAreKestrowClisScan) {
    const auto content = mixedImage(6 * 1024 * 1024 + 5);
    PagesWindow& window = openPages(content);
    const std::vector<ScanCandidate> shown = window.candidateModel().candidates();
    ASSERT_GE(shown.size(), 5U);

    const std::string path = dir.file("image.fls");
    // Asks the tool for as many candidates as the window's scan keeps, not for the number it
    // lists. The cut to the listed number comes after the parsing.
    const ProcessResult cli = RunProcess(
        KESTROW_CLI, {"scan", "--top", std::to_string(PagesWindow::kKept), path}, dir.path());
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    // Each line: the image's name, the rank, the offset and the score to three places.
    std::vector<ScanCandidate> listed;
    std::istringstream lines(cli.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, rank, offset, score;
        std::getline(fields, name, '\t');
        std::getline(fields, rank, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, score, '\t');
        listed.push_back({std::stoll(offset), std::stod(score)});
    }
    listed.resize(std::min(listed.size(), PagesWindow::kCandidates));
    // The loop indexes both lists, so unequal lengths have to end the test here.
    ASSERT_EQ(shown.size(), listed.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].offset, listed[i].offset);
        // The tool prints three decimals, so rounding alone can put a score off by up to 0.0005.
        EXPECT_NEAR(shown[i].score, listed[i].score, 0.0005);
    }
}

TEST_F(PagesWindowTest, PacksDuringAScanUpdateItWithoutStartingAgain) {
    constexpr int kAt = 5001;
    const auto content = noise(8 * 1024 * 1024);
    choose(SearchMode::Manual);
    open(content);
    // Drawn before the window opens, so that the first pack can follow at once while the scan is
    // still young.
    drawPictureAt(kAt);
    QTest::mouseClick(findButton(), Qt::LeftButton);
    PagesWindow& window = *pages();
    auto* progress = in<QProgressBar>(window, QStringLiteral("Scan progress"));
    ASSERT_TRUE(window.scanning());
    // Update Graphics again and again, with a turn of the event loop between: each time the
    // picture or its inverse. A scan that started again at each would never end.
    QElapsedTimer clock;
    clock.start();
    int packs = 0;
    int lastProgress = 0;
    // The time limit turns a scan that never ends into a failure at the check after the loop
    // instead of a hang.
    while (window.scanning() && clock.elapsed() < 120'000) {
        // Inverting on every other round gives picture, inverse, inverse, picture and so on, so
        // the bytes at the offset keep changing during the scan.
        if (packs % 2 == 1) {
            click("Invert");
        }
        click("Command7");
        ++packs;
        // Progress may stand still but not fall, which is how a scan that had started over would
        // give itself away.
        EXPECT_GE(progress->value(), lastProgress);
        lastProgress = progress->value();
        // Runs the event loop for a moment, without which the scan could not deliver its results
        // and progress.
        QTest::qWait(20);
    }
    ASSERT_FALSE(window.scanning());
    EXPECT_GE(packs, 1);
    EXPECT_EQ(in<QLabel>(window, QStringLiteral("Scan status"))->text(),
              QStringLiteral("Scan done"));
    // What the window lists is what a scan of the image as it now stands finds.
    std::vector<ScanCandidate> expected = ScanImage(form->image().bytes(), PagesWindow::kKept);
    expected.resize(std::min(expected.size(), PagesWindow::kCandidates));
    // Exact equality is right here, scores included, because neither list has passed through
    // rounded text.
    EXPECT_EQ(window.candidateModel().candidates(), expected);
    ASSERT_FALSE(expected.empty());
    // Holds whichever of the two was packed last: the inverse must rank first just as the picture
    // does.
    EXPECT_EQ(expected.front().offset, kAt);
}

TEST_F(PagesWindowTest, APackAfterCancelKeepsTheScanCancelled) {
    constexpr int kAt = 70'001;
    PagesWindow& window = startPages(noise(8 * 1024 * 1024));
    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_FALSE(window.scanning());

    // The pack, its undo and its redo each change the image. None of them may start the scan again
    // or take a new copy of the image.
    drawPictureAt(kAt);
    click("Command7");
    click("Undo");
    click("Redo");
    QApplication::processEvents();
    EXPECT_FALSE(window.scanning());
    EXPECT_EQ(window.scanCopyBytes(), 0U);
    EXPECT_EQ(in<QLabel>(window, QStringLiteral("Scan status"))->text(),
              QStringLiteral("Scan cancelled"));
    EXPECT_TRUE(in<QPushButton>(window, QStringLiteral("Scan again"))->isEnabled());

    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Scan again")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.scanning(); }, 120'000));
    ASSERT_FALSE(window.candidateModel().candidates().empty());
    // The new scan reads the image as the redo left it, so the picture packed while the scan stood
    // cancelled is now found.
    EXPECT_EQ(window.candidateModel().candidates().front().offset, kAt);
}

TEST_F(PagesWindowTest, APackBeforeTheStripsScoresLeavesTheStripUnscored) {
    // Cancelled after the candidates and before the strip's scores: the strip has none, and a
    // pack scores no part of it alone, which would show it dark there and blank elsewhere.
    constexpr int kAt = 3'000'001;
    // The planted picture gives the wait below a candidate to see, and 64 MiB leaves time to
    // cancel between the candidates and the strip's scores.
    PagesWindow& window = startPages(imageWithPicture(64 * 1024 * 1024));
    // Also stops waiting if the scan ends, so a machine that is too fast fails at once, with the
    // message below, instead of using up the two minutes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.candidateModel().candidates().empty() || !window.scanning(); },
        120'000));
    ASSERT_TRUE(window.scanning()) << "the strip's scores came before the test could cancel";
    QTest::mouseClick(in<QPushButton>(window, QStringLiteral("Cancel")), Qt::LeftButton);
    auto* strip = in<ScoreStrip>(window, QStringLiteral("Scores"));
    const auto shades = [&] {
        const QImage shown = strip->grab().toImage();
        const auto shade = [&](std::int64_t at) {
            return qGray(shown.pixel(strip->xOf(at), strip->height() / 2));
        };
        // One shade where the pack will go, at about 3 million, and one far from it, at about 12
        // million.
        return std::pair{shade(kAt), shade(kAt * 4)};
    };
    const auto before = shades();

    drawPictureAt(kAt);
    click("Command7");
    QApplication::processEvents();
    // The pack must leave both places as they were, and they must look alike, as a strip without
    // scores has nothing to tell them apart.
    EXPECT_EQ(shades(), before);
    EXPECT_EQ(before.first, before.second);
}

// The scan works on a copy of the image as large as the image itself, so one left behind by a
// closed window would hold 8 MiB here.
TEST_F(PagesWindowTest, ClosingThePagesWindowReleasesTheScansCopy) {
    PagesWindow& window = startPages(noise(8 * 1024 * 1024));
    ASSERT_TRUE(window.scanning());
    EXPECT_EQ(window.scanCopyBytes(), std::size_t{8 * 1024 * 1024});
    window.close();
    EXPECT_FALSE(window.scanning());
    EXPECT_EQ(window.scanCopyBytes(), 0U);
    // Opened again, it scans again, and lets the copy go when done.
    QTest::mouseClick(findButton(), Qt::LeftButton);
    EXPECT_TRUE(window.scanning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.scanning(); }, 120'000));
    EXPECT_EQ(window.scanCopyBytes(), 0U);
}

// A QPointer turns null when its object is destroyed, so reading it at the moment the document
// goes tells which went first. If the document's signal did not come at all, the flag would stay
// false and the test would fail.
TEST_F(PagesWindowTest, ThePagesWindowIsGoneBeforeTheDocument) {
    PagesWindow& window = openPages(noise(2000));
    QPointer<PagesWindow> alive(&window);
    bool goneFirst = false;
    QObject::connect(&form->document(), &QObject::destroyed, [&] { goneFirst = alive.isNull(); });
    // Destroys the form inside the test, while the pointer and the flag that the lambda refers to
    // still exist.
    form.reset();
    EXPECT_TRUE(goneFirst);
}

// The Pages window is a window of its own on the screen, so it could outstay a main window that
// did not close it.
TEST_F(PagesWindowTest, ClosingTheMainWindowClosesThePagesWindow) {
    PagesWindow& window = openPages(noise(2000));
    ASSERT_TRUE(window.isVisible());
    form->close();
    EXPECT_FALSE(window.isVisible());
}

// Esc hides the window without deleting it, so the reference stays valid and the button brings
// back the same object instead of making a second one.
TEST_F(PagesWindowTest, EscClosesThePagesWindowAndFindOpensItAgain) {
    PagesWindow& window = openPages(noise(2000));
    QTest::keyClick(&window.wall(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    QTest::mouseClick(findButton(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(pages(), &window);
}

}  // namespace
}  // namespace kestrow::testing
