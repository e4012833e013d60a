#include "page_scanner.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <numeric>
#include <thread>

#include "errors.h"
#include "image_file.h"
#include "page_evidence.h"
#include "page_model.h"
#include "page_roughness.h"
#include "page_verifier.h"
#include "recent_bytes.h"

namespace kestrow {

namespace {

// Offsets closer than this to a better one belong to the same picture: a picture shifted by
// a few bytes still looks like one, and no two pictures overlap. Two pictures one page apart
// stay two.
constexpr std::int64_t kSameReach = kPageBytes - 1;

// How far from the best offset of a picture its start is looked for: a picture shifted by
// less than a band still shows as itself.
constexpr std::int64_t kPlaceReach = kBytesPerBand;

// How many offsets a scan scores at a time: their working arrays stay in the processor's
// cache.
constexpr std::size_t kBlockOffsets = std::size_t{4} << 10;

// The bytes a block reads beyond its offsets: its pages and their surroundings.
constexpr std::size_t kBlockExtra = kEvidenceBefore + kPageBytes + kEvidenceAfter - 1;

// The score of a page of this evidence: the detector's probability that it is a picture.
double ScoreOf(std::int32_t evidence) {
    if (evidence == kBlankEvidence) {
        return 0;
    }
    return 1 / (1 + std::exp(-double(evidence) / kWeightScale));
}

bool Better(const ScanCandidate& a, const ScanCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.offset < b.offset;
}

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

constexpr std::int32_t kBandPixels = kBytesPerBand * 8;

// A background: the colour of the padding that a drawing lies in.
enum class Ground : std::size_t { Light = 0, Dark = 1, None = 2 };

Ground GroundOf(std::int32_t dark, std::int32_t pixels) {
    return dark == 0 ? Ground::Light : dark == pixels ? Ground::Dark : Ground::None;
}

// The padding around an offer's page: the background of the band before it and the band
// after it, where the two are all of one.
Ground PaddingOf(const Offered& o) {
    const Ground before = GroundOf(o.darkBefore, kBandPixels);
    return before == GroundOf(o.darkAfter, kBandPixels) ? before : Ground::None;
}

// The pixels of an offer's page that are not of a background.
std::int32_t InkOn(const Offered& o, Ground ground) {
    return ground == Ground::Dark ? kPageBytes * 8 - o.dark : o.dark;
}

// Whether the page of an offer holds all the ink, on a background, of another's page.
bool HoldsAllOf(const Offered& holder, const Offered& other, Ground ground) {
    const auto g = std::size_t(ground);
    return other.firstInk[g] >= holder.offset && other.lastInk[g] < holder.offset + kPageBytes;
}

// The best first, then each next best that lies beyond the reach of all taken before it.
std::vector<ScanCandidate> Separate(std::vector<ScanCandidate> scored) {
    std::sort(scored.begin(), scored.end(), Better);
    std::vector<ScanCandidate> taken;
    std::vector<std::int64_t> takenOffsets;  // in increasing order
    for (const ScanCandidate& c : scored) {
        const auto after = std::lower_bound(takenOffsets.begin(), takenOffsets.end(), c.offset);
        const bool nearAfter = after != takenOffsets.end() && *after - c.offset <= kSameReach;
        const bool nearBefore =
            after != takenOffsets.begin() && c.offset - *(after - 1) <= kSameReach;
        if (!nearAfter && !nearBefore) {
            takenOffsets.insert(after, c.offset);
            taken.push_back(c);
        }
    }
    return taken;
}

// A cluster of offsets this long is a run of animation frames: the offers of one picture lie
// within kSameReach of it on either side.
constexpr std::int64_t kRunBytes = 2 * kSameReach + 1;

// How much the placer's evidence counts beside the detector's when the pictures of a cluster
// are taken.
constexpr double kPlaceWeight = 0.5;

// How far below the best detector evidence nearby, in 1/kWeightScale of a logit, the offset
// that the placer chooses may lie.
constexpr std::int32_t kPlaceSlack = kWeightScale;

// How much more the placer must prefer a placement of a drawing in padding than the centred
// one.
constexpr std::int32_t kCentredMargin = kWeightScale;

// The phase of a run of frames, as an offset from the cluster's first, along which the pages
// weigh most in sum. A run in padding of its frames' background is one drawing to the page
// too: where that phase cuts its ink into more pages than it needs, or lies more than a band
// from the phase that centres the ink in the pages, the centred phase is taken.
template <typename Key>
std::int64_t RunPhase(const std::vector<Offered>& cluster, const Key& key) {
    const std::int64_t start = cluster.front().offset;
    const auto phaseOf = [&](std::int64_t offset) {
        return ((offset - start) % kPageBytes + kPageBytes) % kPageBytes;
    };
    std::vector<double> sums(std::size_t{kPageBytes});
    for (const Offered& o : cluster) {
        sums[std::size_t(phaseOf(o.offset))] += key(o);
    }
    const std::int64_t heaviest = std::max_element(sums.begin(), sums.end()) - sums.begin();
    // The run lies in padding when the band before its first page and the band after its
    // last are of one background.
    const Ground ground = GroundOf(cluster.front().darkBefore, kBandPixels) ==
                                  GroundOf(cluster.back().darkAfter, kBandPixels)
                              ? GroundOf(cluster.front().darkBefore, kBandPixels)
                              : Ground::None;
    if (ground == Ground::None) {
        return heaviest;
    }
    const auto g = std::size_t(ground);
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (const Offered& o : cluster) {
        first = std::min(first, o.firstInk[g]);
        last = std::max(last, o.lastInk[g]);
    }
    const std::int64_t length = last - first + 1;
    const std::int64_t pages = (length + kPageBytes - 1) / kPageBytes;
    const std::int64_t centred = phaseOf(first - (pages * kPageBytes - length) / 2);
    const std::int64_t firstPage = first - phaseOf(first - heaviest);
    const bool fits = last < firstPage + pages * kPageBytes;
    const std::int64_t apart = std::abs(centred - heaviest);
    const bool close = std::min(apart, kPageBytes - apart) <= kPlaceReach;
    return fits && close ? heaviest : centred;
}

// The pictures of a cluster of offered offsets, in increasing order of offset, each within
// kSameReach of the next: the best offset first, moved to where the placer says its picture
// starts among the offsets within kPlaceReach, then the best of those beyond kSameReach of
// every one taken, and so on. Where pages weigh the same, as a small drawing in padding does
// wherever it lies in the page, the one in the middle of them is taken.
std::vector<ScanCandidate> PicturesOf(const std::vector<Offered>& cluster) {
    // Taken in the order of detection and placement together: of a run of frames, a page that
    // straddles two of them looks like a picture but not like one that starts there.
    const auto key = [](const Offered& o) {
        return double(o.evidence) + kPlaceWeight * double(o.placement);
    };
    // Along a run of animation frames every offset looks like a picture; the pages of the
    // frames' phase go first.
    const std::int64_t start = cluster.front().offset;
    const bool run = cluster.back().offset - start >= kRunBytes;
    const std::int64_t phase = run ? RunPhase(cluster, key) : 0;
    const auto inPhase = [&](const Offered& o) {
        return run && (o.offset - start) % kPageBytes == phase;
    };
    std::vector<std::size_t> order(cluster.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Offered& x = cluster[a];
        const Offered& y = cluster[b];
        return inPhase(x) != inPhase(y) ? inPhase(x) : key(x) > key(y);
    });
    std::vector<std::int64_t> taken;  // in increasing order
    const auto free = [&](std::int64_t offset) {
        const auto after = std::lower_bound(taken.begin(), taken.end(), offset);
        return (after == taken.end() || *after - offset > kSameReach) &&
               (after == taken.begin() || offset - *(after - 1) > kSameReach);
    };
    // The offers within reach of offset, as a range of the cluster.
    const auto near = [&](std::int64_t offset, std::int64_t reach) {
        const auto from =
            std::lower_bound(cluster.begin(), cluster.end(), offset - reach,
                             [](const Offered& o, std::int64_t at) { return o.offset < at; });
        const auto to =
            std::upper_bound(cluster.begin(), cluster.end(), offset + reach,
                             [](std::int64_t at, const Offered& o) { return at < o.offset; });
        return std::pair{from, to};
    };
    // Where the placer says the picture of an offer starts, among the offsets nearby that the
    // detector rates nearly as well as the best of them: a page that takes in bytes from
    // outside the picture rates lower.
    const auto placedNear = [&](const Offered& offer) {
        const Offered* placed = &offer;
        const auto [from, to] = near(offer.offset, inPhase(offer) ? 0 : kPlaceReach);
        std::int32_t mostEvidence = placed->evidence;
        for (auto it = from; it != to; ++it) {
            if (free(it->offset)) {
                mostEvidence = std::max(mostEvidence, it->evidence);
            }
        }
        if (placed->evidence < mostEvidence - kPlaceSlack) {
            for (auto it = from; it != to; ++it) {
                if (it->evidence == mostEvidence && free(it->offset)) {
                    placed = &*it;
                    break;
                }
            }
        }
        for (auto it = from; it != to; ++it) {
            if (it->placement > placed->placement && it->evidence >= mostEvidence - kPlaceSlack &&
                free(it->offset)) {
                placed = &*it;
            }
        }
        return placed;
    };
    std::vector<ScanCandidate> pictures;
    for (const std::size_t i : order) {
        const Offered& best = cluster[i];
        if (!free(best.offset)) {
            continue;
        }
        // A frame of a run keeps its phase, which all the run's pages decided together.
        const auto [sameFrom, sameTo] = near(best.offset, inPhase(best) ? 0 : kSameReach);
        // A drawing in padding of its own background may be cut off where the best page ends
        // and still look as much like a picture; or it is whole there, and looks the same
        // placed a little differently. The pages that hold the whole of it with padding on
        // both sides are the picture, and the one in the middle of them has it centred.
        std::vector<const Offered*> whole;
        for (auto it = sameFrom; it != sameTo; ++it) {
            const Ground padding = PaddingOf(*it);
            if (padding != Ground::None && free(it->offset) && HoldsAllOf(*it, best, padding)) {
                whole.push_back(&*it);
            }
        }
        const Ground ground = whole.empty() ? Ground::None : PaddingOf(*whole.front());
        std::int32_t mostInk = 0;
        for (const Offered* o : whole) {
            mostInk = std::max(mostInk, InkOn(*o, ground));
        }
        const Offered* placed = nullptr;
        if (!whole.empty() && (PaddingOf(best) == ground || mostInk > InkOn(best, ground))) {
            std::erase_if(whole, [&](const Offered* o) {
                return PaddingOf(*o) != ground || InkOn(*o, ground) < mostInk;
            });
            std::int32_t mostEvidence = std::numeric_limits<std::int32_t>::min();
            for (const Offered* o : whole) {
                mostEvidence = std::max(mostEvidence, o->evidence);
            }
            std::erase_if(
                whole, [&](const Offered* o) { return o->evidence < mostEvidence - kPlaceSlack; });
            // Unless the placer knows better.
            const Offered* centred = whole[whole.size() / 2];
            placed = centred;
            for (const Offered* o : whole) {
                if (o->placement >
                    std::max(placed->placement, centred->placement + kCentredMargin)) {
                    placed = o;
                }
            }
        } else {
            std::vector<const Offered*> same;
            for (auto it = sameFrom; it != sameTo; ++it) {
                if (key(*it) == key(best) && free(it->offset)) {
                    same.push_back(&*it);
                }
            }
            placed = placedNear(*same[same.size() / 2]);
        }
        taken.insert(std::lower_bound(taken.begin(), taken.end(), placed->offset), placed->offset);
        pictures.push_back({placed->offset, placed->score});
    }
    return pictures;
}

// The candidates among scored offsets. Offsets come in increasing order, and only those that
// reach a candidate's evidence need come, as the others could be taken after none of them. Offsets
// that lie within kSameReach of each other form a cluster, which is decided whole when the
// next offset lies beyond its reach.
class PeakKeeper {
  public:
    // The bytes fed from origin on are remembered where the candidates are verified.
    PeakKeeper(std::size_t top, std::int64_t keepFrom, std::int64_t keepTo, std::int64_t origin,
               ScanStages stages)
        : top_(top),
          keepFrom_(keepFrom),
          keepTo_(keepTo),
          verify_(stages == ScanStages::All),
          recent_(origin, verify_ ? kRecentBytes : 0) {}

