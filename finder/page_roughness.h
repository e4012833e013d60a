#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cell_grid.h"

// A quick test that rules out stretches of bytes where no picture can lie, such as compressed
// or encrypted data, before the page models read them. In a picture, the ink of a column byte
// or of two side by side is close to that of some neighbour: the column before, the bytes two
// or three before, the byte a band above. That holds for dithered shading too, whose bytes
// vary but whose ink varies slowly. In random bytes it holds by chance only. Padding, which
// is smooth, is ruled out by a test of its own: its pages are blank.
namespace kestrow {

// How rough a page is: over its bytes, the least difference between a byte's ink (its
// dark pixels) and its neighbours', each at most 15 (see RoughnessTerm).
int PageRoughness(std::span<const std::uint8_t> image, std::int64_t offset);

// The roughness from which a page is taken for random bytes: the project's own drawings come
// to 200 at most, but real ones more (text in X11 bitmap fonts 258, X bitmaps up to 307,
// dithered photographs 440 to 520, as random bytes); in random bytes the least page of a
// block of 4,096 offsets comes to 285 and more. 280 rather than 240 raised the finder's
// held-out near figure on the real sources from 0.70 to 0.75 (fold A) and from 0.60 to 0.65
// (fold B), and scans random bytes as fast within the measure's noise.
inline constexpr int kPictureRoughness = 280;

// The roughness over a byte's column in the page, from the ink of the bytes up to a band
// before it: with p(i) the ink of byte i and two(i) = p(i) + p(i - 1), the least of
// |two(j) - two(j - k)| for k of 1, 2, 3 and a band, at most 15.
int RoughnessTerm(std::span<const std::uint8_t> image, std::int64_t at);

// Whether every page of bytes is rough, its roughness kPictureRoughness or more: bytes holds a
// band before its first page and a band after its last, as PageEvidences takes them. Each page
// is judged by the whole 16-byte chunks of its bytes, 480 bytes or more, so a page may be
// rough and not be found so, but a page found rough always is.
struct RoughnessWorkspace {
    std::vector<std::uint8_t> ink;  // of each byte
    std::vector<int> sums;          // of each chunk's terms
};
bool RoughThroughout(std::span<const std::uint8_t> bytes, RoughnessWorkspace& work);

// The pages of bytes from the first that is not blank to the last that is not, [first, end) in
// order of offset, bytes as RoughThroughout takes them; empty where every page is blank, with
// fewer than kLeastInk pixels of its minority colour, so that the models give it no evidence.
// Padding is smooth, and the roughness test lets it through; this finds it at the cost of a
// sum of the ink of two pages, and of a step a byte for each blank page at either end.
struct PageRange {
    std::int64_t first = 0;
    std::int64_t end = 0;

    bool empty() const { return first >= end; }
};
PageRange InkedPages(std::span<const std::uint8_t> bytes);

// Whether every page of bytes is blank.
inline bool BlankThroughout(std::span<const std::uint8_t> bytes) {
    return InkedPages(bytes).empty();
}

}  // namespace kestrow
