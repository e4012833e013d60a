#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "page_verifier.h"
#include "recent_bytes.h"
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

// A cluster that has reached back this far along a chain of offers, each within kSameReach
// of the one before, is cut at every multiple of kClusterCut of the image that it reaches, so
// that memory stays bounded where an image looks like pictures throughout: a cluster holds
// fewer than 2 * kClusterCut offers. A run of up to 63 frames is never cut. Where the cuts
// lie depends only on the offers less than kClusterCut + 2 * kSameReach before them, so that
// a scan that starts that far before an offset clusters the offers after it as a scan of the
// whole image does.
inline constexpr std::int64_t kClusterCut = std::int64_t{32} << 10;

// The verifier's evidence, in logits, from which a probe read around a pick of a cluster that
// passes for a run or a table (see CandidateChooser) is a candidate; a pick is one from 0. A
// font holds many pages alike, and each probe is one more chance that one of them passes for
// a picture: a probe must stand out more. At 2, probes of 2 logits took the places of the
// frames of a run in padding whose pages the verifier refused.
inline constexpr double kProbeLeast = 3;

// How many times top a scan that verifies keeps before it leaves out those that show the same
// thing as a better one.
inline constexpr std::size_t kSpareForListing = 4;

// The candidates among scored offsets. Offsets come in increasing order, and only those that
// reach a candidate's evidence need come, as the others could be taken after none of them.
// Offsets that lie within kSameReach of each other form a cluster, which is decided whole
// when the next offset lies beyond its reach. Only the pictures of clusters that start in
// [keepFrom, keepTo) are kept: a scan in shares decides each cluster in the share that it
// starts in.
//
// Where every stage runs, each picture is read again by the verifier, whose score it takes,
// beside the other offers of its cluster near it that may be its start; in a cluster long
// enough to pass for a run of frames or a table, probes around each picture are read too, and
// the cluster's pictures are the best of those and the probes accepted, each beyond kSameReach
// of a better one.
// Of them, kSpareForListing times top are kept, of which those that show the same thing as a
// better one are left out at the end. Leaving them out only at the end, from a list that is
// the same however the scan is split, lists the same whatever the split.
class CandidateChooser {
  public:
    // The bytes remembered from origin on are those of the image from that offset.
    // The verifier is the learned one unless told. othersRead, where given, is told every
    // other offer of a cluster that the verifier reads beside a picture (VerifiedCandidate's
    // alternatives), with the first stage alone too: the verifier learns from them.
    using OthersRead = std::function<void(std::int64_t offset)>;
    CandidateChooser(std::size_t top, std::int64_t keepFrom = 0,
                     std::int64_t keepTo = std::numeric_limits<std::int64_t>::max(),
                     std::int64_t origin = 0, ScanStages stages = ScanStages::All,
                     const VerifierModel* verifier = nullptr, OthersRead othersRead = {});

    // The next bytes of the image, before the offers of the pages that read them.
    void remember(std::span<const std::uint8_t> bytes) { recent_.append(bytes); }

    // Shares with the choosers of the other shares of one scan, whose best are listed together
    // and cut to as many as one keeps, the least score of a whole list kept by any of them:
    // a candidate below that is listed by none, and the verifier need not tell how far below
    // it scores. What they kept, and so what they list, is the same without it.
    void shareKept(std::atomic<double>* leastKept) { leastKept_ = leastKept; }

    void offer(const Offered& offered);
    // Every offset before end has been scored: a cluster that no later offer can join is
    // decided.
    void scoredUpTo(std::int64_t end);
    // Whether every cluster that starts before offset is decided.
    bool decidedBefore(std::int64_t offset) const;
    // The best top pictures kept, best first, with the cluster still open decided. Pictures
    // of two clusters cut apart may lie within kSameReach of each other: Separate them.
    std::vector<ScanCandidate> best();
    // Where the pictures are verified: best() with each that shows the same as a better one
    // left out (ListedOnce), from more than top kept, so that top may remain.
    std::vector<ScanCandidate> bestListedOnce();

  private:
    // The page of a picture and a band on each side, as the verifier reads it.
    using Window = std::array<std::uint8_t, kBytesPerBand + kPageBytes + kBytesPerBand>;

    void decideCluster();
    // Whether offset lies from the cluster's first offer to its last.
    bool inCluster(std::int64_t offset) const;
    // Verified with the candidates whose evidence comes below dropped logits scored anyhow
    // below it (VerifiedCandidate), as keep drops them.
    std::vector<ScanCandidate> verifiedPictures(const std::vector<ScanCandidate>& pictures,
                                                bool asRun, bool tellOthers, double dropped) const;
    // The evidence, in logits, below which keep drops every candidate from now on: that of the
    // worst kept once as many as are kept are, a little less so that no rounding keeps one.
    double droppedBelow() const;
    void keep(const ScanCandidate& c, const Window& window);

    std::size_t top_;
    std::int64_t keepFrom_;
    std::int64_t keepTo_;
    bool verify_;
    const VerifierModel* verifier_;
    OthersRead othersRead_;
    // The bytes that the pictures of the cluster still open read: its offers span less than
    // 2 * kClusterCut + 2 * kSameReach, and a block of bytes is fed ahead of the last of them.
    RecentBytes recent_;
    // The first offer after the last gap wider than kSameReach, and the last offer.
    std::int64_t chainStart_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastOffer_ = std::numeric_limits<std::int64_t>::min();
    std::vector<Offered> cluster_;
    std::vector<ScanCandidate> best_;
    std::vector<Window> windows_;  // of each of best_ where the pictures are verified
    std::atomic<double>* leastKept_ = nullptr;
};

}  // namespace kestrow