    // The next bytes fed to the scan, before any offer of a page that reads them.
    void remember(std::span<const std::uint8_t> bytes) { recent_.append(bytes); }

    void offer(const Offered& offered) {
        if (!cluster_.empty() && (cluster_.back().offset + kSameReach < offered.offset ||
                                  cluster_.size() >= kMostInCluster ||
                                  offered.offset - cluster_.front().offset >= kMostClusterSpan)) {
            decideCluster();
        }
        cluster_.push_back(offered);
    }

    // The best kept, with the cluster still open decided.
    std::vector<ScanCandidate> candidates() {
        decideCluster();
        return best_;
    }

  private:
    // A cluster this long, or this wide, of an image that looks like pictures throughout, is
    // decided as it stands, so that memory stays bounded.
    static constexpr std::size_t kMostInCluster = std::size_t{1} << 16;
    static constexpr std::int64_t kMostClusterSpan = std::int64_t{64} << 10;
    // The bytes remembered: a cluster's span, the page and surroundings of its last offer and
    // a block of bytes fed ahead of it.
    static constexpr std::size_t kRecentBytes = std::size_t{128} << 10;

    // The window that the verifier reads around a page: a band on each side.
    using Window = std::array<std::uint8_t, kBytesPerBand + kPageBytes + kBytesPerBand>;

