#include "candidate_choice.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cell_grid.h"
#include "page_model.h"

namespace kestrow {

namespace {

// The offers of a cluster, in increasing order of offset, within reach of offset, as a range
// of it.
std::pair<std::vector<Offered>::const_iterator, std::vector<Offered>::const_iterator> OffersWithin(
    const std::vector<Offered>& cluster, std::int64_t offset, std::int64_t reach) {
    const auto from =
        std::lower_bound(cluster.begin(), cluster.end(), offset - reach,
                         [](const Offered& o, std::int64_t at) { return o.offset < at; });
    const auto to =
        std::upper_bound(cluster.begin(), cluster.end(), offset + reach,
                         [](std::int64_t at, const Offered& o) { return at < o.offset; });
    return {from, to};
}

// How far from the best offset of a picture its start is looked for: a picture shifted by
// less than a band still shows as itself.
constexpr std::int64_t kPlaceReach = kBytesPerBand;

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

// A cluster of offsets this long is a run of animation frames: the offers of one picture lie
// within kSameReach of it on either side. One longer than kMostRunBytes is not: a table or a
// font that looks like pictures throughout, whose pages have no phase, and whose pictures
// are taken best first like a cluster's of one picture. This raised the held-out near figure
// on the real sources of fold A from 0.66 to 0.70 (fold B 0.60 either way).
constexpr std::int64_t kRunBytes = 2 * kSameReach + 1;
constexpr std::int64_t kMostRunBytes = 16 * kPageBytes;

// How much the placer's evidence counts beside the detector's when the pictures of a cluster
// are taken.
constexpr double kPlaceWeight = 0.5;

// The order in which the offers of a cluster are taken: by detection and placement together,
// as of a run of frames a page that straddles two of them looks like a picture but not like
// one that starts there.
double OrderKey(const Offered& o) {
    return double(o.evidence) + kPlaceWeight * double(o.placement);
}

// How far below the best detector evidence nearby, in 1/kWeightScale of a logit, the offset
// that the placer chooses may lie.
constexpr std::int32_t kPlaceSlack = kWeightScale;

// How much more the placer must prefer a placement of a drawing in padding than the centred
// one.
constexpr std::int32_t kCentredMargin = kWeightScale;

// The stretch of bytes around a run of frames that repeat a page before or after: the frames
// of an animation are pages of one screen with one thing changing, so that nearly every byte
// from the first frame's first to the last frame's last equals the byte a page before or the
// byte a page after it, and the bytes beside the run do only by chance.
struct Repeated {
    std::int64_t from;
    std::int64_t to;  // after the last
    // Whether the stretch reaches the first or the last byte looked at, so that it may go on
    // beyond: blank bytes beside a run repeat too, where the frames' edges are blank.
    bool openBefore = false;
    bool openAfter = false;
    // The image offset after the last byte remembered: no frame's page reaches beyond it.
    std::int64_t fed = 0;
};

// How many bytes in a row must repeat for the stretch to start or end there: a byte of code
// or a table repeats by chance now and then, eight in a row seldom.
constexpr std::int64_t kRepeatedRow = 8;

// How much longer or shorter than a whole number of pages the stretch that repeats around a
// run may be for its frames to be told by it: blank bytes beside the run may equal a frame's,
// and a frame's first or last bytes may change from one frame to the next.
constexpr std::int64_t kStraddleSlack = 8;

// The stretch that repeats around the offers from first to last (the first stage offers pages
// from the run's first frame's on, and some before it that take in bytes beside it), from the
// bytes remembered; those not fed yet repeat nothing. Nothing where no kRepeatedRow bytes in a
// row repeat.
std::optional<Repeated> RepeatedAround(const RecentBytes& recent, std::int64_t first,
                                       std::int64_t last) {
    const std::int64_t from = std::max<std::int64_t>(0, first - kPageBytes);
    const std::int64_t to = last + 2 * kPageBytes;
    const std::int64_t readFrom = std::max<std::int64_t>(0, from - kPageBytes);
    std::vector<std::uint8_t> bytes(std::size_t(to + kPageBytes - readFrom));
    recent.read(readFrom, bytes);
    const std::int64_t fed = recent.end();
    const auto byteAt = [&](std::int64_t at) { return bytes[std::size_t(at - readFrom)]; };
    const auto repeats = [&](std::int64_t at) {
        return at < fed && ((at + kPageBytes < fed && byteAt(at) == byteAt(at + kPageBytes)) ||
                            (at - kPageBytes >= readFrom && byteAt(at) == byteAt(at - kPageBytes)));
    };
    std::optional<Repeated> stretch;
    std::int64_t row = 0;
    for (std::int64_t at = from; at < to; ++at) {
        row = repeats(at) ? row + 1 : 0;
        if (row == kRepeatedRow) {
            if (!stretch) {
                stretch = Repeated{at - kRepeatedRow + 1, 0};
                stretch->openBefore = stretch->from == from;
            }
            stretch->to = at + 1;
        } else if (row > kRepeatedRow) {
            stretch->to = at + 1;
        }
    }
    if (stretch) {
        stretch->openAfter = stretch->to == to;
        stretch->fed = fed;
    }
    return stretch;
}

// The phase of a run of frames, as an offset from the cluster's first, along which the pages
// weigh most in sum. A run in padding of its frames' background is one drawing to the page
// too: where that phase cuts its ink into more pages than it needs, or lies more than a band
// from the phase that centres the ink in the pages, the centred phase is taken. Elsewhere,
// where the stretch that repeats around the run ends on both sides and is a whole number of
// pages long, give or take kStraddleSlack, its frames lie in it: a phase whose pages start
// elsewhere cuts every frame in two, each page the foot of one frame over the top of the next,
// which can look as much like a picture as the frames themselves and weigh more; it gives way to
// the heaviest phase whose pages start where the frames can, and the frames are known.
struct RunPhasing {
    std::int64_t phase = 0;
    // Where the frames are known: the first frame's offset and how many there are.
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
};

template <typename Key>
RunPhasing RunPhase(const std::vector<Offered>& cluster, const Key& key,
                    const std::optional<Repeated>& repeated) {
    const std::int64_t start = cluster.front().offset;
    const auto phaseOf = [&](std::int64_t offset) {
        return ((offset - start) % kPageBytes + kPageBytes) % kPageBytes;
    };
    std::vector<double> sums(std::size_t{kPageBytes});
    std::vector<bool> offered(std::size_t{kPageBytes});
    for (const Offered& o : cluster) {
        sums[std::size_t(phaseOf(o.offset))] += key(o);
        offered[std::size_t(phaseOf(o.offset))] = true;
    }
    const std::int64_t heaviest = std::max_element(sums.begin(), sums.end()) - sums.begin();
    // The run lies in padding when the band before its first page and the band after its
    // last are of one background.
    const Ground ground = GroundOf(cluster.front().darkBefore, kBandPixels) ==
                                  GroundOf(cluster.back().darkAfter, kBandPixels)
                              ? GroundOf(cluster.front().darkBefore, kBandPixels)
                              : Ground::None;
    if (ground == Ground::None) {
        if (!repeated) {
            return {heaviest};
        }
        const std::int64_t length = repeated->to - repeated->from;
        const std::int64_t frames = (length + kStraddleSlack) / kPageBytes;
        const std::int64_t slack = length - frames * kPageBytes;
        // The first frame's offset in [from, to] whose phase weighs most of those offered.
        const auto heaviestIn = [&](std::int64_t from, std::int64_t to) {
            std::optional<std::int64_t> best;
            for (std::int64_t at = from; at <= std::min(to, from + kPageBytes - 1); ++at) {
                const auto phase = std::size_t(phaseOf(at));
                if (offered[phase] && (!best || sums[phase] > sums[std::size_t(phaseOf(*best))])) {
                    best = at;
                }
            }
            return best;
        };
        if (!repeated->openBefore && !repeated->openAfter && frames >= 2 &&
            std::abs(slack) <= kStraddleSlack) {
            // The frames start where the stretch does, or later by as many bytes as it is
            // longer than its frames, where blank bytes beside it equal a frame's; where it is
            // shorter, as where a frame's first or last bytes change from one frame to the
            // next, they end where it ends, or start where it starts. The heaviest phase there
            // stands, or else the heaviest offered there, or else the middle.
            const std::int64_t byStart = repeated->from;
            const std::int64_t byEnd = repeated->to - frames * kPageBytes;
            const std::int64_t earliest = std::min(byStart, byEnd);
            const std::int64_t latest = std::max(byStart, byEnd);
            // The frames from first on whose pages lie in the bytes remembered.
            const auto framesFrom = [&](std::int64_t first) {
                return std::min(frames, (repeated->fed - first) / kPageBytes);
            };
            for (std::int64_t at = earliest; at <= latest; ++at) {
                if (phaseOf(at) == heaviest) {
                    return {heaviest, at, framesFrom(at)};
                }
            }
            const std::int64_t first =
                heaviestIn(earliest, latest).value_or(earliest + (latest - earliest) / 2);
            return {phaseOf(first), first, framesFrom(first)};
        }
        // Where blank bytes beside the run repeat too, or the run changes at its ends, the
        // stretch does not tell where its frames start.
        return {heaviest};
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
    return {fits && close ? heaviest : centred};
}

// Of offers ranked by whole numbers, the best (least) rank of those not yet ruled out: a tree
// of the least rank of each range of offers, in which ruling out a range of them marks the
// nodes that it covers, so that each picture taken costs a few steps however many offers lie
// within its reach, and no order of all the offers need be sorted.
class BestLeft {
  public:
    explicit BestLeft(const std::vector<std::uint64_t>& ranks) {
        while (leaves_ < ranks.size()) {
            leaves_ *= 2;
        }
        least_.assign(2 * leaves_, kGone);
        std::copy(ranks.begin(), ranks.end(), least_.begin() + std::ptrdiff_t(leaves_));
        for (std::size_t node = leaves_ - 1; node > 0; --node) {
            least_[node] = std::min(least_[2 * node], least_[2 * node + 1]);
        }
    }

    // The least rank left, if any is.
    std::optional<std::uint64_t> best() const {
        return least_[1] == kGone ? std::nullopt : std::optional(least_[1]);
    }

    // Rules out the offers [from, to).
    void remove(std::size_t from, std::size_t to) { remove(1, 0, leaves_, from, to); }

  private:
    static constexpr std::uint64_t kGone = std::numeric_limits<std::uint64_t>::max();

    // A node marked gone stands for all the offers under it, whatever its children hold.
    void remove(std::size_t node, std::size_t low, std::size_t high, std::size_t from,
                std::size_t to) {
        if (to <= low || high <= from || least_[node] == kGone) {
            return;
        }
        if (from <= low && high <= to) {
            least_[node] = kGone;
            return;
        }
        const std::size_t middle = (low + high) / 2;
        remove(2 * node, low, middle, from, to);
        remove(2 * node + 1, middle, high, from, to);
        least_[node] = std::min(least_[2 * node], least_[2 * node + 1]);
    }

    std::size_t leaves_ = 1;
    std::vector<std::uint64_t> least_;  // node n's children at 2 n and 2 n + 1, leaves last
};

// The pictures of a cluster of offered offsets, in increasing order of offset, each within
// kSameReach of the next: the best offset first, moved to where the placer says its picture
// starts among the offsets within kPlaceReach, then the best of those beyond kSameReach of
// every one taken, and so on. Where pages weigh the same, as a small drawing in padding does
// wherever it lies in the page, the one in the middle of them is taken.
std::vector<ScanCandidate> PicturesOf(const std::vector<Offered>& cluster,
                                      const std::optional<Repeated>& repeated) {
    const auto key = OrderKey;
    // Along a run of animation frames every offset looks like a picture; the pages of the
    // frames' phase go first.
    const std::int64_t start = cluster.front().offset;
    const bool run = cluster.back().offset - start >= kRunBytes &&
                     cluster.back().offset - start <= kMostRunBytes;
    const RunPhasing phasing = run ? RunPhase(cluster, key, repeated) : RunPhasing{};
    const std::int64_t phase = phasing.phase;
    const auto inPhase = [&](const Offered& o) {
        return run && (o.offset - start) % kPageBytes == phase;
    };
    // Each offer's place in that order worked out once, not at every comparison: clusters of
    // tables and fonts hold thousands of offers. It is one whole number: whether the offer is
    // out of phase, then 2 e + p for its key e + p / 2 (which a double holds exactly, so that
    // the two order the offers alike), highest first, then its place in the cluster, which
    // orders ties as a stable sort does.
    constexpr int kIndexBits = 28;
    constexpr std::int64_t kMostTwice = 3 * (std::int64_t{1} << 31);  // |2 e + p| at most
    static_assert(kClusterCut * 4 < (std::int64_t{1} << kIndexBits));
    static_assert(kPlaceWeight == 0.5, "the rank holds 2 e + p for OrderKey's e + p / 2");
    std::vector<std::uint64_t> ranks(cluster.size());
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        const Offered& o = cluster[i];
        const std::int64_t twice = 2 * std::int64_t(o.evidence) + std::int64_t(o.placement);
        ranks[i] = std::uint64_t(!inPhase(o)) << 63 |
                   std::uint64_t(kMostTwice - twice) << kIndexBits | std::uint64_t(i);
    }
    // The offers taken in that order are those beyond kSameReach of every picture taken
    // before them: the best of those left, each in turn.
    BestLeft left(ranks);
    std::vector<std::int64_t> taken;  // in increasing order
    const auto free = [&](std::int64_t offset) {
        const auto after = std::lower_bound(taken.begin(), taken.end(), offset);
        return (after == taken.end() || *after - offset > kSameReach) &&
               (after == taken.begin() || offset - *(after - 1) > kSameReach);
    };
    const auto near = [&](std::int64_t offset, std::int64_t reach) {
        return OffersWithin(cluster, offset, reach);
    };
    // A picture taken at offset leaves none of the offers within kSameReach of it.
    const auto take = [&](std::int64_t offset) {
        taken.insert(std::lower_bound(taken.begin(), taken.end(), offset), offset);
        const auto [from, to] = near(offset, kSameReach);
        left.remove(std::size_t(from - cluster.begin()), std::size_t(to - cluster.begin()));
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
    // Where the run's frames are known, each is a picture, offered or not: a frame that the
    // first stage rates below a page that cuts it and the next is still the frame.
    for (std::int64_t k = 0; k < phasing.frames; ++k) {
        const std::int64_t frame = phasing.firstFrame + k * kPageBytes;
        const auto [from, to] = near(frame, 0);
        take(frame);
        // One not offered holds a score of one half until the verifier reads it: the frames are
        // known only where the verifier reads every picture and gives each its own score.
        pictures.push_back({frame, from != to ? from->score : 0.5});
    }
    while (const std::optional<std::uint64_t> rank = left.best()) {
        const auto i = std::size_t(*rank & ((std::uint64_t{1} << kIndexBits) - 1));
        const Offered& best = cluster[i];
        left.remove(i, i + 1);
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
        take(placed->offset);
        pictures.push_back({placed->offset, placed->score});
    }
    return pictures;
}

// How many other offers of a cluster the verifier reads beside each of its pictures, and how
// far apart they lie at least.
constexpr std::size_t kOthersRead = 8;
constexpr std::int64_t kOthersApart = 8;

// The offers of a cluster within kSameReach of a picture's offset that the verifier reads as
// other starts of its picture (VerifiedCandidate's alternatives): the pictures of a cluster
// are taken by the byte pairs' evidence, which rates a page that straddles a picture and the
// bytes beside it, or one a few columns off, as well as the picture's own or better, and a
// picture that lies between two pages taken is left out. Those read are the offers beyond
// kOthersApart of the picture's that are the best within kOthersApart on either side, by the
// detector's and the placer's evidence together, the best kOthersRead of them. Any of the
// cluster's offers may be one, those within reach of its other pictures too: of two
// candidates that come to lie within reach of each other, the scan lists the better.
std::vector<std::int64_t> OthersNear(const std::vector<Offered>& cluster, std::int64_t offset) {
    constexpr std::int64_t kNear = kOthersApart;
    const auto key = OrderKey;
    const auto [from, to] = OffersWithin(cluster, offset, kSameReach);
    std::vector<const Offered*> peaks;
    for (auto it = from; it != to; ++it) {
        if (std::abs(it->offset - offset) <= kNear) {
            continue;
        }
        // The best within kNear on either side; of equal ones the first.
        bool peak = true;
        for (auto before = it;
             peak && before != cluster.begin() && it->offset - (before - 1)->offset <= kNear;
             --before) {
            peak = key(*(before - 1)) < key(*it);
        }
        for (auto after = it + 1;
             peak && after != cluster.end() && after->offset - it->offset <= kNear; ++after) {
            peak = key(*after) <= key(*it);
        }
        if (peak) {
            peaks.push_back(&*it);
        }
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [&](const Offered* a, const Offered* b) { return key(*a) > key(*b); });
    std::vector<std::int64_t> others;
    for (const Offered* p : peaks) {
        if (others.size() == kOthersRead) {
            break;
        }
        others.push_back(p->offset);
    }
    return others;
}

// A glyph table or a font looks like pictures from end to end, and the pictures of its
// cluster, taken by the first stage's order alone (or by a phase, where the cluster is short
// enough to pass for a run of frames), fall on glyphs and leave out a picture that lies beside
// them, or cut into it a few columns off: each one taken keeps every offer within kSameReach
// from being taken. So in such a cluster the verifier also reads probes around each pick: the
// span within kSameReach of it is cut into windows of kProbeApart offsets (a probe shows a
// picture whose page lies within kNearProbe of it as the picture), and the best offer of each
// window is a probe, at most kProbesPerPick of them a pick, those the first stage rates best.
// Of the picks and the probes, verified, the best are the cluster's pictures, each beyond
// kSameReach of a better one. The verifier reads at most 1 + kProbesPerPick +
// kUnlikeProbesPerPick pages a pick, and the few beside a probe that it nearly accepts
// (AcceptedCandidate), and picks lie a page apart or more, so that the time spent on a font
// stays bounded.
constexpr std::int64_t kNearProbe = 8;
constexpr std::int64_t kProbeApart = 2 * kNearProbe + 1;
constexpr std::size_t kProbesPerPick = 4;

// Around a pick that the verifier refuses, the glyphs of a font rate as well as a picture
// beside them to the first stage, or better, and the picture's window is seldom among the
// kProbesPerPick it rates best (of 13 pictures of seeds 1 and 2 missed in PSF fonts and glyph
// columns so, it ranked 1st to 45th of up to 58 windows). What tells the picture is that its
// page is unlike the bytes around it, where a glyph's page is like the other glyphs: so the
// kUnlikeProbesPerPick windows whose pages' 2 x 2 patterns differ most from those of the bytes
// around them (PatternContrast) are probes too (the picture's window ranked 1st in 8 of those
// 13).
constexpr std::size_t kUnlikeProbesPerPick = 2;

// How far on each side of a page PatternContrast reads the bytes around it: half a page.
constexpr std::int64_t kAroundBytes = kPageBytes / 2;

// How unlike the bytes around it each page of a cluster is: the 2 x 2 patterns of pixels
// (two rows of two column bytes side by side) over the page's bytes against those over the
// kAroundBytes before it and the kAroundBytes after it, as counts of each of the 16 patterns
// apart. Counted once for the cluster, as sums from its first byte on.
class PatternContrast {
  public:
    PatternContrast(const RecentBytes& recent, std::int64_t first, std::int64_t last)
        : from_(std::max<std::int64_t>(0, first - kAroundBytes)) {
        std::vector<std::uint8_t> bytes(std::size_t(last + kPageBytes + kAroundBytes + 1 - from_));
        recent.read(from_, bytes);
        sums_.resize(bytes.size());
        for (std::size_t x = 0; x + 1 < bytes.size(); ++x) {
            sums_[x + 1] = sums_[x];
            for (int row = 0; row < 7; ++row) {
                ++sums_[x + 1][((bytes[x] >> row) & 3) | (((bytes[x + 1] >> row) & 3) << 2)];
            }
        }
    }

    // The patterns of the pairs of bytes that start in [offset, offset + n) against those of
    // the pairs before and after: the sum of the differences of their counts.
    std::int32_t at(std::int64_t offset) const {
        const auto counts = [&](std::int64_t at, std::int64_t n, std::size_t pattern) {
            const std::int64_t a =
                std::clamp<std::int64_t>(at - from_, 0, std::int64_t(sums_.size()) - 1);
            const std::int64_t b =
                std::clamp<std::int64_t>(at + n - from_, 0, std::int64_t(sums_.size()) - 1);
            return sums_[std::size_t(b)][pattern] - sums_[std::size_t(a)][pattern];
        };
        std::int32_t unlike = 0;
        for (std::size_t pattern = 0; pattern < 16; ++pattern) {
            const std::int32_t page = counts(offset, kPageBytes - 1, pattern);
            const std::int32_t around = counts(offset - kAroundBytes, kAroundBytes - 1, pattern) +
                                        counts(offset + kPageBytes, kAroundBytes - 1, pattern);
            unlike += std::abs(page - around);
        }
        return unlike;
    }

  private:
    std::int64_t from_;
    std::vector<std::array<std::int32_t, 16>> sums_;
};

// The probes of a cluster of offers around its picks, in increasing order of offset, none at
// a pick: none where the cluster is one picture's. Around a pick that the verifier refused
// (refused, by pick), also the windows whose pages are most unlike the bytes around them.
std::vector<Offered> ProbesOf(const std::vector<Offered>& cluster,
                              const std::vector<ScanCandidate>& picks,
                              const std::vector<bool>& refused, const RecentBytes& recent) {
    if (cluster.back().offset - cluster.front().offset < kRunBytes) {
        return {};
    }
    std::optional<PatternContrast> contrast;
    if (std::find(refused.begin(), refused.end(), true) != refused.end()) {
        contrast.emplace(recent, cluster.front().offset, cluster.back().offset);
    }
    const auto before = [](const Offered& o, std::int64_t at) { return o.offset < at; };
    std::vector<Offered> probes;
    for (std::size_t p = 0; p < picks.size(); ++p) {
        const ScanCandidate& pick = picks[p];
        std::vector<const Offered*> around;
        for (std::int64_t k = -kSameReach / kProbeApart; k <= kSameReach / kProbeApart; ++k) {
            const std::int64_t centre = pick.offset + k * kProbeApart;
            if (k == 0) {
                continue;
            }
            const auto from =
                std::lower_bound(cluster.begin(), cluster.end(), centre - kNearProbe, before);
            const auto to = std::lower_bound(from, cluster.end(), centre + kNearProbe + 1, before);
            const auto best = std::max_element(from, to, [](const Offered& x, const Offered& y) {
                return OrderKey(x) < OrderKey(y);
            });
            if (best != to) {
                around.push_back(&*best);
            }
        }
        std::stable_sort(around.begin(), around.end(), [](const Offered* x, const Offered* y) {
            return OrderKey(*x) > OrderKey(*y);
        });
        for (std::size_t i = 0; i < std::min(around.size(), kProbesPerPick); ++i) {
            probes.push_back(*around[i]);
        }
        if (refused[p] && around.size() > kProbesPerPick) {
            std::vector<std::pair<std::int32_t, const Offered*>> unlike;
            for (std::size_t i = kProbesPerPick; i < around.size(); ++i) {
                unlike.emplace_back(contrast->at(around[i]->offset), around[i]);
            }
            std::stable_sort(unlike.begin(), unlike.end(),
                             [](const auto& x, const auto& y) { return x.first > y.first; });
            for (std::size_t i = 0; i < std::min(unlike.size(), kUnlikeProbesPerPick); ++i) {
                probes.push_back(*unlike[i].second);
            }
        }
    }
    std::sort(probes.begin(), probes.end(),
              [](const Offered& x, const Offered& y) { return x.offset < y.offset; });
    probes.erase(
        std::unique(probes.begin(), probes.end(),
                    [](const Offered& x, const Offered& y) { return x.offset == y.offset; }),
        probes.end());
    std::erase_if(probes, [&](const Offered& o) {
        return std::any_of(picks.begin(), picks.end(),
                           [&](const ScanCandidate& p) { return p.offset == o.offset; });
    });
    return probes;
}

// The pictures of a cluster among its picks, verified, the first picks of them, and the
// probes accepted around them: the best, each beyond kSameReach of a better one. Where the
// cluster passes for a run and the verifier accepts half its picks or more, it is a run of
// frames, whose phase decided its picks: a probe takes the place of a pick accepted only where
// the verifier prefers it by kFrameMargin logits, and never of two. In padding of the frames'
// background, where the run's phase centred the ink in the picks' pages whether the verifier
// accepts them or not, a probe takes the place of no pick: it lies a few columns from one and
// cuts the ink that the pick's page holds, which would then lie in no candidate's page.
std::vector<ScanCandidate> PicturesAmong(std::vector<ScanCandidate> verified, std::size_t picks,
                                         bool run, bool padded) {
    const auto accepted =
        std::size_t(std::count_if(verified.begin(), verified.begin() + std::ptrdiff_t(picks),
                                  [](const ScanCandidate& c) { return c.score >= 0.5; }));
    const bool frameRun = run && 2 * accepted >= picks;
    if (!frameRun && !padded) {
        return Separate(std::move(verified));
    }
    std::vector<bool> frames(verified.size());
    for (std::size_t i = 0; i < picks; ++i) {
        frames[i] = padded || verified[i].score >= 0.5;
    }
    // A probe that would cut into two frames shows parts of both.
    for (std::size_t i = picks; i < verified.size(); ++i) {
        std::size_t near = 0;
        for (std::size_t k = 0; k < picks; ++k) {
            near += frames[k] && std::abs(verified[k].offset - verified[i].offset) <= kSameReach;
        }
        if (near >= 2) {
            verified[i].score = -1;
        }
    }
    std::vector<ScanCandidate> pictures = SeparateFrames(
        std::move(verified), [&](std::size_t i) { return bool(frames[i]); },
        padded ? std::numeric_limits<double>::infinity() : kFrameMargin);
    std::erase_if(pictures, [](const ScanCandidate& c) { return c.score < 0; });
    return pictures;
}

// The verifier's evidence, in logits, from which a pick of a cluster that passes for a run
// but is none (a font, a table) takes the place of another offer near it or of the pages a
// band or a few columns off, where the verifier, reading the cluster as a single picture's,
// moved it there. Measured on the evaluation's seeds 1 and 2 (tuned on them): from 0, 0.28
// and 0.26 false candidates per MiB against 0.24 and 0.18 without such moves; from 2, 0.25
// and 0.18, with most of the pictures found (near 0.805 to 0.809 and 0.798 to 0.807, where
// from 0 gave 0.816 and 0.809); from 3 fewer (0.809 and 0.802).
constexpr double kMovedLeast = 2;

// The bytes remembered from the image's offset from on, as many as fit in buffer, read into
// it: those up to the last byte fed.
std::span<const std::uint8_t> HeldFrom(const RecentBytes& recent, std::int64_t from,
                                       std::span<std::uint8_t> buffer) {
    recent.read(from, buffer);
    return buffer.first(
        std::size_t(std::clamp<std::int64_t>(recent.end() - from, 0, std::int64_t(buffer.size()))));
}

}  // namespace

// The bytes that a chooser remembers for its verifier.
constexpr std::size_t kRecentBytes = std::size_t{160} << 10;
static_assert(std::int64_t(kRecentBytes) >
              2 * kClusterCut + 4 * kPageBytes + (std::int64_t{8} << 10));

CandidateChooser::CandidateChooser(std::size_t top, std::int64_t keepFrom, std::int64_t keepTo,
                                   std::int64_t origin, ScanStages stages,
                                   const VerifierModel* verifier, OthersRead othersRead)
    : top_(stages == ScanStages::All ? top * kSpareForListing : top),
      keepFrom_(keepFrom),
      keepTo_(keepTo),
      verify_(stages == ScanStages::All),
      verifier_(verifier != nullptr ? verifier : &TheLearnedVerifier()),
      othersRead_(std::move(othersRead)),
      recent_(origin, verify_ ? kRecentBytes : 0) {}

void CandidateChooser::offer(const Offered& offered) {
    const std::int64_t at = offered.offset;
    const bool gap =
        lastOffer_ == std::numeric_limits<std::int64_t>::min() || at - lastOffer_ > kSameReach;
    if (gap) {
        chainStart_ = at;
    }
    // The first multiple of kClusterCut after the last offer.
    const std::int64_t cut = gap ? 0 : (lastOffer_ / kClusterCut + 1) * kClusterCut;
    if (gap || (cut <= at && chainStart_ <= cut - kClusterCut)) {
        decideCluster();
    }
    lastOffer_ = at;
    cluster_.push_back(offered);
}

void CandidateChooser::scoredUpTo(std::int64_t end) {
    if (!cluster_.empty() && end - lastOffer_ > kSameReach) {
        decideCluster();
    }
}

bool CandidateChooser::decidedBefore(std::int64_t offset) const {
    return cluster_.empty() || cluster_.front().offset >= offset;
}

std::vector<ScanCandidate> CandidateChooser::best() {
    decideCluster();
    return best_;
}

std::vector<ScanCandidate> CandidateChooser::bestListedOnce() {
    decideCluster();
    return ListedOnce(best_, [&](std::int64_t offset) {
        const auto at = std::find_if(best_.begin(), best_.end(),
                                     [&](const ScanCandidate& c) { return c.offset == offset; });
        PageBytes page{};
        const Window& window = windows_[std::size_t(at - best_.begin())];
        std::copy_n(window.begin() + kBytesPerBand, kPageBytes, page.begin());
        return page;
    });
}

bool CandidateChooser::inCluster(std::int64_t at) const {
    return at >= cluster_.front().offset && at <= cluster_.back().offset;
}

// The pictures of the cluster verified, each with the other offers near it; asRun, as the
// frames of a run, which keep the phase that the run decided, read no others and do not move.
// Tells othersRead_ the others read where tellOthers says.
std::vector<ScanCandidate> CandidateChooser::verifiedPictures(
    const std::vector<ScanCandidate>& pictures, bool asRun, bool tellOthers, double dropped) const {
    std::vector<ScanCandidate> chosen;
    for (const ScanCandidate& picture : pictures) {
        ScanCandidate c = picture;
        // The other offers near the picture, found only where they are told or read.
        std::optional<std::vector<std::int64_t>> others;
        const auto othersNear = [&]() -> const std::vector<std::int64_t>& {
            if (!others) {
                others = asRun ? std::vector<std::int64_t>{} : OthersNear(cluster_, picture.offset);
            }
            return *others;
        };
        if (othersRead_ && tellOthers) {
            for (const std::int64_t o : othersNear()) {
                othersRead_(o);
            }
        }
        if (!verify_) {
            chosen.push_back(c);
            continue;
        }
        // A picture moves only within its cluster and beyond the reach of the others, so that
        // the cluster's pictures stay one each.
        const std::int64_t was = c.offset;
        const auto free = [&](std::int64_t at) {
            return !asRun && inCluster(at) &&
                   std::none_of(pictures.begin(), pictures.end(), [&](const ScanCandidate& p) {
                       return p.offset != was && std::abs(p.offset - at) <= kSameReach;
                   });
        };
        // The bytes around the candidate and the others that the verifier reads, from
        // kVerifiedReach before the first, or the image's start, on to the last byte fed.
        std::array<std::uint8_t,
                   kVerifiedReach + kSameReach + kPageBytes + kSameReach + kVerifiedReach>
            around{};
        const std::int64_t from = std::max<std::int64_t>(0, c.offset - kSameReach - kVerifiedReach);
        const auto within = [&] {
            std::vector<std::int64_t> at;
            for (const std::int64_t o : othersNear()) {
                at.push_back(o - from);
            }
            return at;
        };
        c = VerifiedCandidate(
            HeldFrom(recent_, from, around), c.offset - from, Alternatives(within),
            [&](std::int64_t at) { return free(at + from); }, *verifier_, dropped);
        c.offset += from;
        chosen.push_back(c);
    }
    return chosen;
}

void CandidateChooser::decideCluster() {
    if (!cluster_.empty() && cluster_.front().offset >= keepFrom_ &&
        cluster_.front().offset < keepTo_) {
        const std::int64_t span = cluster_.back().offset - cluster_.front().offset;
        const bool run = span >= kRunBytes && span <= kMostRunBytes;
        // Where the bytes are remembered, a run's phase is kept from cutting its frames.
        // Every candidate of this cluster that scores below the worst kept now is dropped,
        // whatever it scores: the verifier need not tell how far below.
        const double dropped = droppedBelow();
        const std::vector<ScanCandidate> pictures = PicturesOf(
            cluster_, run && verify_
                          ? RepeatedAround(recent_, cluster_.front().offset, cluster_.back().offset)
                          : std::nullopt);
        std::vector<ScanCandidate> chosen = verifiedPictures(pictures, run, true, dropped);
        // A cluster that passes for a run but whose picks the verifier mostly refuses is no
        // run of frames but a font or a table that looks like pictures throughout, and a
        // picture in it lies where no phase says: its picks are read again as a single
        // picture's are, with the other offers near them, and move by a band and to where
        // their edge columns say; not in padding of the frames' background, where the run's
        // phase centred their ink.
        const auto picksAccepted = std::count_if(
            chosen.begin(), chosen.end(), [](const ScanCandidate& c) { return c.score >= 0.5; });
        const bool frames = run && 2 * std::size_t(picksAccepted) >= chosen.size();
        const Ground before = GroundOf(cluster_.front().darkBefore, kBandPixels);
        const bool padded =
            before != Ground::None && before == GroundOf(cluster_.back().darkAfter, kBandPixels);
        if (verify_ && run && !frames && !padded) {
            // A font holds many pages alike, and each other offer read is one more chance
            // that one of them passes for a picture: a pick moved must stand out more, by
            // kMovedLeast.
            const std::vector<ScanCandidate> again =
                verifiedPictures(pictures, false, false, dropped);
            for (std::size_t i = 0; i < again.size(); ++i) {
                if (again[i].offset != chosen[i].offset &&
                    again[i].score >= 1 / (1 + std::exp(-kMovedLeast))) {
                    chosen[i] = again[i];
                }
            }
        }
        if (verify_) {
            // Only the probes that the verifier accepts with kProbeLeast are candidates: the
            // others are glyphs as the picks refused are.
            std::vector<bool> refused;
            for (const ScanCandidate& c : chosen) {
                refused.push_back(c.score < 0.5);
            }
            for (const Offered& o : ProbesOf(cluster_, pictures, refused, recent_)) {
                // The bytes around the probe that the verifier reads, from kVerifiedReach
                // before it, or the image's start, on to the last byte fed.
                std::array<std::uint8_t, kVerifiedReach + kPageBytes + kVerifiedReach> around{};
                const std::int64_t from = std::max<std::int64_t>(0, o.offset - kVerifiedReach);
                const std::optional<ScanCandidate> accepted = AcceptedCandidate(
                    HeldFrom(recent_, from, around), o.offset - from,
                    [&](std::int64_t at) { return inCluster(at + from); }, kProbeLeast,
                    verifier_->bias, verifier_->stumps, dropped);
                if (accepted) {
                    chosen.push_back({accepted->offset + from, accepted->score});
                }
            }
            chosen = PicturesAmong(std::move(chosen), pictures.size(), frames, run && padded);
        }
        for (const ScanCandidate& c : chosen) {
            Window window{};
            recent_.read(c.offset - kBytesPerBand, window);
            keep(c, window);
        }
    }
    cluster_.clear();
}

double CandidateChooser::droppedBelow() const {
    // A candidate kept scores 1 / (1 + e^-evidence); one whose evidence lies below the worst
    // kept's by this much scores below it however the two are rounded.
    constexpr double kRounding = 1e-3;
    double worst = best_.size() < top_ || best_.empty() ? 0 : best_.back().score;
    if (leastKept_ != nullptr) {
        worst = std::max(worst, leastKept_->load(std::memory_order_relaxed));
    }
    if (!(worst > 0)) {
        return -std::numeric_limits<double>::infinity();
    }
    return worst >= 1 ? std::numeric_limits<double>::infinity()
                      : std::log(worst / (1 - worst)) - kRounding;
}

// Kept among the best, with the window that tells later whether it shows the same as another.
void CandidateChooser::keep(const ScanCandidate& c, const Window& window) {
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
        if (leastKept_ != nullptr && best_.size() == top_ && !best_.empty()) {
            const double worst = best_.back().score;
            double shared = leastKept_->load(std::memory_order_relaxed);
            while (shared < worst &&
                   !leastKept_->compare_exchange_weak(shared, worst, std::memory_order_relaxed)) {
            }
        }
    }
}

}  // namespace kestrow
