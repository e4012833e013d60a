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

// The weights of the model added up per byte, in tables that the scan reads once a byte.
struct Tables {
    // The weights of the eight pixels of column byte b after column byte a, at a << 8 | b.
    std::vector<std::int16_t> pair = std::vector<std::int16_t>(1 << 16);
    // What column byte a2 adds to them two columns to the left of b, at a2 << 8 | b.
    std::vector<std::int16_t> skip = std::vector<std::int16_t>(1 << 16);
    // The weights of a column byte at a band's left edge.
    std::array<std::int16_t, 256> edge{};
    // The weight of a band seam at SeamPattern(up, b), up the column byte a band above b.
    std::array<std::int16_t, kSeamPatterns> seam{};
    std::array<std::array<std::uint64_t, 2>, 256> rows{};

    Tables() {
        const PageModel& model = LearnedPageModel();
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned b = 0; b < 256; ++b) {
                int pairSum = 0;
                int skipSum = 0;
                for (int k = 0; k < 8; ++k) {
                    const auto at = std::size_t(2 * PixelContext(a, b, k) + ((b >> k) & 1));
                    pairSum += model.pixel[at];
                    skipSum += model.skip[at];
                }
                pair[a << 8 | b] = std::int16_t(pairSum);
                skip[a << 8 | b] = std::int16_t(skipSum);
            }
        }
        for (unsigned b = 0; b < 256; ++b) {
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                sum += model.edge[std::size_t(2 * EdgeContext(b, k) + ((b >> k) & 1))];
            }
            edge[b] = std::int16_t(sum);
        }
        seam = model.seam;
        for (unsigned b = 0; b < 256; ++b) {
            rows[b] = RowInk(b);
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
};

// Pages whose bytes below the top band count like numbers this often are numbers.
constexpr int kMostSteps = 80;

// A band with this many dark pixels is full.
constexpr int kFullBand = 48;

// A font: glyphs in every band, each glyph in the same rows of its band, so that one row of
// the bands stays empty. A picture's rows do not keep to its bands.
bool LooksLikeFont(const PageSums& sums) {
    const bool emptyRow =
        std::any_of(sums.rowInk.begin(), sums.rowInk.end(), [](int n) { return n <= 1; });
    const auto fullBands = std::count_if(sums.bandInk.begin(), sums.bandInk.end(),
                                         [](int n) { return n >= kFullBand; });
    return emptyRow && fullBands == kBands;
}

double ScoreOf(const PageSums& sums) {
    if (sums.weight <= 0 || sums.steps > kMostSteps) {
        return 0;
    }
    const int ink = std::min(sums.ink, kCellCount - sums.ink);
    std::array<int, kRowsPerBand> rows = sums.rowInk;
    if (sums.ink > kCellCount / 2) {  // a negative picture: its light pixels count
        for (int& n : rows) {
            n = kColumns * kBands - n;
        }
    }
    PageSums minority = sums;
    minority.rowInk = rows;
    for (int& n : minority.bandInk) {
        n = sums.ink > kCellCount / 2 ? kCellsPerBand - n : n;
    }
    if (LooksLikeFont(minority)) {
        return 0;
    }
    const double bits = double(sums.weight) / kWeightScale;
    const double content = std::min(1.0, double(ink) / kContentPixels);
    return bits / (bits + kEvenEvidence) * content;
}

// The least weight at which a page can still reach kCandidateScore, whatever its ink.
std::int64_t LeastCandidateWeight() {
    return std::int64_t(kCandidateScore / (1 - kCandidateScore) * kEvenEvidence * kWeightScale);
}

