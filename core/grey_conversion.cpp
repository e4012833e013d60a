#include "grey_conversion.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kestrow {

namespace {

constexpr int kWhite = 255;

// The grey levels of the sampled area, row by row.
std::vector<int> greyLevels(const Picture& picture) {
    std::vector<int> levels(std::size_t(kColumns) * kRows, kWhite);
    const int width = picture.width();
    const int height = picture.height();
    for (int y = 0; y < kRows && y < height; ++y) {
        for (int x = 0; x < kColumns && x < width; ++x) {
            if (!picture.transparentAt(x, y)) {
                levels[std::size_t(y * kColumns + x)] = GreyLevel(picture.rgbAt(x, y));
            }
        }
    }
    return levels;
}

struct Spread {
    int dx;
    int dy;
    int weight;
};

// Error diffusion: each pixel becomes black or white by the middle level, and the difference
// goes to the neighbours not yet visited, in the given shares of Divisor. The levels are kept
// with a margin of two pixels left and right and two rows below, where the shares that leave
// the picture go, so that the inner loop needs no bounds checks. The shares are constants of
// the template, so that the inner loop is unrolled and equal shares are worked out once.
template <int Divisor, std::size_t N, std::array<Spread, N> spread>
std::vector<std::uint8_t> diffuse(const std::vector<int>& levels) {
    constexpr int kMargin = 2;
    constexpr int kStride = kColumns + 2 * kMargin;
    std::vector<int> padded(std::size_t(kStride) * (kRows + kMargin), 0);
    for (int y = 0; y < kRows; ++y) {
        std::copy_n(levels.begin() + y * kColumns, kColumns,
                    padded.begin() + y * kStride + kMargin);
    }
    std::vector<std::uint8_t> black(levels.size());
    for (int y = 0; y < kRows; ++y) {
        int* row = padded.data() + y * kStride + kMargin;
        for (int x = 0; x < kColumns; ++x) {
            const int old = row[x];
            const bool isBlack = old < 128;
            black[std::size_t(y * kColumns + x)] = isBlack;
            const int error = old - (isBlack ? 0 : kWhite);
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((row[x + spread[I].dy * kStride + spread[I].dx] +=
                  error * spread[I].weight / Divisor),
                 ...);
            }
            (std::make_index_sequence<N>{});
        }
    }
    return black;
}

constexpr std::array<Spread, 4> kFloydSteinberg{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
constexpr std::array<Spread, 6> kAtkinson{
    {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};

// The 8 x 8 Bayer index matrix: 0 to 63.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

}  // namespace

int GreyLevel(std::uint32_t rgb) {
    const int r = int((rgb >> 16) & 0xFF);
    const int g = int((rgb >> 8) & 0xFF);
    const int b = int(rgb & 0xFF);
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

void ConvertPicture(CellGrid& cells, const Picture& picture, const ConversionOptions& options) {
    std::vector<std::uint8_t> black(std::size_t(kColumns) * kRows, 0);
    switch (options.method) {
        case Conversion::ExactBlack:
            for (int y = 0; y < kRows && y < picture.height(); ++y) {
                for (int x = 0; x < kColumns && x < picture.width(); ++x) {
                    black[std::size_t(y * kColumns + x)] =
                        !picture.transparentAt(x, y) && picture.rgbAt(x, y) == 0;
                }
            }
            break;
        case Conversion::Threshold: {
            const auto levels = greyLevels(picture);
            for (std::size_t i = 0; i < levels.size(); ++i) {
                black[i] = levels[i] < options.threshold;
            }
            break;
        }
        case Conversion::FloydSteinberg:
            black = diffuse<16, 4, kFloydSteinberg>(greyLevels(picture));
            break;
        case Conversion::Atkinson:
            black = diffuse<8, 6, kAtkinson>(greyLevels(picture));
            break;
        case Conversion::OrderedBayer8: {
            const auto levels = greyLevels(picture);
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < kColumns; ++x) {
                    // Thresholds spread evenly over the levels: (index + 0.5) / 64 of 256.
                    const int threshold = (kBayer[y % 8][x % 8] * 2 + 1) * 256 / 128;
                    black[std::size_t(y * kColumns + x)] =
                        levels[std::size_t(y * kColumns + x)] < threshold;
                }
            }
            break;
        }
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const bool isBlack = (black[std::size_t(y * kColumns + x)] != 0) != options.invert;
            cells.setColor(CellNumberAt({x, y}), isBlack ? CellColor::Black : CellColor::White);
        }
    }
}

int OtsuThreshold(const Picture& picture) {
    // Only the pixels that the picture has: the white that stands in for the rest of the screen
    // is no part of it, and would count as a mode of its own.
    std::array<long, 256> histogram{};
    long count = 0;
    for (int y = 0; y < kRows && y < picture.height(); ++y) {
        for (int x = 0; x < kColumns && x < picture.width(); ++x) {
            ++histogram[std::size_t(picture.transparentAt(x, y) ? kWhite
                                                                : GreyLevel(picture.rgbAt(x, y)))];
            ++count;
        }
    }
    const double total = double(count);
    double sumAll = 0;
    for (int level = 0; level < 256; ++level) {
        sumAll += double(level) * double(histogram[std::size_t(level)]);
    }
    double below = 0;     // pixels below t
    double sumBelow = 0;  // their levels' sum
    double best = -1;
    int bestThreshold = 128;
    for (int t = 1; t < 256; ++t) {
        below += double(histogram[std::size_t(t - 1)]);
        sumBelow += double(t - 1) * double(histogram[std::size_t(t - 1)]);
        const double above = total - below;
        if (below == 0 || above == 0) {
            continue;
        }
        const double meanBelow = sumBelow / below;
        const double meanAbove = (sumAll - sumBelow) / above;
        const double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            bestThreshold = t;
        }
    }
    return bestThreshold;
}

}  // namespace kestrow
