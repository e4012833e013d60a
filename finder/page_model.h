#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cell_grid.h"

// The model behind the page scanner: a page's evidence of being a picture is a sum of learned
// weights, one for each pair of bytes that the page layout puts side by side (column bytes
// beside each other, a band above another, the bytes just outside the page), plus one for how
// many kinds of byte and how much ink it holds and one for where its ink lies. Pairs of two
// blank bytes weigh nothing, so padding is no evidence either way. The weights are learned by
// finder/training/page_model_training.cpp from images of the project's own making, which writes
// page_model.bin; the build compiles that file in.
namespace kestrow {

// What a weight is counted in: 1/kWeightScale of a natural logit.
inline constexpr int kWeightScale = 4096;

// The kinds of byte pair, each with a table of a weight for every (first, second) pair.
enum class PairKind : int {
    Beside,        // a byte after the one before it, across band ends too
    BandStart,     // the last byte of a band before the first of the next: added to Beside
    PageStart,     // the byte before the page beside its first byte
    PageEnd,       // the page's last byte beside the byte after it
    Above,         // a byte of bands 1 to 5 below the byte a band above it
    AboveOutside,  // a byte of band 0 below the byte a band before it, outside the page
    BelowOutside,  // a byte of band 5 above the byte a band after it, outside the page
    TwoBefore,     // a byte after the byte two before it
    FourBefore,    // a byte after the byte four before it
};
inline constexpr int kPairKinds = 9;
inline constexpr int kPairs = 1 << 16;

constexpr int PairIndex(unsigned first, unsigned second) {
    return int(first << 8 | second);
}

// A blank pair, two bytes of one colour, says nothing.
constexpr bool IsSilentPair(int pair) {
    return pair == 0 || pair == 0xFFFF;
}

// Pages with fewer pixels of their minority colour than this are blank: no picture.
inline constexpr int kLeastInk = 32;

// The class of a page by its kinds of byte (1 to 256) and its pixels of the minority colour.
inline constexpr int kKindsClasses = 32 * 32;
constexpr int KindsClass(int distinct, int minorityInk) {
    const int kinds = (distinct - 1) / 8;
    const int ink = minorityInk / 24;
    return (kinds < 31 ? kinds : 31) * 32 + (ink < 31 ? ink : 31);
}

// The class of a page by where its ink lies: how many bands hold some of it, whether its
// first and last eight bytes do, and how much there is; all in the minority colour.
inline constexpr int kSpreadClasses = 7 * 64;
int SpreadClass(const std::array<int, kBands>& bandInk, int firstInk, int lastInk, int ink);

// Where each weight of a model lies in one flat list, for learning.
inline constexpr int kKindsSlot = kPairKinds * kPairs;
inline constexpr int kSpreadSlot = kKindsSlot + kKindsClasses;
inline constexpr int kSlots = kSpreadSlot + kSpreadClasses;

constexpr int PairSlot(PairKind kind, unsigned first, unsigned second) {
    return int(kind) * kPairs + PairIndex(first, second);
}

// Whether a slot's weight stays 0 whatever is learned.
constexpr bool IsSilentSlot(int slot) {
    if (slot < kKindsSlot) {
        return IsSilentPair(slot % kPairs);
    }
    return slot == kKindsSlot || slot == kSpreadSlot;
}

// The minority colour's pixels of a page that has ink dark pixels.
constexpr int MinorityInk(int ink) {
    return ink < kPageBytes * 4 ? ink : kPageBytes * 8 - ink;
}

// Every slot that the page at offset of image adds, once for each time it adds it; bytes
// outside the image count as 0. Pages with less than kLeastInk add none and give false.
bool PageSlots(std::span<const std::uint8_t> image, std::int64_t offset, std::vector<int>& slots);

// A model's weights in 1/kWeightScale, by slot, and its bias.
struct PageModel {
    std::vector<std::int16_t> weights = std::vector<std::int16_t>(std::size_t(kSlots));
    std::int32_t bias = 0;
};

// The two learned models: the detector, whose evidence says how much a page looks like a
// picture, and the placer, whose evidence says which of the offsets near a picture is the one
// it starts at.
struct LearnedModels {
    PageModel detector;
    PageModel placer;
};
const LearnedModels& TheLearnedModels();

// The models' file: the detector's bias and weights, then the placer's, as little-endian
// 32-bit and 16-bit numbers.
LearnedModels ReadModels(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> WriteModels(const LearnedModels& models);

// A model's evidence for the page at offset, the slow way: the sum of its weights over
// PageSlots, or nothing where the page is blank.
std::int64_t PageEvidence(const PageModel& model, std::span<const std::uint8_t> image,
                          std::int64_t offset, bool& blank);

}  // namespace kestrow