    void decideCluster() {
        if (!cluster_.empty()) {
            for (ScanCandidate c : PicturesOf(cluster_)) {
                if (c.offset < keepFrom_ || c.offset >= keepTo_) {
                    continue;
                }
                Window window{};
                if (verify_) {
                    recent_.read(c.offset - kBytesPerBand, window);
                    c.score = VerifiedScore(window, kBytesPerBand);
                }
                keep(c, window);
            }
        }
        cluster_.clear();
    }

    // Keeps a candidate among the best, unless a better one kept shows the same; those kept
    // that show the same as it and are worse leave.
    void keep(const ScanCandidate& c, const Window& window) {
        const auto pageOf = [](const Window& w) {
            return std::span(w).subspan(kBytesPerBand, kPageBytes);
        };
        if (verify_) {
            for (std::size_t i = 0; i < best_.size();) {
                if (!ShowTheSame(pageOf(windows_[i]), best_[i].offset, pageOf(window), c.offset)) {
                    i += 1;
                } else if (Better(best_[i], c)) {
                    return;
                } else {
                    best_.erase(best_.begin() + std::ptrdiff_t(i));
                    windows_.erase(windows_.begin() + std::ptrdiff_t(i));
                }
            }
        }
        const auto at = std::lower_bound(best_.begin(), best_.end(), c, Better);
        if (std::size_t(at - best_.begin()) < top_) {
            if (verify_) {
                windows_.insert(windows_.begin() + (at - best_.begin()), window);
            }
            best_.insert(at, c);
            if (best_.size() > top_) {
                best_.pop_back();
                if (verify_) {
                    windows_.pop_back();
                }
            }
        }
    }

