#include "page_scanner.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <deque>
#include <future>
#include <limits>
#include <thread>

#include "errors.h"
#include "image_file.h"
#include "page_model.h"

namespace kestrow {

namespace {

// Offsets closer than this to a better one belong to the same picture: a picture shifted by
// a few bytes still looks like one, and no two pictures overlap. Two pictures one page apart
// stay two.
constexpr std::int64_t kSameReach = kPageBytes - 1;

// How many offsets a scan scores at a time: their working arrays stay in the processor's
// cache.
constexpr std::size_t kBlockOffsets = std::size_t{32} << 10;

// Below this a page holds too few pixels of its minority colour to be a picture: blank
// padding, or a stray dot.
constexpr double kContentPixels = 48;

// Two sums share one prefix sum: the sum of weights above, a count below.
constexpr std::int64_t kPacked = 1 << 16;
constexpr std::int64_t kPackedMask = kPacked - 1;

// The least score of a candidate.
constexpr double kCandidateScore = 0.5;

// Whether a byte continues a run of numbers that count up or down by the same step, from
// one, two or four bytes before: the mark of counters and tables of numbers. Bytes of a
// picture seldom do. Reads the eight bytes before x.
constexpr bool Steps(const std::uint8_t* x) {
    for (const int back : {1, 2, 4}) {
        const unsigned step = (unsigned(x[0]) - x[-back]) & 0xFFu;
        if (step != 0 && step == ((unsigned(x[-back]) - x[-2 * back]) & 0xFFu)) {
            return true;
        }
    }
    return false;
}

// The dark pixels of each row of a column byte, four rows to a number at 16 bits each: rows
// 0 to 3 in the first, 4 to 7 in the second.
constexpr std::array<std::uint64_t, 2> RowInk(unsigned b) {
    std::array<std::uint64_t, 2> rows{};
    for (int k = 0; k < 8; ++k) {
        rows[std::size_t(k / 4)] += std::uint64_t((b >> k) & 1u) << (16 * (k % 4));
    }
    return rows;
}

// The weights of the models added up per byte, in tables that the scan reads once a byte. A
// table holds the weights of both models in one number, Lanes(first, second), so that one read
// gives both; their sums over a page stay apart in the lanes of Wide.
constexpr std::int32_t Lanes(int first, int second) {
    return std::int32_t(first + second * 65536);
}

// A lane sum of 16-bit weights, made wide for sums over a page: lane 0 below bit 32.
constexpr std::int64_t Wide(std::int32_t lanes) {
    const std::int32_t first = std::int16_t(lanes & 0xFFFF);
    const std::int32_t second = (lanes - first) / 65536;
    return std::int64_t(first) + std::int64_t(second) * (std::int64_t{1} << 32);
}

// The two lanes of a wide sum.
constexpr std::array<std::int64_t, kPageModels> Unwide(std::int64_t wide) {
    const std::int64_t first = std::int32_t(std::uint32_t(std::uint64_t(wide) & 0xFFFFFFFFu));
    return {first, (wide - first) / (std::int64_t{1} << 32)};
}

// A seam's weights beside a count below bit 16: lane 0 from bit 16, lane 1 from bit 40, wide
// enough for the seams of a page.
constexpr std::int64_t SeamWide(std::int32_t lanes) {
    const auto both = Unwide(Wide(lanes));
    return both[0] * (std::int64_t{1} << 16) + both[1] * (std::int64_t{1} << 40);
}

// The two lanes of a sum of SeamWide, its count taken away.
constexpr std::array<std::int64_t, kPageModels> UnwideSeams(std::int64_t wide) {
    const std::int64_t lanes = wide / (std::int64_t{1} << 16);
    std::int64_t first = lanes & 0xFFFFFF;
    if (first >= (1 << 23)) {
        first -= 1 << 24;
    }
    return {first, (lanes - first) / (1 << 24)};
}

struct Tables {
    // The weights of the eight pixels of column byte b after column byte a, at a << 8 | b.
    std::vector<std::int32_t> pair = std::vector<std::int32_t>(1 << 16);
    // What column byte a2 adds to them two columns to the left of b, at a2 << 8 | b.
    std::vector<std::int32_t> skip = std::vector<std::int32_t>(1 << 16);
    // The weights of a column byte at a band's left edge.
    std::array<std::int32_t, 256> edge{};
    // The weight of a band seam at SeamPattern(up, b), up the column byte a band above b.
    std::array<std::int32_t, kSeamPatterns> seam{};
    std::array<std::array<std::uint64_t, 2>, 256> rows{};

