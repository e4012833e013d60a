#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "page_codec.h"
#include "page_placement.h"
#include "scan_candidate.h"

// The scan's second stage. The first (the roughness test and the detector) keeps nearly every
// picture and lets through pages of code, tables and fonts whose byte pairs happen to look
// like a picture's. The verifier reads each candidate that the first stage chose as the 84 x 48
// picture it would show and asks what a person asks at a glance: are there shapes, do edges
// run on across the seams between bands, is the page one short pattern of bytes over and
// over, does its ink lie in the rows that a band of glyphs fills? Its answer is a sum of
// boosted stumps over those features, learned by finder/training/verifier_training.cpp from
// pictures of many styles against the pages that the first stage lets through in real files
// that hold no picture.
namespace kestrow {

// What the verifier reads of a page, one number each. The names are for the trainer's report.
enum class VerifierFeature : int {
    Detector,         // the detector's evidence, in logits
    Roughness,        // the roughness test's sum
    Ink,              // the share of pixels of the minority colour
    Inverted,         // 1 where the dark pixels are the majority
    Bands,            // bands that hold ink
    Columns,          // columns that hold ink
    Rows,             // rows that hold ink
    BoxFill,          // ink over the area of the box around it
    Components,       // log of 1 + the shapes (8-connected) of ink
    LargestShape,     // the largest shape's share of the ink
    Isolated,         // the share of ink pixels with no ink neighbour
    HorizontalEdges,  // changes of colour along rows, per ink pixel
    VerticalEdges,    // changes of colour down columns inside bands, per ink pixel
    SeamEdges,        // log of the rate of changes across band seams over that inside bands
    SeamCarry,        // how often ink at a band's bottom row goes on at the next band's top, less
                      // the same between rows inside bands
    SameBeside,       // bytes, neither 0x00 nor 0xFF, equal to the byte before
    SameAtLag,        // the most such bytes equal to the byte a lag of 2 to 64 before
    PeriodicBeyond,   // that, over all bytes, less the share equal to the byte before
    InkPeriod,        // the strongest autocorrelation of the bytes' ink at lags 2 to 32
    Kinds,            // log of the kinds of byte
    RepeatedColumns,  // columns of the page, not blank, equal to the column before
    FullColumns,      // columns inked from top to bottom
    FullRows,         // rows inked from side to side
    Patterns2,        // entropy of the 2 x 2 patterns, in bits
    Patterns3,        // entropy of the 3 x 3 patterns, in bits
    ContextBits,      // bits per pixel of an adaptive context model of the page
    ContextBitsInk,   // the same per ink pixel
    BandSpread,       // how unevenly the ink lies over the bands
    RowPhase,         // how unevenly the ink lies over the eight rows of a band
    PhaseAlike,       // how much the bands' profiles over their eight rows agree
    DensitySmooth,    // how smoothly the ink's density changes from block to block
    RunsAlong,        // the mean run of ink along rows
    RunsDown,         // the mean run of ink down columns
    Solid,            // bytes that are 0x00 or 0xFF
    AroundInk,        // the minority ink of the band before and the band after
    AroundAlike,      // how close the 2 x 2 patterns around the page are to the page's
    PhaseBlank,       // how unevenly the bytes that are neither 0x00 nor 0xFF lie over the
                      // phases of 2, 4 or 8 bytes, as the halves of words do
    PhaseKinds,       // log of how many more kinds of byte one such phase holds than another
    WordSteps,        // the share of 16, 32 or 64-bit words a small step from the word before
    WordRepeats,      // the share of such words, not one byte over and over, equal to the one
                      // before
    EndsOnly,         // the share of those bytes that lie in the page's first or last half band
};
inline constexpr int kVerifierFeatures = int(VerifierFeature::EndsOnly) + 1;

using VerifierFeatures = std::array<float, kVerifierFeatures>;

std::string_view VerifierFeatureName(VerifierFeature feature);

// The features of the page at offset of image, read with the band before it and the band
// after it; bytes outside image count as 0. Without costly, the costly features (IsCostly)
// are left 0.
VerifierFeatures PageFeatures(std::span<const std::uint8_t> image, std::int64_t offset,
                              bool costly = true);

// The features that take most of the time: shapes, repetition, 3 x 3 patterns, the coder's
// bits, the density's smoothness.
bool IsCostly(VerifierFeature feature);

// One stump: where a feature is below threshold it adds below, else above; in logits.
struct VerifierStump {
    std::int16_t feature;
    float threshold;
    float below;
    float above;
};

// A verifier: a bias and its stumps, in logits.
struct VerifierModel {
    float bias = 0;
    std::span<const VerifierStump> stumps;
};

// The learned stumps that the build compiles in.
const VerifierModel& TheLearnedVerifier();

// The verifier's evidence that a page with these features is a picture, in logits: a bias
// and the stumps' sum, at most kHopeless (page_verifier.cpp) for a page of too little ink to
// show anything.
double VerifierEvidence(const VerifierFeatures& features, float bias,
                        std::span<const VerifierStump> stumps);

// The same with the learned stumps that the build compiles in.
double VerifierEvidence(const VerifierFeatures& features);

// Whether the pages at offsets a and b of image show the same thing, so that a scan lists only
// the better of them: a table or a picture found again elsewhere, whole or shifted by a few
// columns, wherever they lie.
bool ShowTheSame(std::span<const std::uint8_t> pageA, std::span<const std::uint8_t> pageB);

// Of candidates best first, those that show the same as a better one listed left out, but for
// pages a whole number of pages apart (up to sixteen), as frames of a run lie; pageAt gives the
// page at an offset. Taken over a list that is the same however a scan is split, it lists
// the same.
std::vector<ScanCandidate> ListedOnce(std::vector<ScanCandidate> bestFirst,
                                      const std::function<PageBytes(std::int64_t)>& pageAt);

// The length in bits of the pixels of the page at offset of image, as they are (not of the
// minority colour), under the verifier's adaptive coder of one-bit pictures (its context bits
// feature): a picture whose rows run on is short, a page that wraps them a few columns off or
// takes in foreign bytes is longer. Bytes outside image count as 0.
double PageCodedBits(std::span<const std::uint8_t> image, std::int64_t offset);

// The verifier's evidence for the page at offset, with these stumps: that of its features,
// or, where the cheap features alone hold it below some logits whatever the costly ones say,
// that bound, found without reading the costly ones; for a page of too little ink, the bound
// that its bytes alone give, at most kHopeless as VerifierEvidence caps it.
double VerifierEvidenceAt(std::span<const std::uint8_t> image, std::int64_t offset, float bias,
                          std::span<const VerifierStump> stumps);

// The score of a candidate that the first stage chose at offset: its probability of being a
// picture, 0.5 or more where the verifier accepts it.
double VerifiedScore(std::span<const std::uint8_t> image, std::int64_t offset);

// How far around a candidate VerifiedCandidate reads: the pages a band before and after it,
// each with a band on its other side, and those within kFineReach of them.
inline constexpr int kVerifiedReach = 2 * 84 + int(kFineReach);

// The candidate that the first stage chose at offset, verified: where the verifier finds a
// picture likely there, the page a band before or after it takes its place if the verifier
// prefers it and free says the offset is free, as a framed drawing one band off looks nearly
// the same to the first stage, and then the page within kFineReach of that where the picture's
// edge columns say it starts (FinelyPlaced), also where free says. Its score is the
// verifier's probability of the page it ends at, or of the page that the fine placement moved
// it from where that is lower. The verifier is the one of these stumps.
using FreeOffset = std::function<bool(std::int64_t offset)>;
ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                const FreeOffset& free, float bias,
                                std::span<const VerifierStump> stumps);

