/*
 * Checks how a picture file becomes cells: a test writes a file, answers the dialog with its path,
 * clicks Command6 and lists the black cells. Only pure black pixels that are not fully transparent
 * turn black, the picture is cropped or padded with white instead of being scaled, and a file that
 * cannot be read leaves everything as it was. Qt writes the ordinary pictures, and a small BMP
 * writer supplies the headers, alpha bytes and palette indices that Qt would not produce. Expected
 * cells follow the grid's numbering, 672 * (y / 8) + 8 * x + y % 8 + 1.
 */
#include <QImage>
#include <QLabel>

#include <functional>

#include <gmock/gmock.h>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::FormTest;
using ::testing::HasSubstr;
using testing::WriteFile;

class LoadBmpTest : public FormTest {
  protected:
    // A white picture with the given pixels black, written in the given format.
    QString writePicture(const char* name, QSize size, const std::vector<QPoint>& black,
                         QImage::Format format = QImage::Format_RGB32,
                         const char* fileFormat = "BMP") {
        // Drawn in 32 bits and converted when saving, because setPixel() takes a palette index
        // instead of a colour in the indexed formats.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (const QPoint& p : black) {
            image.setPixel(p, qRgb(0, 0, 0));
        }
        const QString path = QString::fromStdString(dir.file(name));
        // The file format is passed explicitly, so the name's ending does not decide it; one test
        // relies on this to store a PNG under a .bmp name.
        EXPECT_TRUE(image.convertToFormat(format).save(path, fileFormat));
        return path;
    }

    // Lists the black cells in ascending order and also expects that no cell is Blank, as a load
    // makes each cell black or white. Use it only after a successful load.
    std::vector<int> blackCells() const {
        std::vector<int> black;
        for (int n = 1; n <= kCellCount; ++n) {
            EXPECT_NE(cell(n), CellColor::Blank) << n;
            if (cell(n) == CellColor::Black) {
                black.push_back(n);
            }
        }
        return black;
    }

    void loadBmp(const QString& path) {
        dialogs.answerOpen(path);
        click("Command6");
    }

    QLabel* picture1() const { return control<QLabel>("Picture1"); }
};

