/*
 * Fits a log-odds score as a bias plus a sum of two-valued steps. Boost gets its cuts from
 * CutPoints once and turns every feature value into a bin number; each round then takes
 * derivatives at the current margins, sums them by bin, picks the best cut and moves the margins
 * that the next round starts from. Joined works on a finished model. The search reads bins while
 * the margins compare raw values, so both must put a value on the same side of a cut.
 */
#include "boosted_stumps.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kestrow::training {

namespace {

// The cut points of each feature: values at evenly spaced quantiles of the samples, each once.
std::vector<std::vector<float>> CutPoints(std::span<const Sample> samples, int count) {
    std::vector<std::vector<float>> cuts(kVerifierFeatures);
    std::vector<float> values(samples.size());
    for (int f = 0; f < kVerifierFeatures; ++f) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            values[i] = samples[i].features[std::size_t(f)];
        }
        std::sort(values.begin(), values.end());
        for (int q = 1; q < count; ++q) {
            // As q stays below count, the index stays below the size: 10000 values with count 64
            // read indices 156 to 9843.
            const float v = values[values.size() * std::size_t(q) / std::size_t(count)];
            // Repeated quantiles are dropped, so the cuts rise strictly; a constant feature keeps
            // one cut and its bin 0 stays empty.
            if (cuts[std::size_t(f)].empty() || cuts[std::size_t(f)].back() < v) {
                cuts[std::size_t(f)].push_back(v);
            }
        }
    }
    return cuts;
}

}  // namespace

BoostedStumps Boost(std::span<const Sample> samples, const BoostOptions& options) {
    const auto cuts = CutPoints(samples, options.thresholds);
    // Each sample's bin of each feature: the number of cut points at or below its value.
    std::vector<std::uint8_t> bins(samples.size() * kVerifierFeatures);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        for (int f = 0; f < kVerifierFeatures; ++f) {
            const auto& c = cuts[std::size_t(f)];
            const float v = samples[i].features[std::size_t(f)];
            // Cuts 1, 2, 4 put 0.5 in bin 0, 2 in bin 2 and 9 in bin 3. A byte holds the bin while
            // thresholds is at most 256.
            bins[i * kVerifierFeatures + std::size_t(f)] =
                std::uint8_t(std::upper_bound(c.begin(), c.end(), v) - c.begin());
        }
    }
    double positive = 0, total = 0;
    for (const Sample& s : samples) {
        positive += s.picture ? s.weight : 0;
        total += s.weight;
    }
    BoostedStumps model;
    // The log-odds of the weighted share of pictures: 100 of 400 gives log(100 / 300), about
    // -1.10. It is finite only when both classes have weight.
    model.bias = float(std::log(positive / (total - positive)));
    std::vector<double> margin(samples.size(), double(model.bias));
    std::vector<double> gradient(samples.size()), curvature(samples.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double p = 1 / (1 + std::exp(-margin[i]));
            gradient[i] = samples[i].weight * (p - (samples[i].picture ? 1 : 0));
            curvature[i] = samples[i].weight * std::max(p * (1 - p), 1e-6);
        }
        double bestGain = 0;
        int bestFeature = -1, bestBin = 0;
        double bestBelow = 0, bestAbove = 0;
        for (int f = 0; f < kVerifierFeatures; ++f) {
            const std::size_t nBins = cuts[std::size_t(f)].size() + 1;
            std::vector<double> g(nBins), h(nBins);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const std::uint8_t b = bins[i * kVerifierFeatures + std::size_t(f)];
                g[b] += gradient[i];
                h[b] += curvature[i];
            }
            double gAll = 0, hAll = 0;
            for (std::size_t b = 0; b < nBins; ++b) {
                gAll += g[b];
                hAll += h[b];
            }
            double gBelow = 0, hBelow = 0;
            // A stump at cut k sends bins 0 to k (values below cut k) one way.
            for (std::size_t k = 0; k + 1 < nBins; ++k) {
                gBelow += g[k];
                hBelow += h[k];
                const double gAbove = gAll - gBelow, hAbove = hAll - hBelow;
                // At margin 0 a sample of weight 1 holds 0.25, so a limit of 2 asks for 8 such
                // samples on each side.
                if (hBelow < options.leastLeafCurvature || hAbove < options.leastLeafCurvature) {
                    continue;
                }
                // Gradient sums -6 and 6 with curvatures 2 and 2 and penalty 1 gain 12 + 12 - 0 =
                // 24, with leaves 2 and -2 before shrinkage.
                const double gain = gBelow * gBelow / (hBelow + options.leafPenalty) +
                                    gAbove * gAbove / (hAbove + options.leafPenalty) -
                                    gAll * gAll / (hAll + options.leafPenalty);
                if (gain > bestGain) {
                    bestGain = gain;
                    bestFeature = f;
                    bestBin = int(k);
                    bestBelow = -gBelow / (hBelow + options.leafPenalty);
                    bestAbove = -gAbove / (hAbove + options.leafPenalty);
                }
            }
        }
        // The margins have not moved, so another round would fail in the same way.
        if (bestFeature < 0) {
            break;
        }
        const VerifierStump stump{
            std::int16_t(bestFeature), cuts[std::size_t(bestFeature)][std::size_t(bestBin)],
            float(options.shrinkage * bestBelow), float(options.shrinkage * bestAbove)};
        model.stumps.push_back(stump);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A value equal to the cut goes above, as its bin does. The margins add the floats
            // kept in the stump, rounding included.
            margin[i] += samples[i].features[std::size_t(stump.feature)] < stump.threshold
                             ? stump.below
                             : stump.above;
        }
    }
    return model;
}

BoostedStumps Joined(const BoostedStumps& model) {
    std::map<std::pair<int, float>, std::pair<double, double>> sums;
    for (const VerifierStump& s : model.stumps) {
        // A new key starts from zero sums. Keys match by exact float equality, which holds for
        // stumps from Boost because they copy their thresholds from one list of cuts.
        auto& [below, above] = sums[{s.feature, s.threshold}];
        below += s.below;
        above += s.above;
    }
    BoostedStumps joined{model.bias, {}};
    for (const auto& [cut, values] : sums) {
        joined.stumps.push_back(
            {std::int16_t(cut.first), cut.second, float(values.first), float(values.second)});
    }
    return joined;
}

}  // namespace kestrow::training
