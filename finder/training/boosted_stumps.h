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
    int rounds = 600;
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

}  // namespace kestrow::training
