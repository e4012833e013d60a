/*
 * Checks the shape functions, the flood fill, the operations on a whole picture and the packed
 * form of a grid. The shape functions return lists of pixels, which Paint then puts into a grid.
 * Most expectations are drawn as text: Drawn turns rows of text into a grid and Corner turns the
 * top-left part of a grid back into text, so failures can be read as pictures.
 */
#include "drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_operations.h"

namespace kestrow {
namespace {

// The top-left corner of the picture as rows of text: '#' black, '.' white, ' ' Blank.
std::vector<std::string> Corner(const CellGrid& cells, int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const CellColor c = cells.color(CellNumberAt({x, y}));
            row += c == CellColor::Black ? '#' : c == CellColor::White ? '.' : ' ';
        }
        rows.push_back(row);
    }
    return rows;
}

// Spaces are skipped, as are the cells beyond the text, so all of these keep the state of a new
// grid.
CellGrid Drawn(const std::vector<std::string>& rows) {
    CellGrid cells;
    for (int y = 0; y < int(rows.size()); ++y) {
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            if (c != ' ') {
                cells.setColor(CellNumberAt({x, y}), c == '#' ? CellColor::Black : CellColor::White);
            }
        }
    }
    return cells;
}

CellGrid WhiteWith(const std::vector<Pixel>& pixels) {
    CellGrid cells;
    // A new grid is Blank, which Corner would show as spaces; clearing it first gives the '.'
    // background of the expected pictures.
    Clear(cells);
    Paint(cells, pixels, CellColor::Black);
    return cells;
}

// clang-format off
TEST(Drawing, ShapesBetweenTwoCorners) {
    EXPECT_EQ(Corner(WhiteWith(LinePixels({0, 0}, {6, 2})), 7, 3), (std::vector<std::string>{
        "##.....",
        "..###..",
        ".....##"}));
    // A line has one pixel for each step along its longer side, both ends included: 6 - 0 + 1 = 7,
    // in either direction.
    EXPECT_EQ(LinePixels({6, 2}, {0, 0}).size(), 7u);
    // The corners are given bottom right first, so the shape must not depend on their order.
    EXPECT_EQ(Corner(WhiteWith(RectanglePixels({4, 3}, {0, 0})), 6, 5), (std::vector<std::string>{
        "#####.",
        "#...#.",
        "#...#.",
        "#####.",
        "......"}));
    EXPECT_EQ(Corner(WhiteWith(FilledRectanglePixels({1, 1}, {3, 2})), 5, 4), (std::vector<std::string>{
        ".....",
        ".###.",
        ".###.",
        "....."}));
    EXPECT_EQ(Corner(WhiteWith(EllipsePixels({0, 0}, {8, 6})), 9, 7), (std::vector<std::string>{
        "..#####..",
        ".#.....#.",
        "#.......#",
        "#.......#",
        "#.......#",
        ".#.....#.",
        "..#####.."}));
}

TEST(Drawing, EllipsesAreSymmetricAndShapesAreClippedToTheGrid) {
    // The boxes are 10 x 6, 38 x 29 and 2 x 11 pixels. An even side puts the centre between two
    // pixels, where rounding could easily make the halves differ.
    for (const auto& [a, b] : {std::pair{Pixel{0, 0}, Pixel{9, 5}}, std::pair{Pixel{3, 2}, Pixel{40, 30}},
                               std::pair{Pixel{10, 10}, Pixel{11, 20}}}) {
        const CellGrid cells = WhiteWith(EllipsePixels(a, b));
        for (int y = a.y; y <= b.y; ++y) {
            for (int x = a.x; x <= b.x; ++x) {
                const bool black = cells.color(CellNumberAt({x, y})) == CellColor::Black;
                // The mirror column of x is a.x + b.x - x: in the box from 3 to 40, column 5 pairs
                // with column 38.
                ASSERT_EQ(black, cells.color(CellNumberAt({a.x + b.x - x, y})) == CellColor::Black);
                ASSERT_EQ(black, cells.color(CellNumberAt({x, a.y + b.y - y})) == CellColor::Black);
            }
        }
    }
    // The line leaves the grid after column 83. The pixels beyond it must be dropped, while those
    // inside stay where the unclipped line has them: at x = 83 the height is 46.5, drawn in row
    // 47.
    CellGrid cells = WhiteWith(LinePixels({80, 45}, {90, 50}));
    EXPECT_EQ(cells.color(CellNumberAt({83, 47})), CellColor::Black);
    Paint(cells, RectanglePixels({-5, -5}, {2, 2}), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({2, 0})), CellColor::Black);
}

