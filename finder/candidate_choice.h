#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "scan_candidate.h"

// How the candidates are chosen among the scored offsets: offsets that look like a picture
// come in clusters, one around each picture or along each run of animation frames, and each
// cluster gives its pictures, placed where the placer says they start.
namespace kestrow {

// An offset that may be a candidate: its score, how well the placer says a picture starts
// there, and where its ink lies.
struct Offered {
    std::int64_t offset;
    double score;
    std::int32_t evidence;
    std::int32_t placement;
    std::int32_t dark;  // the page's dark pixels
    // The dark pixels of the band before the page and of the band after it.
    std::int32_t darkBefore;
    std::int32_t darkAfter;
    // The image offsets of the first and the last byte of the page that are not all of a
    // background, light ([0]: not 0x00) or dark ([1]: not 0xFF).
    std::array<std::int64_t, 2> firstInk;
    std::array<std::int64_t, 2> lastInk;
};

// The candidates among scored offsets. Offsets come in increasing order, and only those that
// reach a candidate's evidence need come, as the others could be taken after none of them.
// Offsets that lie within kSameReach of each other form a cluster, which is decided whole
// when the next offset lies beyond its reach. Only the pictures in [keepFrom, keepTo) are
// kept.
class CandidateChooser {
  public:
    CandidateChooser(std::size_t top, std::int64_t keepFrom = 0,
                     std::int64_t keepTo = std::numeric_limits<std::int64_t>::max());

    void offer(const Offered& offered);
    // The best top pictures kept, best first, with the cluster still open decided.
    std::vector<ScanCandidate> best();

  private:
    void decideCluster();
    void keep(const ScanCandidate& c);

    std::size_t top_;
    std::int64_t keepFrom_;
    std::int64_t keepTo_;
    // A cluster this long, of an image that looks like pictures throughout, is decided as it
    // stands, so that memory stays bounded.
    static constexpr std::size_t kMostInCluster = std::size_t{1} << 16;

    std::vector<Offered> cluster_;
    std::vector<ScanCandidate> best_;
};

}  // namespace kestrow
