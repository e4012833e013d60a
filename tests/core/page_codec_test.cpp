/*
 * Pins how a page of 504 bytes in a flash image turns into 4032 cells and back. The fixture writes
 * bytes to a file, loads them as the image and keeps a copy, so a test can decode or encode a page
 * and compare the whole image with what it held before. The two directions treat the image's edges
 * differently: decoding throws at the first byte outside, while encoding drops such bytes and
 * writes the rest.
 */
#include "page_codec.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::TempDir;
using testing::WriteFile;

constexpr CellColor B = CellColor::Black;
constexpr CellColor W = CellColor::White;

class PageCodecTest : public ::testing::Test {
  protected:
    // The bytes are kept in content as well, as the expected state of everything an encode must
    // leave alone.
    void load(const std::vector<std::uint8_t>& bytes) {
        content = bytes;
        WriteFile(dir.file("image.fls"), bytes);
        image.load(dir.file("image.fls"));
    }

    // The byte that decoding made of cells 8k + 1 .. 8k + 8.
    static int decodedByte(const CellGrid& cells, int k) {
        int value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const CellColor c = cells.color(8 * k + bit + 1);
            // A blank cell would count as a clear bit below, just like a white one, so it has to
            // be ruled out here.
            EXPECT_NE(c, CellColor::Blank);
            value |= (c == B ? 1 : 0) << bit;
        }
        return value;
    }

    // Cells not listed stay Blank, which encodes the same as White.
    static CellGrid gridWithBlack(std::initializer_list<int> blackCells) {
        CellGrid cells;
        for (int cell : blackCells) {
            cells.setColor(cell, B);
        }
        return cells;
    }

    std::vector<std::uint8_t> bytes() const { return {image.bytes().begin(), image.bytes().end()}; }

    TempDir dir;
    FlashImage image;
    std::vector<std::uint8_t> content;
};

TEST_F(PageCodecTest, ByteBitsPaintEightCellsLowestBitFirst) {
    std::vector<std::uint8_t> bytes(504, 0);
    bytes[0] = 0xA5;
    load(bytes);
    CellGrid cells;
    DecodePage(image, 0, cells);
    // 0xA5 is 10100101 in binary; read from the lowest bit it gives 1, 0, 1, 0, 0, 1, 0, 1, with 1
    // as black.
    const CellColor expected[] = {B, W, B, W, W, B, W, B};
    for (int cell = 1; cell <= 8; ++cell) {
        EXPECT_EQ(cells.color(cell), expected[cell - 1]) << "cell " << cell;
    }
    for (int cell = 9; cell <= kCellCount; ++cell) {
        ASSERT_EQ(cells.color(cell), W) << "cell " << cell;
    }
}

TEST_F(PageCodecTest, SingleBlackCellsEncodeToTheirByteAndBit) {
    struct Case {
        int cell;
        int byte;
        std::uint8_t value;
    };
    // Cell n lies in byte (n - 1) / 8 at bit (n - 1) % 8. For 672 that is 671 / 8 = 83 with
    // remainder 7, hence 0x80.
    const Case cases[] = {{1, 0, 0x01},    {8, 0, 0x80},    {9, 1, 0x01},
                          {672, 83, 0x80}, {673, 84, 0x01}, {4032, 503, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // Starting from set bits shows that encoding also clears bits and does not merely add
        // black ones.
        load(std::vector<std::uint8_t>(504, 0xFF));
        EncodePage(image, 0, gridWithBlack({c.cell}));
        std::vector<std::uint8_t> expected(504, 0);
        expected[std::size_t(c.byte)] = c.value;
        EXPECT_EQ(bytes(), expected);
    }
}

TEST_F(PageCodecTest, BlankAndWhiteBothEncodeAsClearBits) {
    load(std::vector<std::uint8_t>(504, 0xFF));
    CellGrid cells;
    cells.setColor(10, W);
    EncodePage(image, 0, cells);
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>(504, 0));
}