bool Better(const ScanCandidate& a, const ScanCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.offset < b.offset;
}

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
        for (const ScanCandidate& c : Separate(cluster_)) {
            if (c.offset >= keepFrom_ && c.offset < keepTo_) {
                all.push_back(c);
            }
        }
        std::sort(all.begin(), all.end(), Better);
        all.resize(std::min(all.size(), top_));
        return all;
    }

    // The best first, then each next best that lies beyond the reach of all taken before it.
    static std::vector<ScanCandidate> Separate(std::vector<ScanCandidate> scored) {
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

  private:
    // A cluster this long, of an image that looks like pictures throughout, is decided as it
    // stands, so that memory stays bounded.
    static constexpr std::size_t kMostInCluster = std::size_t{1} << 16;

    void decideCluster() {
        for (const ScanCandidate& c : Separate(std::move(cluster_))) {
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

// The scan proper: bytes come in order from origin on; every offset whose page lies in them
// is scored, and candidates are kept from [keepFrom, keepTo).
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
        // Per byte: its weight after the two bytes before it, with its dark pixels packed
        // below; its seam with the byte a band above, with whether it steps packed below; and
        // the changes when it starts a band and when it is second in one.
        std::int64_t weightSum = 0;
        std::int64_t seamSum = 0;
        std::array<std::uint64_t, 2> rowSums{};
        weights[0] = 0;
        seams[0] = 0;
        rows[0] = rowSums;
        const std::uint8_t* x = bytes.data();
        for (std::size_t p = 0; p < n; ++p) {
            const unsigned b = x[p];
            const unsigned a = p > 0 ? x[p - 1] : 0;
            const unsigned a2 = p > 1 ? x[p - 2] : 0;
            const int skipped = tables.skip[a2 << 8 | b];
            const int w = tables.pair[a << 8 | b] + skipped;
            edges[p] = std::int16_t(tables.edge[b] - w);
            seconds[p] = std::int16_t(-skipped);
            weightSum += std::int64_t(w) * kPacked + std::popcount(b);
            weights[p + 1] = weightSum;
            rowSums[0] += tables.rows[b][0];
            rowSums[1] += tables.rows[b][1];
            rows[p + 1] = rowSums;
            if (p >= std::size_t(kBytesPerBand)) {
                seamSum +=
                    tables.seam[std::size_t(SeamPattern(x[p - kBytesPerBand], b))] * kPacked +
                    Steps(x + p);
            }
            seams[p + 1] = seamSum;
        }
        const std::int64_t least = LeastCandidateWeight();
        const std::int64_t first = origin + scored;
        for (std::size_t o = 0; o < offsets; ++o) {
            const std::int64_t packed = weights[o + kPageBytes] - weights[o];
            const std::int64_t packedSeams = seams[o + kPageBytes] - seams[o + kBytesPerBand];
            const int ink = int(packed & kPackedMask);
            const int steps = int(packedSeams & kPackedMask);
            std::int64_t weight = (packed - ink) / kPacked + (packedSeams - steps) / kPacked;
            for (int band = 0; band < kBands; ++band) {
                const std::size_t start = o + std::size_t(band * kBytesPerBand);
                weight += edges[start] + seconds[start + 1];
            }
            if (bucket > 0 || weight >= least) {
                const double score = ScoreOf(sumsAt(o, weight, ink, steps));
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

    // The rest of the sums of the page at o, for a page that may be a candidate.
    PageSums sumsAt(std::size_t o, std::int64_t weight, int ink, int steps) const {
        PageSums sums;
        sums.weight = weight;
        sums.ink = ink;
        sums.steps = steps;
        for (int k = 0; k < kRowsPerBand; ++k) {
            const auto half = std::size_t(k / 4);
            sums.rowInk[std::size_t(k)] =
                int(((rows[o + kPageBytes][half] - rows[o][half]) >> (16 * (k % 4))) & kPackedMask);
        }
        for (int band = 0; band < kBands; ++band) {
            const std::size_t start = o + std::size_t(band * kBytesPerBand);
            sums.bandInk[std::size_t(band)] =
                int((weights[start + kBytesPerBand] - weights[start]) & kPackedMask);
        }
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
    std::vector<std::int16_t> edges;
    std::vector<std::int16_t> seconds;
    std::vector<std::array<std::uint64_t, 2>> rows;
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
constexpr std::int64_t kSliceBytes = std::int64_t{1} << 20;

// Images smaller than this are scanned by one thread.
constexpr std::int64_t kSplitBytes = std::int64_t{4} << 20;

// The most threads that one scan takes: the scan of a large image is done in about the time
// its bytes take to read, and the rest of the machine stays free.
constexpr unsigned kMostScanThreads = 4;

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
    const unsigned threads =
        size < kSplitBytes ? 1
                           : std::clamp(std::thread::hardware_concurrency(), 2u, kMostScanThreads);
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
    for (int p = 0; p < kPageBytes; ++p) {
        const unsigned b = page[std::size_t(p)];
        const int column = p % kBytesPerBand;
        if (column == 0) {
            sums.weight += tables.edge[b];
        } else {
            sums.weight += tables.pair[unsigned(page[std::size_t(p - 1)]) << 8 | b];
        }
        if (column >= 2) {
            sums.weight += tables.skip[unsigned(page[std::size_t(p - 2)]) << 8 | b];
        }
        if (p >= kBytesPerBand) {
            sums.weight +=
                tables.seam[std::size_t(SeamPattern(page[std::size_t(p - kBytesPerBand)], b))];
            sums.steps += Steps(page.data() + p);
        }
        sums.ink += std::popcount(b);
        sums.bandInk[std::size_t(p / kBytesPerBand)] += std::popcount(b);
        for (int k = 0; k < kRowsPerBand; ++k) {
            sums.rowInk[std::size_t(k)] += int((b >> k) & 1u);
        }
    }
    return ScoreOf(sums);
}

}  // namespace kestrow
