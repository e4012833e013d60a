/*
 * Pins the conversions between typed text and numbers: lenient parsing, rounding to a 32-bit
 * integer, and decimal and hexadecimal output. Parsing and decimal output are tied together,
 * because text written by DecimalText has to give the same value when ParseNumber reads it.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "errors.h"

namespace kestrow {
namespace {

TEST(ParseNumber, ReadsTheLeadingNumberLeniently) {
    struct Case {
        const char* text;
        double expected;
    };
    // Reading skips leading blanks and stops at the first character that does not fit, so "1.2.3"
    // gives 1.2 and text without a number gives 0. An exponent is not read. The prefix &H needs
    // its capital H and takes digits of either case: "&H1fz" is 1F, or 31.
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"  12  ", 12},
        {"1u2", 1},
        {"-504", -504},
        {"+7", 7},
        {"10.5", 10.5},
        {".5", 0.5},
        {"5.", 5},
        {"1.2.3", 1.2},
        {"-.25", -0.25},
        {"12 34", 12},
        {"1e5", 1},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"&HFF", 255},
        {"&H1fz", 31},
        {"&H", 0},
        {"&HFFFFFFFF", 4294967295.0},
        {"  &H10", 16},
        {"&h10", 0},
        {"\"5", 0},
        {"007", 7},
        {"10000000000000504", 10000000000000504.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumber(c.text), c.expected);
    }
}

TEST(ParseNumber, MinusZeroIsPlainZero) {
    // Negative zero compares equal to 0, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(ParseNumber("-0")));
    EXPECT_EQ(DecimalText(ParseNumber("-0")), "0");
}

TEST(WholeNumber, RoundsHalvesToEvenAndChecksTheSigned32BitRange) {
    struct Case {
        double value;
        std::optional<std::int32_t> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range is checked after rounding: 2147483647.5 goes to the even 2147483648 and is
    // refused, while -2147483648.5 goes to -2147483648 and fits.
    const Case cases[] = {
        {10.5, 10},
        {11.5, 12},
        {12.5, 12},
        {-0.5, 0},
        {-1.5, -2},
        {2.4, 2},
        {2.6, 3},
        {-2.6, -3},
        {2147483647.4, 2147483647},
        {2147483647.5, std::nullopt},
        {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, std::nullopt},
        {1e300, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WholeNumber(c.value), c.expected);
    }
}

TEST(DecimalText, WritesPlainDigitsThatReadBack) {
    EXPECT_EQ(DecimalText(std::int64_t{-504}), "-504");
    EXPECT_EQ(DecimalText(std::int64_t{4292870143}), "4292870143");
    struct Case {
        double value;
        const char* expected;
    };
    // At 1e16 a double holds only even integers, so adding 504 is still exact and all digits must
    // appear.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {504, "504"},
        {-504, "-504"},
        {514.5, "514.5"},
        {0.1, "0.1"},
        {1e16 + 504, "10000000000000504"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DecimalText(c.value), c.expected);
        EXPECT_EQ(ParseNumber(DecimalText(c.value)), c.value);
    }
    // An exponent would break reading back, since ParseNumber stops at the letter e.
    EXPECT_EQ(DecimalText(1e300).find('e'), std::string::npos);
}

TEST(DecimalText, NumberThatIsNotFiniteHasNoText) {
    for (double v : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        EXPECT_THROW(DecimalText(v), OutOfRangeError);
    }
    // Four hundred nines exceed the largest double, about 1.8e308, and adding 504 does not make
    // the value finite again.
    EXPECT_THROW(DecimalText(ParseNumber(std::string(400, '9')) + 504), OutOfRangeError);
}

// Negatives are written as 32-bit values: -504 is 2^32 - 504, or FFFFFE08. HexText adds no leading
// zeros, whereas ByteHex pads to two digits.
TEST(HexText, WritesUpperCaseWithTwosComplementForNegatives) {
    EXPECT_EQ(HexText(0), "0");
    EXPECT_EQ(HexText(7), "7");
    EXPECT_EQ(HexText(255), "FF");
    EXPECT_EQ(HexText(504), "1F8");
    EXPECT_EQ(HexText(-504), "FFFFFE08");
    EXPECT_EQ(HexText(-1), "FFFFFFFF");
    EXPECT_EQ(HexText(std::numeric_limits<std::int32_t>::min()), "80000000");
    EXPECT_EQ(ByteHex(0x0C), "0C");
    EXPECT_EQ(ByteHex(0x00), "00");
    EXPECT_EQ(ByteHex(0xAB), "AB");
}

}  // namespace
}  // namespace kestrow