    Tables() {
        const auto& models = LearnedPageModels();
        const auto sum = [&](auto weightOf) {
            std::array<int, kPageModels> sums{};
            for (int m = 0; m < kPageModels; ++m) {
                for (int k = 0; k < 8; ++k) {
                    sums[std::size_t(m)] += weightOf(models[std::size_t(m)], k);
                }
            }
            return Lanes(sums[0], sums[1]);
        };
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned b = 0; b < 256; ++b) {
                const auto at = [&](int k) {
                    return std::size_t(2 * PixelContext(a, b, k) + ((b >> k) & 1));
                };
                pair[a << 8 | b] = sum([&](const PageModel& m, int k) { return m.pixel[at(k)]; });
                skip[a << 8 | b] = sum([&](const PageModel& m, int k) { return m.skip[at(k)]; });
            }
        }
        for (unsigned b = 0; b < 256; ++b) {
            edge[b] = sum([&](const PageModel& m, int k) {
                return m.edge[std::size_t(2 * EdgeContext(b, k) + ((b >> k) & 1))];
            });
            rows[b] = RowInk(b);
        }
        for (std::size_t i = 0; i < seam.size(); ++i) {
            seam[i] = Lanes(models[0].seam[i], models[1].seam[i]);
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

// A page's score from the sum of its weights, in 1/kWeightScale of a bit, and its count of
// dark pixels: the evidence that it is a picture rather than other bytes, as the share
// evidence / (evidence + kEvenEvidence) where there is any, so that a score of 0.5 says
// kEvenEvidence bits for a picture.
constexpr double kEvenEvidence = 80;

// What the score of a page is made of.
struct PageSums {
    std::int64_t weight = 0;                 // the model's, in 1/kWeightScale of a bit
    int ink = 0;                             // dark pixels
    int steps = 0;                           // bytes below the top band that count like numbers
    std::array<int, kRowsPerBand> rowInk{};  // dark pixels of each row of the bands
    std::array<int, kBands> bandInk{};
    int distinct = 0;  // kinds of column byte
};

// A line drawing is made of few kinds of column byte: its strokes and letters repeat the
// same few across the page. Data, code and tables that happen to look smooth use many more,
// and each kind beyond kDrawingBytes counts against a line drawing by kExtraByteWeight, in
// 1/kWeightScale of a bit. Grey shading uses many kinds and its model pays nothing.
constexpr int kDrawingBytes = 32;
constexpr std::int64_t kExtraByteWeight = 32 * kWeightScale;

// Thin strokes and small letters leave most of a page blank, and the line model weighs a
// blank pixel in a blank neighbourhood at nothing, so their few pixels of ink cannot carry
// the page. A page of sparse ink made of few kinds of column byte is credited for its blank:
// padding has too little ink, and data, fonts and strings have too many kinds.
constexpr int kSparseKinds = 28;
constexpr int kSparseInk = 600;
constexpr std::int64_t kSparseWeight = 200 * kWeightScale;
constexpr int kSparseBandInk = 8;
constexpr int kSparseBands = 2;

// Whether a page is a sparse drawing, its kinds of column byte and each band's dark pixels
// given: a patch of data in one band of padding is none, as a drawing spreads over bands.
bool SparseDrawing(int distinct, const std::array<int, kBands>& bandInk) {
    if (distinct > kSparseKinds) {
        return false;
    }
    int ink = 0;
    for (const int n : bandInk) {
        ink += n;
    }
    const bool dark = ink > kCellCount / 2;
    int minority = 0;
    int inked = 0;
    for (const int n : bandInk) {
        const int m = dark ? kCellsPerBand - n : n;
        minority += m;
        inked += m >= kSparseBandInk;
    }
    return minority >= kContentPixels && minority <= kSparseInk && inked >= kSparseBands;
}

// The evidence of the models that explains the page best, each model's weight given, and
// whether the page is a sparse drawing.
std::int64_t BestWeight(const std::array<std::int64_t, kPageModels>& weights, int distinct,
                        bool sparse) {
    const std::int64_t extra = std::max(0, distinct - kDrawingBytes);
    return std::max(weights[0] - extra * kExtraByteWeight + (sparse ? kSparseWeight : 0),
                    weights[1]);
}

// Pages whose bytes below the top band count like numbers this often are numbers.
constexpr int kMostSteps = 80;

// A band with this many dark pixels is full.
constexpr int kFullBand = 48;

// A font or a run of text bytes: rows of glyphs in several bands, each in the same rows of
// its band, so that one row of the bands stays empty. A picture's rows do not keep to its
// bands; one line of text does, but it fills two bands at most.
constexpr int kFontBands = 3;

bool LooksLikeFont(const PageSums& sums) {
    const bool emptyRow =
        std::any_of(sums.rowInk.begin(), sums.rowInk.end(), [](int n) { return n <= 1; });
    const auto fullBands = std::count_if(sums.bandInk.begin(), sums.bandInk.end(),
                                         [](int n) { return n >= kFullBand; });
    return emptyRow && fullBands >= kFontBands;
}

// A strip of table or data bytes beside padding: nearly all the ink in one band, in more
// kinds of column byte than a drawing uses there.
constexpr int kStripShare = 80;
constexpr int kStripKinds = 24;

bool LooksLikeStrip(const PageSums& sums) {
    const int most = *std::max_element(sums.bandInk.begin(), sums.bandInk.end());
    return sums.distinct > kStripKinds && most * 100 >= sums.ink * kStripShare;
}

// The sums in the page's minority colour: the light pixels of a negative picture are its ink.
PageSums InMinority(PageSums sums) {
    if (sums.ink > kCellCount / 2) {
        sums.ink = kCellCount - sums.ink;
        for (int& n : sums.rowInk) {
            n = kColumns * kBands - n;
        }
        for (int& n : sums.bandInk) {
            n = kCellsPerBand - n;
        }
    }
    return sums;
}

double ScoreOf(const PageSums& page) {
    if (page.weight <= 0 || page.steps > kMostSteps) {
        return 0;
    }
    const PageSums sums = InMinority(page);
    if (LooksLikeFont(sums) || LooksLikeStrip(sums)) {
        return 0;
    }
    const double bits = double(sums.weight) / kWeightScale;
    const double content = std::min(1.0, double(sums.ink) / kContentPixels);
    return bits / (bits + kEvenEvidence) * content;
}

// The least weight at which a page can still reach kCandidateScore, whatever its ink.
std::int64_t LeastCandidateWeight() {
    return std::int64_t(kCandidateScore / (1 - kCandidateScore) * kEvenEvidence * kWeightScale);
}

bool Better(const ScanCandidate& a, const ScanCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.offset < b.offset;
}

// A cluster of offsets this long is a run of animation frames.
constexpr std::int64_t kRunBytes = 2 * kPageBytes;

// The candidates among scored offsets: the best offset, then the best of those more than
// kSameReach from every one taken, and so on; of equal scores the earliest. Offsets come in
// increasing order, and only those that reach kCandidateScore need come, as the others could
// be taken after none of them. Offsets that lie within kSameReach of each other form a
// cluster, which is decided whole when the next offset lies beyond its reach.
class PeakKeeper {
  public:
    PeakKeeper(std::size_t top, std::int64_t keepFrom, std::int64_t keepTo)
        : top_(top), keepFrom_(keepFrom), keepTo_(keepTo) {}

    void offer(std::int64_t offset, double score) {
        if (!cluster_.empty() &&
            (cluster_.back().offset + kSameReach < offset || cluster_.size() >= kMostInCluster)) {
            decideCluster();
        }
        cluster_.push_back({offset, score});
    }

    // The best kept so far, with those of the cluster still open as it now stands.
    std::vector<ScanCandidate> candidates() const {
        std::vector<ScanCandidate> all = best_;
        for (const ScanCandidate& c : Separate(cluster_, true)) {
            if (c.offset >= keepFrom_ && c.offset < keepTo_) {
                all.push_back(c);
            }
        }
        std::sort(all.begin(), all.end(), Better);
        all.resize(std::min(all.size(), top_));
        return all;
    }

    // The best first, then each next best that lies beyond the reach of all taken before it.
    // Of a cluster, in increasing order of offset, that spans kRunBytes or more: a run of
    // frames, where a page straddling two of them can outscore both, so the offsets in the
    // frames' phase go first.
    static std::vector<ScanCandidate> Separate(std::vector<ScanCandidate> scored,
                                               bool cluster = false) {
        std::int64_t start = scored.empty() ? 0 : scored.front().offset;
        const bool run = cluster && !scored.empty() && scored.back().offset - start >= kRunBytes;
        if (run) {
            // The frames' phase: the one whose pages score best in sum.
            std::array<double, kPageBytes> phase{};
            for (const ScanCandidate& c : scored) {
                phase[std::size_t((c.offset - start) % kPageBytes)] += c.score;
            }
            start += std::max_element(phase.begin(), phase.end()) - phase.begin();
        }
        const auto inPhase = [&](const ScanCandidate& c) {
            return run && (c.offset - start) % kPageBytes == 0;
        };
        std::sort(scored.begin(), scored.end(),
                  [&](const ScanCandidate& a, const ScanCandidate& b) {
                      return inPhase(a) != inPhase(b) ? inPhase(a) : Better(a, b);
                  });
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

  private:
    // A cluster this long, of an image that looks like pictures throughout, is decided as it
    // stands, so that memory stays bounded.
    static constexpr std::size_t kMostInCluster = std::size_t{1} << 16;

    void decideCluster() {
        for (const ScanCandidate& c : Separate(std::move(cluster_), true)) {
            keep(c);
        }
        cluster_.clear();
    }

    void keep(const ScanCandidate& c) {
        if (c.offset < keepFrom_ || c.offset >= keepTo_) {
            return;
        }
        const auto at = std::lower_bound(best_.begin(), best_.end(), c, Better);
        if (std::size_t(at - best_.begin()) < top_) {
            best_.insert(at, c);
            if (best_.size() > top_) {
                best_.pop_back();
            }
        }
    }

    std::size_t top_;
    std::int64_t keepFrom_;
    std::int64_t keepTo_;
    std::vector<ScanCandidate> cluster_;
    std::vector<ScanCandidate> best_;
};

// How many different byte values a window of bytes holds, kept as the window slides.
struct ByteKinds {
    explicit ByteKinds(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) {
            add(b);
        }
    }
    void add(std::uint8_t b) { count += seen[b]++ == 0; }
    void remove(std::uint8_t b) { count -= --seen[b] == 0; }

    std::array<std::uint16_t, 256> seen{};
    int count = 0;
};

// The scan proper: bytes come in order from the offset firstByte on; every offset whose page
// lies in them is scored, and candidates are kept from [keepFrom, keepTo).
struct ScanState {
    ScanState(std::size_t top, std::int64_t profileBucket, std::int64_t firstByte = 0,
              std::int64_t keepFrom = 0,
              std::int64_t keepTo = std::numeric_limits<std::int64_t>::max())
        : tables(TheTables()),
          origin(firstByte),
          bucket(profileBucket),
          peaks(top, keepFrom, keepTo) {
        bytes.reserve(kBlockOffsets + kPageBytes);
    }

    void feed(std::span<const std::uint8_t> more) {
        fedBytes += std::int64_t(more.size());
        while (!more.empty()) {
            const std::size_t room = kBlockOffsets + kPageBytes - 1 - bytes.size();
            const std::size_t take = std::min(room, more.size());
            bytes.insert(bytes.end(), more.begin(), more.begin() + std::ptrdiff_t(take));
            more = more.subspan(take);
            if (bytes.size() == kBlockOffsets + kPageBytes - 1) {
                scoreBlock();
            }
        }
    }

    // Scores every offset whose page lies in bytes, keeping the bytes of those after them.
    void scoreBlock() {
        if (bytes.size() < std::size_t(kPageBytes)) {
            return;
        }
        const std::size_t n = bytes.size();
        const std::size_t offsets = n - kPageBytes + 1;
        weights.resize(n + 1);
        seams.resize(n + 1);
        edges.resize(n);
        seconds.resize(n);
        rows.resize(n + 1);
        inks.resize(n + 1);
        // Per byte: its weight after the two bytes before it, with its dark pixels packed
        // below; its seam with the byte a band above, with whether it steps packed below; and
        // the changes when it starts a band and when it is second in one.
        std::int64_t weightSum = 0;
        std::int64_t seamSum = 0;
        std::array<std::uint64_t, 2> rowSums{};
        weights[0] = 0;
        seams[0] = 0;
        rows[0] = rowSums;
        int inkSum = 0;
        inks[0] = 0;
        const std::uint8_t* x = bytes.data();
        for (std::size_t p = 0; p < n; ++p) {
            const unsigned b = x[p];
            const unsigned a = p > 0 ? x[p - 1] : 0;
            const unsigned a2 = p > 1 ? x[p - 2] : 0;
            const std::int64_t skipped = Wide(tables.skip[a2 << 8 | b]);
            const std::int64_t w = Wide(tables.pair[a << 8 | b]) + skipped;
            edges[p] = Wide(tables.edge[b]) - w;
            seconds[p] = -skipped;
            weightSum += w;
            weights[p + 1] = weightSum;
            rowSums[0] += tables.rows[b][0];
            rowSums[1] += tables.rows[b][1];
            rows[p + 1] = rowSums;
            inkSum += std::popcount(b);
            inks[p + 1] = inkSum;
            if (p >= std::size_t(kBytesPerBand)) {
                const std::int32_t lanes =
                    tables.seam[std::size_t(SeamPattern(x[p - kBytesPerBand], b))];
                seamSum += Steps(x + p) + SeamWide(lanes);
            }
            seams[p + 1] = seamSum;
        }
        const std::int64_t least = LeastCandidateWeight();
        const std::int64_t first = origin + scored;
        ByteKinds distinct(std::span(x, std::size_t(kPageBytes)));
        for (std::size_t o = 0; o < offsets; ++o) {
            std::int64_t wide = weights[o + kPageBytes] - weights[o];
            for (int band = 0; band < kBands; ++band) {
                const std::size_t start = o + std::size_t(band * kBytesPerBand);
                wide += edges[start] + seconds[start + 1];
            }
            const std::int64_t packedSeams = seams[o + kPageBytes] - seams[o + kBytesPerBand];
            const int steps = int(packedSeams & kPackedMask);
            const auto seamWeights = UnwideSeams(packedSeams - steps);
            const auto pixelWeights = Unwide(wide);
            if (o > 0) {
                distinct.remove(x[o - 1]);
                distinct.add(x[o + kPageBytes - 1]);
            }
            const std::int64_t weight =
                BestWeight({pixelWeights[0] + seamWeights[0], pixelWeights[1] + seamWeights[1]},
                           distinct.count, sparseAt(o, distinct.count));
            if (bucket > 0 || weight >= least) {
                const double score = ScoreOf(sumsAt(o, weight, steps, distinct.count));
                if (bucket > 0) {
                    noteProfile(first + std::int64_t(o), float(score));
                }
                if (score >= kCandidateScore) {
                    peaks.offer(first + std::int64_t(o), score);
                }
            }
        }
        scored += std::int64_t(offsets);
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(offsets));
    }

    bool sparseAt(std::size_t o, int distinct) const {
        // Most pages fail on their kinds or their ink alone, before the bands are summed.
        const int ink = inks[o + kPageBytes] - inks[o];
        const int minority = std::min(ink, kCellCount - ink);
        if (distinct > kSparseKinds || minority < kContentPixels || minority > kSparseInk) {
            return false;
        }
        std::array<int, kBands> bandInk{};
        for (int band = 0; band < kBands; ++band) {
            const std::size_t start = o + std::size_t(band * kBytesPerBand);
            bandInk[std::size_t(band)] = inks[start + kBytesPerBand] - inks[start];
        }
        return SparseDrawing(distinct, bandInk);
    }

    // The rest of the sums of the page at o, for a page that may be a candidate.
    PageSums sumsAt(std::size_t o, std::int64_t weight, int steps, int distinct) const {
        PageSums sums;
        sums.distinct = distinct;
        sums.weight = weight;
        sums.steps = steps;
        const std::size_t end = o + kPageBytes;
        for (std::size_t half = 0; half < 2; ++half) {
            const std::uint64_t rowsOfPage = rows[end][half] - rows[o][half];
            for (int k = 0; k < kRowsPerBand / 2; ++k) {
                sums.rowInk[half * 4 + std::size_t(k)] = int((rowsOfPage >> (16 * k)) & 0xFFFFu);
            }
        }
        for (int band = 0; band < kBands; ++band) {
            const std::size_t first = o + std::size_t(band * kBytesPerBand);
            sums.bandInk[std::size_t(band)] = inks[first + kBytesPerBand] - inks[first];
        }
        sums.ink = inks[end] - inks[o];
        return sums;
    }

    void noteProfile(std::int64_t offset, float score) {
        const auto at = std::size_t(offset / bucket);
        if (at >= profile.size()) {
            profile.resize(at + 1, 0.0f);
        }
        profile[at] = std::max(profile[at], score);
    }

    // Scores what has come so far, as far as it goes.
    void flush() {
        if (bytes.size() >= std::size_t(kPageBytes)) {
            scoreBlock();
        }
    }

    const Tables& tables;
    std::int64_t origin;
    std::int64_t bucket;
    PeakKeeper peaks;
    std::vector<std::uint8_t> bytes;  // from the first offset not yet scored
    std::int64_t scored = 0;
    std::int64_t fedBytes = 0;
    std::vector<float> profile;
    std::vector<std::int64_t> weights;
    std::vector<std::int64_t> seams;
    std::vector<std::int64_t> edges;
    std::vector<std::int64_t> seconds;
    std::vector<std::array<std::uint64_t, 2>> rows;
    std::vector<int> inks;  // dark pixels of the bytes before each
};

}  // namespace

struct PageScanner::State : ScanState {
    using ScanState::ScanState;
};

PageScanner::PageScanner(std::size_t top, std::int64_t profileBucket)
    : state_(std::make_unique<State>(top, profileBucket)) {}
PageScanner::~PageScanner() = default;
PageScanner::PageScanner(PageScanner&&) noexcept = default;
PageScanner& PageScanner::operator=(PageScanner&&) noexcept = default;

void PageScanner::feed(std::span<const std::uint8_t> bytes) {
    state_->feed(bytes);
}

std::vector<ScanCandidate> PageScanner::candidates() const {
    state_->flush();
    return state_->peaks.candidates();
}

const std::vector<float>& PageScanner::profile() const {
    state_->flush();
    return state_->profile;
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
// the most: each holds a slice and a block's working arrays, about 2 MiB, and a file scan
// keeps its memory within about 32 MiB.
constexpr unsigned kLeastScanThreads = 2;
constexpr unsigned kMostScanThreads = 8;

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
                                        const ScanProgress& progress) {
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    const auto scanShare = [&](std::int64_t keepFrom, std::int64_t keepTo, bool tells) {
        const std::int64_t from = std::max<std::int64_t>(0, keepFrom - kSameReach);
        const std::int64_t to = std::min(size, keepTo + kSameReach + kPageBytes - 1);
        ScanState state(top, 0, from, keepFrom, keepTo);
        const ByteSource source = makeSource();
        for (std::int64_t at = from; at < to && !stop; at += kSliceBytes) {
            const std::int64_t length = std::min(kSliceBytes, to - at);
            state.feed(source(at, length));
            done += length;
            if (tells && progress && !progress(std::min(done.load(), size), size)) {
                stop = true;
            }
        }
        state.flush();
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
    // A picture near a border between shares may have been taken on both sides.
    found = PeakKeeper::Separate(std::move(found));
    found.resize(std::min(found.size(), top));
    return found;
}

}  // namespace

std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image, std::size_t top,
                                     const ScanProgress& progress) {
    const auto inMemory = [image]() -> ByteSource {
        return [image](std::int64_t offset, std::int64_t length) {
            return image.subspan(std::size_t(offset), std::size_t(length));
        };
    };
    return ScanInShares(std::int64_t(image.size()), top, inMemory, progress);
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
    return ScanInShares(file.size(), top, fromDisk, {});
}