TEST_F(LoadBmpTest, BlackPixelsOfEveryDepthBecomeBlackCells) {
    const std::vector<QPoint> corners = {{0, 0}, {83, 0}, {0, 47}, {83, 47}, {5, 10}};
    struct Case {
        const char* name;
        QImage::Format format;
    };
    const Case cases[] = {{"1-bit", QImage::Format_Mono},
                          {"8-bit", QImage::Format_Indexed8},
                          {"24-bit", QImage::Format_RGB888},
                          {"32-bit", QImage::Format_ARGB32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        loadBmp(writePicture("picture.bmp", {84, 48}, corners, c.format));
        // In ascending order, not in that of the corners. Pixel (5, 10) is cell 672 * 1 + 8 * 5 +
        // 2 + 1 = 715.
        EXPECT_EQ(blackCells(), (std::vector<int>{1, 665, 715, 3368, 4032}));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Pls. click Update Graphics Button"));
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Dont Forget!"));
        EXPECT_EQ(dialogs.messages[0].style, 0);
    }
    EXPECT_EQ(dialogs.openFilters.last(), QStringLiteral("flash Files (*.bmp)|*.bmp"));
    // Loading a picture fills the cells only; it does not count as opening a flash file.
    EXPECT_FALSE(form->image().loaded());
}

TEST_F(LoadBmpTest, PictureAreaShowsTheTopLeftCornerAtItsOwnSize) {
    // Pixel (150, 80) lies outside the 84 by 48 cells and must vanish. Scaling the picture down
    // would move it to about (63, 38) and make a cell there black.
    loadBmp(writePicture("big.bmp", {200, 100}, {{0, 0}, {150, 80}}));
    const QImage shown = picture1()->pixmap().toImage();
    EXPECT_EQ(shown.size(), picture1()->contentsRect().size());
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(blackCells(), std::vector<int>{1});
}

TEST_F(LoadBmpTest, SmallerPictureLeavesTheRestWhite) {
    // Paints the last cell black first, so that the load has something to wipe where the small
    // picture does not reach.
    form->Label1_MouseDown(4032, 1);
    loadBmp(writePicture("small.bmp", {10, 5}, {{9, 4}}));
    EXPECT_EQ(blackCells(), std::vector<int>{CellNumberAt({9, 4})});
    EXPECT_EQ(picture1()->pixmap().size(), QSize(10, 5));
}

TEST_F(LoadBmpTest, NearBlackIsWhite) {
    const QString path = writePicture("near.bmp", {84, 48}, {{3, 3}});
    QImage image(path);
    // Off by one in a single channel is already enough to be white; only (0, 0, 0) counts as
    // black.
    image.setPixel(4, 3, qRgb(1, 0, 0));
    image.setPixel(5, 3, qRgb(0, 0, 1));
    image.setPixel(6, 3, qRgb(20, 20, 20));
    ASSERT_TRUE(image.save(path, "BMP"));
    loadBmp(path);
    EXPECT_EQ(blackCells(), std::vector<int>{CellNumberAt({3, 3})});
}

TEST_F(LoadBmpTest, PictureOfAnotherFormatIsReadByItsContent) {
    loadBmp(writePicture("really-a-png.bmp", {84, 48}, {{7, 7}}, QImage::Format_RGB32, "PNG"));
    EXPECT_EQ(blackCells(), std::vector<int>{CellNumberAt({7, 7})});
}

TEST_F(LoadBmpTest, FileThatIsNoPictureChangesNothingAndSaysSo) {
    // A good picture is loaded first, so that there are cells and a preview that the failures
    // could damage.
    loadBmp(writePicture("good.bmp", {84, 48}, {{1, 1}}));
    const QImage shownBefore = picture1()->pixmap().toImage();
    // auto without a reference makes a copy; a reference to the form's own cells would be compared
    // with itself.
    const auto cellsBefore = form->cells();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated BMP header", {'B', 'M', 0x36, 0, 0, 0, 0, 0}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const std::string path = dir.file(std::string(c.name) + ".bmp");
        WriteFile(path, c.bytes);
        loadBmp(QString::fromStdString(path));
        const std::string text = onlyFailureMessage();
        EXPECT_THAT(text, HasSubstr("could not be loaded"));
        EXPECT_THAT(text, HasSubstr(path));
        EXPECT_EQ(form->cells(), cellsBefore);
        EXPECT_EQ(picture1()->pixmap().toImage(), shownBefore);
    }
}

// A BMP written byte by byte, for what Qt's writer never produces: 84 x 48, top-down.
class HandMadeBmp {
  public:
    // infoBytes 40 with a palette, or 108 (a version 4 header) with bit fields for 32 bits.
    HandMadeBmp(int depth, std::vector<QRgb> palette) : depth_(depth), palette_(palette) {}