    std::size_t top_;
    std::int64_t keepFrom_;
    std::int64_t keepTo_;
    bool verify_;
    RecentBytes recent_;
    std::vector<Offered> cluster_;
    std::vector<ScanCandidate> best_;
    std::vector<Window> windows_;  // of each kept, for telling whether another shows the same
};

// The models' tables, made once.
struct Tables {
    EvidenceTables detector;
    EvidenceTables placer;
};

const Tables& TheTables() {
    static const Tables tables{EvidenceTables(TheLearnedModels().detector),
                               EvidenceTables(TheLearnedModels().placer)};
    return tables;
}

// The least evidence of a candidate: a score of one half.
constexpr std::int32_t kCandidateEvidence = 0;

// The scan proper: bytes come in order from the offset origin on; every offset whose page and
// surroundings lie in them is scored, and candidates are kept from [keepFrom, keepTo). At the
// image's start and end, bytes outside it read as 0.
struct ScanState {
    ScanState(std::size_t top, std::int64_t profileBucket, std::int64_t origin = 0,
              std::int64_t keepFrom = 0,
              std::int64_t keepTo = std::numeric_limits<std::int64_t>::max(),
              ScanStages stages = ScanStages::All)
        : bucket(profileBucket),
          peaks(top, keepFrom, keepTo, origin, stages),
          next(origin == 0 ? 0 : origin + kEvidenceBefore) {
        bytes.reserve(kBlockOffsets + kBlockExtra);
        if (origin == 0) {
            bytes.assign(std::size_t(kEvidenceBefore), 0);
        }
    }