TEST(Drawing, FloodFillTakesThe4ConnectedRegionWithBlankAsWhite) {
    CellGrid cells = Drawn({
        " ..#...",
        "..#.#..",
        "###..#.",
        "...#..."});
    // The fill covers five cells, the Blank start among them. Pixel (3, 1) touches the region only
    // at a corner, so it stays white.
    FloodFill(cells, {0, 0}, CellColor::Black);
    EXPECT_EQ(Corner(cells, 7, 4), (std::vector<std::string>{
        "####...",
        "###.#..",
        "###..#.",
        "...#..."}));
    // Now the start is black, so the black region is what turns white. Pixels (4, 1) and (3, 3)
    // touch it only diagonally and stay black.
    FloodFill(cells, {0, 2}, CellColor::White);
    EXPECT_EQ(Corner(cells, 7, 4), (std::vector<std::string>{
        ".......",
        "....#..",
        ".....#.",
        "...#..."}));
}

TEST(PictureOperations, WholePictureOperationsGiveBlackAndWhite) {
    const std::vector<std::string> start = {
        "#. ",
        "..#"};
    CellGrid cells = Drawn(start);
    Invert(cells);
    EXPECT_EQ(Corner(cells, 3, 2), (std::vector<std::string>{".##", "##."}));
    cells = Drawn(start);
    FlipHorizontally(cells);
    // The black pixels of the start are (0, 0) and (2, 1); mirrored in 84 columns they land on 83
    // - 0 and 83 - 2.
    EXPECT_EQ(cells.color(CellNumberAt({83, 0})), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({81, 1})), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({0, 0})), CellColor::White);
    cells = Drawn(start);
    FlipVertically(cells);
    EXPECT_EQ(cells.color(CellNumberAt({0, 47})), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({2, 46})), CellColor::Black);
    cells = Drawn(start);
    Shift(cells, -1, 0);  // left: column 0 comes in at the right
    EXPECT_EQ(cells.color(CellNumberAt({83, 0})), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({1, 1})), CellColor::Black);
    cells = Drawn(start);
    Shift(cells, 0, -1);  // up: row 0 comes in at the bottom
    EXPECT_EQ(cells.color(CellNumberAt({0, 47})), CellColor::Black);
    EXPECT_EQ(cells.color(CellNumberAt({2, 0})), CellColor::Black);
    // Down undoes the shift up, and right then left cancel out, so the start comes back with its
    // Blank cell turned white.
    Shift(cells, 0, 1);
    Shift(cells, 1, 0);
    Shift(cells, -1, 0);
    EXPECT_EQ(Corner(cells, 3, 2), (std::vector<std::string>{"#..", "..#"}));
    Clear(cells);
    for (int n = 1; n <= kCellCount; ++n) {
        ASSERT_EQ(cells.color(n), CellColor::White);
    }
}
// clang-format on

TEST(PackedCells, KeepsEveryColourBlankIncluded) {
    CellGrid cells;
    // Steps of 3 from 1 give odd and even numbers in turn, so black, white and untouched Blank
    // cells all occur.
    for (int n = 1; n <= kCellCount; n += 3) {
        cells.setColor(n, n % 2 ? CellColor::Black : CellColor::White);
    }
    EXPECT_EQ(PackedCells(cells).unpack(), cells);
    // Three states need 2 bits a cell: 4032 * 2 / 8 = 1008 bytes, which leaves no room for extra
    // fields.
    EXPECT_LE(sizeof(PackedCells), 1008u);
}

}  // namespace
}  // namespace kestrow