// The same where the first stage also names other offsets of the candidate's cluster that may
// be its picture's start, from among the pages that it rates nearly as well: the one of them
// that the verifier prefers to offset by a logit takes its place before the pages a band
// around it are tried. A page that straddles a picture and the bytes beside it can look more
// like a picture to the byte pairs than the picture's own, but its pixels do not. In padding
// of its own background the candidate stays where the first stage placed it. A candidate whose
// evidence would come below dropped logits, where the caller drops every candidate that scores
// so low, may get any score below that, found sooner; it moves where it would have moved.
ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                std::span<const std::int64_t> alternatives, const FreeOffset& free,
                                const VerifierModel& model,
                                double dropped = -std::numeric_limits<double>::infinity());
// The same with the other offsets asked of alternativesOf only where they are read: most
// candidates of code and tables are refused before.
using Alternatives = std::function<std::vector<std::int64_t>()>;
ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                const Alternatives& alternativesOf, const FreeOffset& free,
                                const VerifierModel& model,
                                double dropped = -std::numeric_limits<double>::infinity());
// The candidate at offset verified as VerifiedCandidate verifies it, where the verifier's
// evidence for it reaches least logits; nothing where it does not, found without reading the
// costly features where the others alone hold the evidence below least whatever they say;
// dropped as VerifiedCandidate reads it.
std::optional<ScanCandidate> AcceptedCandidate(
    std::span<const std::uint8_t> image, std::int64_t offset, const FreeOffset& free, double least,
    float bias, std::span<const VerifierStump> stumps,
    double dropped = -std::numeric_limits<double>::infinity());

}  // namespace kestrow
