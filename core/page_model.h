#pragma once

#include <array>
#include <cstdint>

// The picture models behind the page scanner: how likely each pixel of a page is in a
// picture, given its neighbours in its own column byte and in the column bytes to its left,
// against a coin toss. The weights are learned from the project's own pictures by
// tools/page_model_training.cpp, which writes page_model_table.inc.
namespace kestrow {

// A weight is in 1/kWeightScale of a bit: what a pixel saves, against a coin toss, when a
// picture predicts it.
inline constexpr int kWeightScale = 16;

// The neighbours that predict a pixel: W, NW, SW (the left column byte), N, S, NN, SS (its
// own column byte).
inline constexpr int kContextBits = 7;
inline constexpr int kContexts = 1 << kContextBits;

// The context of bit k of column byte b whose left neighbour is column byte a. Above the top
// row and below the bottom row of a band the column is mirrored about the pixel, so that a
// band's edge looks like neither ink nor background.
constexpr int PixelContext(unsigned a, unsigned b, int k) {
    const auto bit = [](unsigned byte, int at) { return int((byte >> at) & 1u); };
    const auto above = [k](int d) { return k - d >= 0 ? k - d : k + d; };
    const auto below = [k](int d) { return k + d <= 7 ? k + d : k - d; };
    return bit(a, k) | bit(a, above(1)) << 1 | bit(a, below(1)) << 2 | bit(b, above(1)) << 3 |
           bit(b, below(1)) << 4 | bit(b, above(2)) << 5 | bit(b, below(2)) << 6;
}

// A band's left column has no left neighbour: its pixels have the context of their own
// column byte alone, the upper bits of PixelContext.
inline constexpr int kEdgeContexts = kContexts >> 3;

constexpr int EdgeContext(unsigned b, int k) {
    return PixelContext(0, b, k) >> 3;
}

// The four pixels of a column across a band seam: the two bottom rows of the band above, over
// the two top rows of the band below, as the four bits (up row 6, up row 7, row 0, row 1).
inline constexpr int kSeamPatterns = 16;

constexpr int SeamPattern(unsigned up, unsigned b) {
    return int(((up >> 6) & 3u) << 2 | (b & 3u));
}

// The weights of a pixel of value v in context c at index 2 * c + v, the same for a pixel of a
// band's left column; what the column two to the left adds, in the context that PixelContext
// gives with that column in place of the left one; and the weight of each pattern across a
// band seam.
struct PageModel {
    std::array<std::int16_t, 2 * kContexts> pixel;
    std::array<std::int16_t, 2 * kEdgeContexts> edge;
    std::array<std::int16_t, 2 * kContexts> skip;
    std::array<std::int16_t, kSeamPatterns> seam;
};

// The models, each learned from one kind of picture: line drawings (strokes, text, shapes),
// and grey shading. A page is as much a picture as the model that explains it best says.
inline constexpr int kPageModels = 2;

const std::array<PageModel, kPageModels>& LearnedPageModels();

}  // namespace kestrow