double ScorePage(std::span<const std::uint8_t, kPageBytes> page) {
    const Tables& tables = TheTables();
    PageSums sums;
    std::int64_t wide = 0;
    std::int64_t seamWide = 0;
    for (int p = 0; p < kPageBytes; ++p) {
        const unsigned b = page[std::size_t(p)];
        const int column = p % kBytesPerBand;
        if (column == 0) {
            wide += Wide(tables.edge[b]);
        } else {
            wide += Wide(tables.pair[unsigned(page[std::size_t(p - 1)]) << 8 | b]);
        }
        if (column >= 2) {
            wide += Wide(tables.skip[unsigned(page[std::size_t(p - 2)]) << 8 | b]);
        }
        if (p >= kBytesPerBand) {
            seamWide += SeamWide(
                tables.seam[std::size_t(SeamPattern(page[std::size_t(p - kBytesPerBand)], b))]);
            sums.steps += Steps(page.data() + p);
        }
        sums.ink += std::popcount(b);
        sums.bandInk[std::size_t(p / kBytesPerBand)] += std::popcount(b);
        for (int k = 0; k < kRowsPerBand; ++k) {
            sums.rowInk[std::size_t(k)] += int((b >> k) & 1u);
        }
    }
    const auto pixels = Unwide(wide);
    const auto seams = UnwideSeams(seamWide);
    sums.distinct = ByteKinds(page).count;
    sums.weight = BestWeight({pixels[0] + seams[0], pixels[1] + seams[1]}, ByteKinds(page).count,
                             SparseDrawing(ByteKinds(page).count, sums.bandInk));
    return ScoreOf(sums);
}

}  // namespace kestrow