    void feed(std::span<const std::uint8_t> more) {
        fedBytes += std::int64_t(more.size());
        while (!more.empty()) {
            const std::size_t room = kBlockOffsets + kBlockExtra - bytes.size();
            const std::size_t take = std::min(room, more.size());
            bytes.insert(bytes.end(), more.begin(), more.begin() + std::ptrdiff_t(take));
            peaks.remember(more.first(take));
            more = more.subspan(take);
            if (bytes.size() == kBlockOffsets + kBlockExtra) {
                scoreBlock();
            }
        }
    }

    // Scores the rest as the end of the image.
    void finish() {
        bytes.resize(bytes.size() + std::size_t(kEvidenceAfter), 0);
        scoreBlock();
    }

    // Scores every offset whose page and surroundings lie in bytes, keeping the bytes that
    // the offsets after them read.
    void scoreBlock() {
        const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
        if (pages <= 0) {
            return;
        }
        detected.resize(std::size_t(pages));
        // Without a strip of scores only the candidates' evidence need be exact, and bytes as
        // rough as random data hold none.
        if (bucket == 0 && RoughThroughout(bytes, roughness)) {
            next += pages;
            bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(pages));
            return;
        }
        // The models are made ready on the first block that needs them: a scan of random
        // data never does.
        const Tables& tables = TheTables();
        PageEvidences(tables.detector, bytes, detected, work,
                      bucket > 0 ? std::numeric_limits<std::int32_t>::min() : kCandidateEvidence);
        bool any = false;
        for (const std::int32_t e : detected) {
            any = any || (e != kBlankEvidence && e >= kCandidateEvidence);
        }
        if (any) {
            placed.resize(std::size_t(pages));
            PageEvidences(tables.placer, bytes, placed, work);
            const std::size_t n = bytes.size();
            for (auto* v : {&nextNotZero, &nextNotFF, &previousNotZero, &previousNotFF}) {
                v->resize(n);
            }
            // Past the ends, a page's ink ends at its own bounds: a page of no ink is blank.
            std::int32_t notZero = std::int32_t(n), notFF = std::int32_t(n);
            for (std::size_t j = n; j-- > 0;) {
                notZero = bytes[j] != 0x00 ? std::int32_t(j) : notZero;
                notFF = bytes[j] != 0xFF ? std::int32_t(j) : notFF;
                nextNotZero[j] = notZero;
                nextNotFF[j] = notFF;
            }
            notZero = -1;
            notFF = -1;
            for (std::size_t j = 0; j < n; ++j) {
                notZero = bytes[j] != 0x00 ? std::int32_t(j) : notZero;
                notFF = bytes[j] != 0xFF ? std::int32_t(j) : notFF;
                previousNotZero[j] = notZero;
                previousNotFF[j] = notFF;
            }
        }
        for (std::size_t k = 0; k < std::size_t(pages); ++k) {
            const std::int64_t offset = next + std::int64_t(k);
            const std::int32_t e = detected[k];
            if (bucket > 0) {
                noteProfile(offset, float(ScoreOf(e)));
            }
            if (e != kBlankEvidence && e >= kCandidateEvidence) {
                peaks.offer(offerAt(offset, k, e));
            }
        }
        next += pages;
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(pages));
    }

    // The offer of the page k of bytes, at offset of the image, of detector evidence e.
    Offered offerAt(std::int64_t offset, std::size_t k, std::int32_t e) const {
        const std::size_t start = std::size_t(kEvidenceBefore) + k;
        const std::size_t end = start + kPageBytes;
        const auto darkIn = [&](std::size_t from, std::size_t length) {
            return work.ink[from + length] - work.ink[from];
        };
        const std::int32_t dark = darkIn(start, kPageBytes);
        const auto at = [&](std::int32_t index) {
            return offset + std::int64_t(index) - std::int64_t(start);
        };
        return {offset,
                ScoreOf(e),
                e,
                placed[k],
                dark,
                darkIn(start - kEvidenceBefore, kEvidenceBefore),
                darkIn(end, kEvidenceAfter),
                {at(nextNotZero[start]), at(nextNotFF[start])},
                {at(previousNotZero[end - 1]), at(previousNotFF[end - 1])}};
    }

    void noteProfile(std::int64_t offset, float score) {
        const auto at = std::size_t(offset / bucket);
        if (at >= profile.size()) {
            profile.resize(at + 1, 0.0f);
        }
        profile[at] = std::max(profile[at], score);
    }

    std::int64_t bucket;
    PeakKeeper peaks;
    std::int64_t next;                // the offset of the first page not yet scored
    std::vector<std::uint8_t> bytes;  // from the band before that page on
    std::int64_t fedBytes = 0;
    std::vector<float> profile;
    std::vector<std::int32_t> detected;
    std::vector<std::int32_t> placed;
    // Where the next byte at or after each of bytes, and the last at or before it, is not
    // 0x00, or not 0xFF.
    std::vector<std::int32_t> nextNotZero, nextNotFF, previousNotZero, previousNotFF;
    EvidenceWorkspace work;
    RoughnessWorkspace roughness;
};

}  // namespace