    // Writes the file header, the info header, the palette and then the rows, asking pixel for the
    // raw value at each position: a palette index at 8 bits, the whole four-byte word at 32.
    std::vector<std::uint8_t> bytes(const std::function<std::uint32_t(int x, int y)>& pixel) const {
        const std::uint32_t info = depth_ == 32 ? 108 : 40;
        // Where the pixels start: 14 + 40 + 8 = 62 with two palette colours, 14 + 108 = 122 for 32
        // bits without a palette.
        const std::uint32_t offset = 14 + info + 4 * std::uint32_t(palette_.size());
        // Rows are rounded up to whole groups of 4 bytes. At 8 bits, (672 + 31) / 32 * 4 gives 84
        // bytes.
        const std::uint32_t row = (std::uint32_t(84 * depth_) + 31) / 32 * 4;
        std::vector<std::uint8_t> b;
        // Appends the n lowest bytes of v, lowest first, as BMP stores its numbers.
        const auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) {
                b.push_back(std::uint8_t(v >> (8 * i)));
            }
        };
        b.push_back('B');
        b.push_back('M');
        put(offset + row * 48, 4);
        put(0, 4);
        put(offset, 4);
        put(info, 4);
        put(84, 4);
        // A negative height marks the rows as running from the top down, which matches the order
        // of the loop below.
        put(std::uint32_t(-48), 4);
        put(1, 2);
        put(std::uint32_t(depth_), 2);
        put(depth_ == 32 ? 3 : 0, 4);  // bit fields, or none
        put(row * 48, 4);
        put(2835, 4);
        put(2835, 4);
        put(std::uint32_t(palette_.size()), 4);
        put(0, 4);
        if (info == 108) {
            // The masks for red, green, blue and alpha. Declaring an alpha mask is what gives the
            // fourth byte a meaning to the reader.
            put(0x00FF0000, 4);
            put(0x0000FF00, 4);
            put(0x000000FF, 4);
            put(0xFF000000, 4);
            put(0x73524742, 4);  // sRGB
            // Fills the rest of the 108-byte header with zeros, so that the pixels begin exactly
            // at the offset written above.
            b.resize(14 + info, 0);
        }
        for (QRgb c : palette_) {
            put(c & 0xFFFFFF, 4);
        }
        for (int y = 0; y < 48; ++y) {
            const std::size_t start = b.size();
            for (int x = 0; x < 84; ++x) {
                put(pixel(x, y), depth_ / 8);
            }
            b.resize(start + row, 0);
        }
        return b;
    }

  private:
    // Bits per pixel, a multiple of 8, since bytes() writes whole bytes for each pixel.
    int depth_;
    std::vector<QRgb> palette_;
};

TEST_F(LoadBmpTest, FullyTransparentPixelsAreNotBlack) {
    QImage image(84, 48, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0, so its colour alone would turn the whole grid black;
    // the alpha has to be looked at.
    image.fill(Qt::transparent);
    image.setPixel(10, 10, qRgba(0, 0, 0, 255));
    image.setPixel(20, 20, qRgba(0, 0, 0, 128));  // half transparent: its colour counts
    const QString path = QString::fromStdString(dir.file("transparent.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    loadBmp(path);
    EXPECT_EQ(blackCells(), (std::vector<int>{CellNumberAt({10, 10}), CellNumberAt({20, 20})}));
}

TEST_F(LoadBmpTest, PictureWhoseEveryPixelHasAlphaZeroIsReadAsOpaque) {
    // Here no pixel has any alpha, so the alpha tells nothing and the colours decide. In the test
    // above some pixels do have alpha, and those with 0 are left out.
    const auto bytes = HandMadeBmp(32, {}).bytes([](int x, int y) {
        return x == 3 && y == 4 ? 0x00000000u : 0x00FFFFFFu;  // alpha byte 0 everywhere
    });
    WriteFile(dir.file("alpha0.bmp"), bytes);
    loadBmp(QString::fromStdString(dir.file("alpha0.bmp")));
    EXPECT_EQ(blackCells(), std::vector<int>{CellNumberAt({3, 4})});
}

TEST_F(LoadBmpTest, PaletteIndexPastThePaletteIsNotBlackAndSaysNothingOnTheConsole) {
    const auto bytes = HandMadeBmp(8, {qRgb(0, 0, 0), qRgb(255, 255, 255)}).bytes([](int x, int y) {
        return x == 1 && y == 2 ? 0u : x == 2 ? 1u : 9u;  // 9: past the two colours
    });
    WriteFile(dir.file("indices.bmp"), bytes);
    // Static, because a message handler is a plain function pointer and a lambda with captures
    // does not convert to one. It is set to 0 again below, since the initialiser runs only once
    // per process.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) { ++warnings; });
    loadBmp(QString::fromStdString(dir.file("indices.bmp")));
    // Put back right after the load, so that messages from later code reach the usual handler
    // again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(blackCells(), std::vector<int>{CellNumberAt({1, 2})});
    EXPECT_EQ(warnings, 0);
}

TEST_F(LoadBmpTest, CancelledDialogChangesNothing) {
    loadBmp(QString());
    EXPECT_TRUE(dialogs.messages.empty());
    // A cancelled load does not even turn Blank cells white.
    EXPECT_EQ(cell(1), CellColor::Blank);
    EXPECT_TRUE(picture1()->pixmap().isNull());
}

}  // namespace
}  // namespace kestrow
