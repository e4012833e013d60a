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
    int rounds = 300;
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