TEST_F(PageCodecTest, CellNumbersMapToPixels) {
    struct Case {
        int cell;
        Pixel pixel;
    };
    // Cells run down eight pixels, then one column right, and after 84 columns drop to the next
    // band of eight rows. Cell 715 has index 714, which is column 89 and bit 2; 89 - 84 puts it at
    // x 5 in the second band, y 8 + 2.
    const Case cases[] = {{1, {0, 0}},    {8, {0, 7}},     {9, {1, 0}},
                          {665, {83, 0}}, {672, {83, 7}},  {673, {0, 8}},
                          {715, {5, 10}}, {3368, {0, 47}}, {4032, {83, 47}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(PixelOfCell(c.cell), c.pixel);
        EXPECT_EQ(CellNumberAt(c.pixel), c.cell);
    }
    // The round trip over all cells proves that no two cells share a pixel.
    for (int cell = 1; cell <= kCellCount; ++cell) {
        ASSERT_EQ(CellNumberAt(PixelOfCell(cell)), cell);
    }
}

TEST_F(PageCodecTest, DecodeThenEncodeLeavesTheImageUnchanged) {
    load(CountingBytes(2000));
    // These black cells must be overwritten, or the comparison with the fresh grid below would
    // fail.
    CellGrid cells = gridWithBlack({1, 2, 3});
    DecodePage(image, 700, cells);
    for (int k = 0; k < kPageBytes; ++k) {
        ASSERT_EQ(decodedByte(cells, k), content[std::size_t(700 + k)]) << "byte " << k;
    }
    CellGrid again;
    DecodePage(image, 700, again);
    EXPECT_EQ(again, cells);
    EncodePage(image, 700, cells);
    EXPECT_EQ(bytes(), content);
}

TEST_F(PageCodecTest, PageAtTheEndOfTheImage) {
    const int size = 1500;
    load(CountingBytes(size));
    CellGrid cells;
    DecodePage(image, size - 504, cells);
    EXPECT_EQ(decodedByte(cells, 503), content[size - 1]);

    // One byte further: 503 bytes are painted, then the last one fails.
    CellGrid partly = gridWithBlack({4025, 4032});
    EXPECT_THROW(DecodePage(image, size - 503, partly), OutOfRangeError);
    EXPECT_EQ(decodedByte(partly, 502), content[size - 1]);
    EXPECT_EQ(partly.color(4024), content[size - 1] & 0x80 ? B : W);
    for (int cell = 4025; cell <= 4031; ++cell) {
        EXPECT_EQ(partly.color(cell), cell == 4025 ? B : CellColor::Blank) << cell;
    }
    EXPECT_EQ(partly.color(4032), B);

    // Encoding there writes the 503 bytes that fit and drops the last.
    EncodePage(image, size - 503, gridWithBlack({1, 4032}));
    auto expected = content;
    // The page starts at offset 997, so bytes 997 to 1499 are written. Cell 1 sets the first of
    // them, and the bit of cell 4032 is lost with byte 503.
    std::fill(expected.begin() + (size - 503), expected.end(), 0);
    expected[size - 503] = 0x01;
    EXPECT_EQ(bytes(), expected);
}

TEST_F(PageCodecTest, NegativeAddress) {
    load(CountingBytes(600));
    CellGrid cells = gridWithBlack({1});
    const CellGrid before = cells;
    // Page byte 0 would be at offset -8, so decoding fails before it paints a cell.
    EXPECT_THROW(DecodePage(image, -8, cells), OutOfRangeError);
    EXPECT_EQ(cells, before);

    // Page bytes 0 to 7 fall before the image; bytes 8 to 503 land at offsets 0 to 495.
    EncodePage(image, -8, gridWithBlack({8 * 8 + 1, 503 * 8 + 8}));
    auto expected = content;
    std::fill(expected.begin(), expected.begin() + 496, 0);
    expected[0] = 0x01;
    expected[495] = 0x80;
    EXPECT_EQ(bytes(), expected);
}

TEST_F(PageCodecTest, FractionalAddressesRoundEachPositionHalfToEven) {
    load(CountingBytes(1200));
    CellGrid cells;
    DecodePage(image, 10.5, cells);
    // 10.5, 11.5, 12.5, 13.5 ... round to 10, 12, 12, 14 ...
    const int expectedOffsets[] = {10, 12, 12, 14, 14, 16};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(decodedByte(cells, k), content[std::size_t(expectedOffsets[k])]) << k;
    }
    // With 10.4 no position is a tie, so each rounds down and the page is read without gaps or
    // repeats.
    DecodePage(image, 10.4, cells);
    for (int k = 0; k < kPageBytes; ++k) {
        ASSERT_EQ(decodedByte(cells, k), content[std::size_t(10 + k)]) << k;
    }

    // Encoding at 10.5 starts at offset 10 and leaves 9 alone. Offset 11 is cleared too, although
    // the decode from 10.5 above never reads it, so the two directions do not pair up at
    // fractional addresses.
    EncodePage(image, 10.5, gridWithBlack({1}));
    EXPECT_EQ(image.byteAt(9), content[9]);
    EXPECT_EQ(image.byteAt(10), 0x01);
    EXPECT_EQ(image.byteAt(11), 0x00);
}

TEST_F(PageCodecTest, NothingLoaded) {
    CellGrid cells = gridWithBlack({5});
    const CellGrid before = cells;
    try {
        DecodePage(image, 0, cells);
        FAIL() << "no failure";
    } catch (const OutOfRangeError& e) {
        EXPECT_STREQ(e.what(), "no flash file is open");
    }
    EXPECT_EQ(cells, before);
    // With no image, encoding has nowhere to write and does nothing, where decoding throws.
    EXPECT_NO_THROW(EncodePage(image, 0, cells));
    EXPECT_FALSE(image.loaded());
}

TEST_F(PageCodecTest, AddressesBeyondThirtyTwoBits) {
    load(CountingBytes(600));
    CellGrid cells = gridWithBlack({1});
    // The first value rounds to 2147483648, one above the signed 32-bit range; the others lie
    // outside it already.
    for (double address : {2147483647.5, -2147483649.0, 1e10, 1e300}) {
        SCOPED_TRACE(address);
        EXPECT_THROW(DecodePage(image, address, cells), OutOfRangeError);
        EXPECT_THROW(EncodePage(image, address, cells), OutOfRangeError);
        EXPECT_EQ(bytes(), content);
    }
    // The largest offset is accepted; its page lies wholly beyond the image and is dropped.
    EXPECT_NO_THROW(EncodePage(image, 2147483647.0, cells));
    EXPECT_EQ(bytes(), content);
    try {
        DecodePage(image, 2000, cells);
        FAIL() << "no failure";
    } catch (const OutOfRangeError& e) {
        EXPECT_STREQ(e.what(),
                     "page byte 0 at offset 2000 is outside the flash image of 600 bytes");
    }
}

}  // namespace
}  // namespace kestrow
