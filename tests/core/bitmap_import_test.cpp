/*
 * Checks how ImportBitmap turns a picture into black and white cells. The tests draw a picture in
 * memory, import it into a grid and compare the black cells with numbers worked out by hand. Those
 * numbers follow the grid's order: 8 cells down a column, then the next column to the right, with
 * 672 cells to a band of 8 rows.
 */
#include "bitmap_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

// A picture drawn as rows of text: '#' is black, '.' white, 'r' RGB(1, 0, 0), 'b' RGB(0, 0, 1),
// 'g' a dark grey, 't' fully transparent (its colour left at 0, as decoders leave it).
class DrawnPicture : public Picture {
  public:
    explicit DrawnPicture(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    DrawnPicture(int width, int height)
        : rows_(std::size_t(height), std::string(std::size_t(width), '.')) {}

    void set(int x, int y, char c) { rows_[std::size_t(y)][std::size_t(x)] = c; }

    // The first row stands for all, so the rows must be equally long; a picture without rows has
    // no first row to ask.
    int width() const override { return rows_.empty() ? 0 : int(rows_[0].size()); }
    int height() const override { return int(rows_.size()); }
    std::uint32_t rgbAt(int x, int y) const override {
        // Even when the picture is larger than the grid, the import may ask only for pixels that
        // have a cell.
        EXPECT_LT(x, kColumns);
        EXPECT_LT(y, kRows);
        switch (rows_[std::size_t(y)][std::size_t(x)]) {
            case '#':
            case 't':
                return 0x000000;
            case 'r':
                return 0x010000;
            case 'b':
                return 0x000001;
            case 'g':
                return 0x101010;
            default:
                return 0xFFFFFF;
        }
    }

    bool transparentAt(int x, int y) const override {
        return rows_[std::size_t(y)][std::size_t(x)] == 't';
    }

  private:
    std::vector<std::string> rows_;
};

std::vector<int> BlackCells(const CellGrid& cells) {
    std::vector<int> black;
    for (int cell = 1; cell <= kCellCount; ++cell) {
        // An import must colour the whole grid, so a cell left Blank fails here whatever list the
        // test expects.
        EXPECT_NE(cells.color(cell), CellColor::Blank);
        if (cells.color(cell) == CellColor::Black) {
            black.push_back(cell);
        }
    }
    return black;
}

TEST(ImportBitmap, CornersLandOnTheCornerCells) {
    DrawnPicture picture(84, 48);
    picture.set(0, 0, '#');
    picture.set(83, 0, '#');
    picture.set(0, 47, '#');
    picture.set(83, 47, '#');
    CellGrid cells;
    ImportBitmap(cells, picture);
    // Pixel (83, 0) lies 83 columns of 8 cells on: 1 + 664 = 665. Pixel (0, 47) is the last row of
    // the sixth band: 1 + 5 * 672 + 7 = 3368.
    EXPECT_EQ(BlackCells(cells), (std::vector<int>{1, 665, 3368, 4032}));
}

TEST(ImportBitmap, OnlyExactBlackIsSet) {
    DrawnPicture picture(84, 48);
    picture.set(5, 10, '#');
    picture.set(6, 10, 'r');
    picture.set(7, 10, 'b');
    picture.set(8, 10, 'g');
    CellGrid cells;
    ImportBitmap(cells, picture);
    // Row 10 is row 2 of the second band, and column 5 skips 5 * 8 cells, which gives cell 715.
    EXPECT_EQ(BlackCells(cells), (std::vector<int>{1 + 672 + 40 + 2}));
}

TEST(ImportBitmap, FullyTransparentPixelsAreNotBlack) {
    DrawnPicture picture(84, 48);
    picture.set(0, 0, 't');
    picture.set(1, 0, '#');
    CellGrid cells;
    ImportBitmap(cells, picture);
    EXPECT_EQ(BlackCells(cells), std::vector<int>{CellNumberAt({1, 0})});
}

TEST(ImportBitmap, SmallerPictureLeavesTheRestWhiteAndReplacesEverything) {
    // clang-format off
    const DrawnPicture picture({
        "#.",
        ".#",
        "##",
    });
    // clang-format on
    CellGrid cells;
    // This cell lies outside the small picture, so it turns white only if the import also writes
    // the cells beyond it.
    cells.setColor(4032, CellColor::Black);
    ImportBitmap(cells, picture);
    EXPECT_EQ(BlackCells(cells), (std::vector<int>{1, 3, 10, 11}));
}

TEST(ImportBitmap, LargerPictureCountsOnlyItsTopLeftCorner) {
    DrawnPicture picture(200, 100);
    for (int x = 0; x < 200; ++x) {
        for (int y = 48; y < 100; ++y) {
            picture.set(x, y, '#');
        }
    }
    for (int y = 0; y < 48; ++y) {
        for (int x = 84; x < 200; ++x) {
            picture.set(x, y, '#');
        }
    }
    picture.set(83, 47, '#');
    CellGrid cells;
    ImportBitmap(cells, picture);
    EXPECT_EQ(BlackCells(cells), (std::vector<int>{4032}));
}

TEST(ImportBitmap, EmptyPictureTurnsEveryCellWhite) {
    const DrawnPicture picture(0, 0);
    CellGrid cells;
    cells.setColor(1, CellColor::Black);
    ImportBitmap(cells, picture);
    EXPECT_TRUE(BlackCells(cells).empty());
}

}  // namespace
}  // namespace kestrow
