/*
 * Checks the conversion of coloured pictures to black and white cells and the automatic choice of
 * a threshold. The pictures are computed by small functions of x and y, so flat areas, ramps and
 * patterns need no image data. Short runs of a row are compared as text with results that can be
 * worked out by hand.
 */
#include "grey_conversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kestrow {
namespace {

// A picture whose every pixel's colour a function gives; 't' marks fully transparent pixels.
class FunctionPicture : public Picture {
  public:
    FunctionPicture(std::function<std::uint32_t(int, int)> colour,
                    std::function<bool(int, int)> transparent = {}, int width = kColumns,
                    int height = kRows)
        : colour_(std::move(colour)),
          transparent_(std::move(transparent)),
          width_(width),
          height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::uint32_t rgbAt(int x, int y) const override { return colour_(x, y); }
    // The function is optional. Calling an empty std::function throws, so it is tested first, and
    // without it the whole picture is opaque.
    bool transparentAt(int x, int y) const override { return transparent_ && transparent_(x, y); }

  private:
    std::function<std::uint32_t(int, int)> colour_;
    std::function<bool(int, int)> transparent_;
    int width_;
    int height_;
};

std::uint32_t grey(int level) {
    // Repeats the level in red, green and blue: 128 becomes 0x808080. Levels must stay within 0 to
    // 255, or they would carry into the next channel.
    return std::uint32_t(level) * 0x010101u;
}

// The first pixels of row y as text: '#' black, '.' white.
std::string row(const CellGrid& cells, int y, int count) {
    std::string text;
    for (int x = 0; x < count; ++x) {
        text += cells.color(CellNumberAt({x, y})) == CellColor::Black ? '#' : '.';
    }
    return text;
}

CellGrid converted(const Picture& picture, Conversion method, int threshold = 128,
                   bool invert = false) {
    CellGrid cells;
    ConvertPicture(cells, picture, {method, threshold, invert});
    return cells;
}

TEST(ConvertPicture, ThresholdSplitsAtTheLevel) {
    for (const auto& [level, expected] : {std::pair{127, '#'}, {128, '.'}, {129, '.'}}) {
        SCOPED_TRACE(level);
        // The level is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        const FunctionPicture flat([level = level](int, int) { return grey(level); });
        EXPECT_EQ(row(converted(flat, Conversion::Threshold), 0, 1)[0], expected);
    }
    // A ramp of 3 levels a column: columns 0 to 42 lie below 128.
    const FunctionPicture ramp([](int x, int) { return grey(3 * x); });
    const CellGrid cells = converted(ramp, Conversion::Threshold);
    // Column 42 has level 126 and column 43 has 129, so 43 black pixels come before the first
    // white one.
    EXPECT_EQ(row(cells, 47, 45), std::string(43, '#') + "..");
    // No level is below 0, so with this threshold even the black column 0 turns white.
    EXPECT_EQ(row(converted(ramp, Conversion::Threshold, 0), 0, 3), "...");
    EXPECT_EQ(row(converted(ramp, Conversion::Threshold, 128, true), 0, 45),
              std::string(43, '.') + "##");
    // Pure red weighs 0.299 * 255 = 76.2 and pure green 0.587 * 255 = 149.7. The second shows that
    // the level is rounded, since cutting it off would give 149.
    EXPECT_EQ(GreyLevel(0xFF0000), 76);
    EXPECT_EQ(GreyLevel(0x00FF00), 150);
}

TEST(ConvertPicture, EachMethodOnAFlatMiddleGrey) {
    // Worked by hand: Floyd-Steinberg 128 -> white (error -127), then 128 - 55 = 73 -> black
    // (73), 128 + 31 = 159 -> white (-96), 128 - 42 = 86 -> black. Atkinson 128 -> white
    // (-127, -15 to the next two), 113 -> black (+14), 127 -> black (+15), 157 -> white.
    // Bayer: the first row's indices 0 32 8 40 2 34 10 42 give thresholds 2 130 34 162 ...
    const FunctionPicture flat([](int, int) { return grey(128); });
    EXPECT_EQ(row(converted(flat, Conversion::FloydSteinberg), 0, 4), ".#.#");
    EXPECT_EQ(row(converted(flat, Conversion::Atkinson), 0, 4), ".##.");
    EXPECT_EQ(row(converted(flat, Conversion::OrderedBayer8), 0, 8), ".#.#.#.#");
    // The second row of the Bayer matrix starts with 48 16 56 24, which gives thresholds 194 66
    // 226 98, so black comes first here.
    EXPECT_EQ(row(converted(flat, Conversion::OrderedBayer8), 1, 8), "#.#.#.#.");
    EXPECT_EQ(row(converted(flat, Conversion::ExactBlack), 0, 4), "....");
}

TEST(ConvertPicture, BlackAndWhiteStayAsTheyAreAndTransparencyIsWhite) {
    // The colour function makes (0, 0) black, so only its transparency can turn it white.
    const FunctionPicture checker([](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; },
                                  [](int x, int y) { return x == 0 && y == 0; });
    for (Conversion method :
         {Conversion::ExactBlack, Conversion::Threshold, Conversion::FloydSteinberg,
          Conversion::Atkinson, Conversion::OrderedBayer8}) {
        SCOPED_TRACE(int(method));
        // Pure black and white leave no error to pass on, so the dithering methods must keep the
        // pattern as well, also next to the transparent corner.
        const CellGrid cells = converted(checker, method);
        EXPECT_EQ(row(cells, 0, 6), "..#.#.");  // the transparent corner, then the pattern
        EXPECT_EQ(row(cells, 1, 6), ".#.#.#");
        EXPECT_EQ(row(cells, 2, 6), "#.#.#.");
    }
    const FunctionPicture nearBlack([](int, int) { return 0x010000u; });
    // The colour is not exactly 0 and so is white here, but its grey level rounds to 0, which is
    // below 128 in the next check.
    EXPECT_EQ(row(converted(nearBlack, Conversion::ExactBlack), 0, 1), ".");
    EXPECT_EQ(row(converted(nearBlack, Conversion::Threshold), 0, 1), "#");
}

TEST(OtsuThreshold, SplitsABimodalHistogramBetweenItsModes) {
    const FunctionPicture bimodal([](int x, int) { return grey(x < 30 ? 50 : 200); });
    // Any threshold from 51 to 200 separates the two greys equally well; the lowest is returned,
    // and 50 lies just below it.
    EXPECT_EQ(OtsuThreshold(bimodal), 51);
    const FunctionPicture noisy(
        [](int x, int y) { return grey((x < 42 ? 40 : 210) + (x * 7 + y * 3) % 11 - 5); });
    // The noise adds -5 to 5, so the dark side covers 35 to 45 and the light side 205 to 215. A
    // threshold above 45 and up to 205 keeps them apart.
    const int t = OtsuThreshold(noisy);
    EXPECT_GT(t, 45);
    EXPECT_LE(t, 205);
    const FunctionPicture flat([](int, int) { return grey(90); });
    // A single grey offers no split, so the middle value 128 is the answer.
    EXPECT_EQ(OtsuThreshold(flat), 128);
}

TEST(OtsuThreshold, CountsOnlyThePixelsThatASmallPictureHas) {
    // Two greys in 40 x 20: the white of the screen beyond it is no third mode.
    const FunctionPicture small([](int x, int) { return grey(x < 20 ? 90 : 160); }, {}, 40, 20);
    // Counting the 3232 cells outside the picture as white would move the best split between 160
    // and 255, giving 161 instead of 91.
    EXPECT_EQ(OtsuThreshold(small), 91);
}

}  // namespace
}  // namespace kestrow
