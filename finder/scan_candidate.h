#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "cell_grid.h"

namespace kestrow {

// How many candidates a scan keeps unless asked otherwise.
inline constexpr std::size_t kDefaultScanTop = 10;

// A place in an image where the 504 bytes look like a picture in the page layout. A higher
// score is more picture-like; scores of different images compare.
struct ScanCandidate {
    std::int64_t offset = 0;
    double score = 0;

    friend bool operator==(const ScanCandidate&, const ScanCandidate&) = default;
};

// The stages that choose a scan's candidates. The first stage scores every offset with the
// detector and places each candidate with the placer; the verifier then reads each candidate as
// a picture and scores it again, and of candidates that show the same thing only the best is
// listed. The first stage alone is for training and measuring the verifier.
enum class ScanStages { All, First };

// Offsets closer than this to a better one belong to the same picture: a picture shifted by
// a few bytes still looks like one, and no two pictures overlap. Two pictures one page apart
// stay two.
inline constexpr std::int64_t kSameReach = kPageBytes - 1;

// The order of candidates, best first: the higher score, and of equal scores the earlier
// offset, so that every scan of the same bytes lists them alike.
inline bool Better(const ScanCandidate& a, const ScanCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.offset < b.offset;
}

// How much more likely a candidate near a frame of a run must be to take its place, in logits.
inline constexpr double kFrameMargin = 1;

// Separate, where frame says which candidates (by index) are frames of a run whose phase
// placed them: those count as margin logits likelier than their scores say.
template <typename Frame>
std::vector<ScanCandidate> SeparateFrames(std::vector<ScanCandidate> candidates, const Frame& frame,
                                          double margin = kFrameMargin);

// The best first, then each next best that lies beyond kSameReach of all taken before it, at
// most top of them.
std::vector<ScanCandidate> Separate(std::vector<ScanCandidate> candidates,
                                    std::size_t top = std::numeric_limits<std::size_t>::max());

template <typename Frame>
std::vector<ScanCandidate> SeparateFrames(std::vector<ScanCandidate> candidates, const Frame& frame,
                                          double margin) {
    struct Ranked {
        double logit;
        ScanCandidate candidate;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double p = std::clamp(candidates[i].score, 1e-12, 1 - 1e-12);
        ranked.push_back({std::log(p / (1 - p)) + (frame(i) ? margin : 0), candidates[i]});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) {
        return x.logit != y.logit ? x.logit > y.logit : x.candidate.offset < y.candidate.offset;
    });
    std::vector<ScanCandidate> taken;
    for (const Ranked& r : ranked) {
        if (std::none_of(taken.begin(), taken.end(), [&](const ScanCandidate& t) {
                return std::abs(t.offset - r.candidate.offset) <= kSameReach;
            })) {
            taken.push_back(r.candidate);
        }
    }
    std::sort(taken.begin(), taken.end(), Better);
    return taken;
}

}  // namespace kestrow