struct PageScanner::State : ScanState {
    using ScanState::ScanState;
};

PageScanner::PageScanner(std::size_t top, std::int64_t profileBucket, std::int64_t origin,
                         ScanStages stages)
    : state_(std::make_unique<State>(top, profileBucket, origin, 0,
                                     std::numeric_limits<std::int64_t>::max(), stages)) {}
PageScanner::~PageScanner() = default;
PageScanner::PageScanner(PageScanner&&) noexcept = default;
PageScanner& PageScanner::operator=(PageScanner&&) noexcept = default;

void PageScanner::feed(std::span<const std::uint8_t> bytes) {
    finished_.reset();
    state_->feed(bytes);
}

std::vector<ScanCandidate> PageScanner::candidates() const {
    if (!finished_) {
        finished_ = std::make_unique<State>(*state_);
        finished_->finish();
    }
    return finished_->peaks.candidates();
}

const std::vector<float>& PageScanner::profile() const {
    if (!finished_) {
        finished_ = std::make_unique<State>(*state_);
        finished_->finish();
    }
    return finished_->profile;
}

std::int64_t PageScanner::fed() const {
    return state_->fedBytes;
}

namespace {

// How many bytes a scan takes at a time between two words of progress.
constexpr std::int64_t kSliceBytes = std::int64_t{256} << 10;

// Images smaller than this are scanned by one thread.
constexpr std::int64_t kSplitBytes = std::int64_t{4} << 20;

// The fewest threads that a scan of a large image takes, where the machine tells none, and
// the most: each holds a slice and a block's working arrays, under 1 MiB, beside the models'
// tables that all share, so that a file scan keeps its memory within about 32 MiB.
constexpr unsigned kLeastScanThreads = 2;
constexpr unsigned kMostScanThreads = 16;

// Reads bytes [offset, offset + length) of an image into a buffer of the reader's own, or
// points into it where the image is in memory.
using ByteSource =
    std::function<std::span<const std::uint8_t>(std::int64_t offset, std::int64_t length)>;

// A scan of an image in shares of consecutive offsets, one thread each, every share fed with
// the bytes before and after it that the candidates near its ends are decided by. Each
// share gets a source of its own. The calling thread scans the first share and tells the
// progress of all.
std::vector<ScanCandidate> ScanInShares(std::int64_t size, std::size_t top,
                                        const std::function<ByteSource()>& makeSource,
                                        const ScanProgress& progress, ScanStages stages) {
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    const auto scanShare = [&](std::int64_t keepFrom, std::int64_t keepTo, bool tells) {
        const std::int64_t from =
            std::max<std::int64_t>(0, keepFrom - kSameReach - kEvidenceBefore);
        const std::int64_t to =
            std::min(size, keepTo + kSameReach + kPageBytes - 1 + kEvidenceAfter);
        ScanState state(top, 0, from, keepFrom, keepTo, stages);
        const ByteSource source = makeSource();
        for (std::int64_t at = from; at < to && !stop; at += kSliceBytes) {
            const std::int64_t length = std::min(kSliceBytes, to - at);
            state.feed(source(at, length));
            done += length;
            if (tells && progress && !progress(std::min(done.load(), size), size)) {
                stop = true;
            }
        }
        if (to == size) {
            state.finish();
        } else {
            state.scoreBlock();
        }
        return state.peaks.candidates();
    };
    const unsigned threads = size < kSplitBytes ? 1
                                                : std::clamp(std::thread::hardware_concurrency(),
                                                             kLeastScanThreads, kMostScanThreads);
    const auto boundary = [&](unsigned i) { return size / threads * i; };
    std::vector<std::future<std::vector<ScanCandidate>>> others;
    for (unsigned i = 1; i < threads; ++i) {
        others.push_back(std::async(std::launch::async, scanShare, boundary(i),
                                    i + 1 == threads ? size : boundary(i + 1), false));
    }
    std::vector<ScanCandidate> found = scanShare(0, threads == 1 ? size : boundary(1), true);
    for (auto& other : others) {
        while (other.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (progress && !stop && !progress(std::min(done.load(), size), size)) {
                stop = true;
            }
        }
        const auto more = other.get();
        found.insert(found.end(), more.begin(), more.end());
    }
    if (progress && !stop && !progress(size, size)) {
        stop = true;
    }
    if (stop) {
        throw CancelledError();
    }
    // A picture near a border between shares may have been taken on both sides, and a thing
    // that shows in two shares is listed once.
    found = Separate(std::move(found));
    if (stages == ScanStages::All) {
        const ByteSource source = makeSource();
        std::vector<std::vector<std::uint8_t>> pages;
        std::vector<ScanCandidate> once;
        for (const ScanCandidate& c : found) {
            const std::int64_t length = std::min<std::int64_t>(kPageBytes, size - c.offset);
            const auto bytes = source(c.offset, length);
            std::vector<std::uint8_t> page(bytes.begin(), bytes.end());
            page.resize(std::size_t(kPageBytes), 0);
            const bool same = std::any_of(pages.begin(), pages.end(), [&](const auto& p) {
                return ShowTheSame(p, once[std::size_t(&p - pages.data())].offset, page, c.offset);
            });
            if (!same) {
                pages.push_back(std::move(page));
                once.push_back(c);
            }
        }
        found = std::move(once);
    }
    found.resize(std::min(found.size(), top));
    return found;
}

}  // namespace

std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image, std::size_t top,
                                     const ScanProgress& progress, ScanStages stages) {
    const auto inMemory = [image]() -> ByteSource {
        return [image](std::int64_t offset, std::int64_t length) {
            return image.subspan(std::size_t(offset), std::size_t(length));
        };
    };
    return ScanInShares(std::int64_t(image.size()), top, inMemory, progress, stages);
}

std::vector<ScanCandidate> ScanImageFile(const ImageFile& file, std::size_t top) {
    ::posix_fadvise(file.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto fromDisk = [&file]() -> ByteSource {
        auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kSliceBytes));
        return [&file, buffer](std::int64_t offset, std::int64_t length) {
            const std::span<std::uint8_t> bytes(buffer->data(), std::size_t(length));
            file.readAt(offset, bytes);
            return std::span<const std::uint8_t>(bytes);
        };
    };
    return ScanInShares(file.size(), top, fromDisk, {}, ScanStages::All);
}

double ScorePageAt(std::span<const std::uint8_t> image, std::int64_t offset) {
    bool blank = false;
    const std::int64_t evidence = PageEvidence(TheLearnedModels().detector, image, offset, blank);
    return blank ? 0 : ScoreOf(std::int32_t(evidence));
}

}  // namespace kestrow
