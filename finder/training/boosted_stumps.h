#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "page_verifier.h"

// Gradient boosting of stumps for the logistic loss, on features cut at their quantiles: a
// few hundred rounds over some ten thousand samples take seconds, and the same samples in the
// same order give the same stumps to the bit.
namespace kestrow::training {

struct Sample {
    VerifierFeatures features;
    bool picture;
    double weight;
};

struct BoostOptions {
    // Rounds beyond 300 go on cutting the look-alikes of families that the samples lack:
    // learned from one fold, the verifier let through 0.50 false candidates per MiB of the
    // other fold's files with 300 rounds and 0.14 with 600 (fold A), 2.53 and 1.25 (fold B),
    // with the same pictures found. A stump costs an addition; a page's features cost hundreds.
    // From 600 to 1200 rounds (the fold rotation, seed 1 of the real sources): 0.11 to 0.00
    // false candidates per MiB (fold A) and 0.75 to 0.50 (fold B), with 0.908 and 0.820 near
    // then 0.908 and 0.800, the model shipped 0.33 to 0.18 (seed 1) and 0.17 to 0.11 (seed 2)
    // at 0.836 and 0.841 near then 0.839 and 0.834; 1800 rounds gave 0.03 and 0.36 false per
    // MiB at 0.908 and 0.800 near, but 0.830 near on seed 2.
    int rounds = 1200;
    double shrinkage = 0.1;
    // The L2 penalty on a leaf's value, in the loss's curvature.
    double leafPenalty = 1.0;
    // The fewest samples' curvature that a leaf may hold.
    double leastLeafCurvature = 2.0;
    int thresholds = 64;
};

struct BoostedStumps {
    float bias = 0;
    std::vector<VerifierStump> stumps;
};

BoostedStumps Boost(std::span<const Sample> samples, const BoostOptions& options);

// The same stumps with those of one feature and threshold joined into one, in order of feature
// and threshold: the rounds cut each feature at the same few quantiles again and again (of
// 1200 stumps learned from the real sources, 190 cuts), and the verifier adds a stump for
// every page that it reads, several times over for its bounds. The evidence is the same but
// for the rounding of the sums.
BoostedStumps Joined(const BoostedStumps& model);

}  // namespace kestrow::training
