#include "page_scanner.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <deque>
#include <future>
#include <limits>

#include "errors.h"
#include "image_file.h"
#include "page_model.h"

namespace kestrow {

namespace {

// The page bytes whose top pixels have a band above them in the page.
constexpr int kSeamBytes = kPageBytes - kBytesPerBand;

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

// The least score of a candidate.
constexpr double kCandidateScore = 0.5;

// How the model's weights add up per byte, in tables that the scan reads once a byte.
struct Tables {
    // The weights of the eight pixels of column byte b after column byte a, at a << 8 | b.
    std::vector<std::int16_t> pair = std::vector<std::int16_t>(1 << 16);
    // The same for a column byte at a band's left edge.
    std::array<std::int16_t, 256> edge{};
    // The weight of a band seam: bottom pixel of the band above, top pixel of this column.
    std::array<std::int16_t, 4> seam{};

    Tables() {
        const PageModel& model = LearnedPageModel();
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned b = 0; b < 256; ++b) {
                int sum = 0;
                for (int k = 0; k < 8; ++k) {
                    sum += model.pixel[std::size_t(2 * PixelContext(a, b, k) + ((b >> k) & 1))];
                }
                pair[a << 8 | b] = std::int16_t(sum);
            }
        }
        for (unsigned b = 0; b < 256; ++b) {
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                sum += model.edge[std::size_t(2 * EdgeContext(b, k) + ((b >> k) & 1))];
            }
            edge[b] = std::int16_t(sum);
        }
        for (unsigned i = 0; i < 4; ++i) {
            seam[i] = model.seam[((i >> 1) ^ i) & 1];
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

// The most that the model's weights of a page add up to, for scaling a page's sum to 0..1.
double MostWeight() {
    const PageModel& model = LearnedPageModel();
    const auto best = *std::max_element(model.pixel.begin(), model.pixel.end());
    return double(best) * kCellCount + double(model.seam[0]) * kSeamBytes;
}

// A page's score from the sum of its weights and its count of dark pixels.
double ScoreOf(std::int64_t weight, int ink) {
    static const double most = MostWeight();
    const double saved = std::clamp(double(weight) / most, 0.0, 1.0);
    const double content = std::min(1.0, double(std::min(ink, kCellCount - ink)) / kContentPixels);
    return saved * content;
}

// The least weight at which a page can still reach kCandidateScore, whatever its ink.
std::int64_t LeastCandidateWeight() {
    static const std::int64_t least = std::int64_t(kCandidateScore * MostWeight());
    return least;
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
        // Per byte: its weight after the byte before it with its dark pixels packed below, its
        // seam with the byte a band above, and the change when it starts a band.
        std::int64_t weightSum = 0;
        std::int32_t seamSum = 0;
        weights[0] = 0;
        seams[0] = 0;
        const std::uint8_t* x = bytes.data();
        for (std::size_t p = 0; p < n; ++p) {
            const unsigned b = x[p];
            const unsigned a = p > 0 ? x[p - 1] : 0;
            const std::int16_t w = tables.pair[a << 8 | b];
            edges[p] = std::int16_t(tables.edge[b] - w);
            weightSum += std::int64_t(w) * 65536 + std::popcount(b);
            weights[p + 1] = weightSum;
            if (p >= std::size_t(kBytesPerBand)) {
                seamSum += tables.seam[(x[p - kBytesPerBand] >> 7) << 1 | (b & 1)];
            }
            seams[p + 1] = seamSum;
        }
        const std::int64_t least = LeastCandidateWeight();
        const std::int64_t first = origin + scored;
        for (std::size_t o = 0; o < offsets; ++o) {
            const std::int64_t packed = weights[o + kPageBytes] - weights[o];
            const int ink = int(packed & 0xFFFF);
            std::int64_t weight =
                (packed - ink) / 65536 + seams[o + kPageBytes] - seams[o + kBytesPerBand];
            for (int band = 0; band < kBands; ++band) {
                weight += edges[o + std::size_t(band * kBytesPerBand)];
            }
            if (bucket > 0) {
                noteProfile(first + std::int64_t(o), float(ScoreOf(weight, ink)));
            }
            if (weight >= least) {
                const double score = ScoreOf(weight, ink);
                if (score >= kCandidateScore) {
                    peaks.offer(first + std::int64_t(o), score);
                }
            }
        }
        scored += std::int64_t(offsets);
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(offsets));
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
    std::vector<std::int32_t> seams;
    std::vector<std::int16_t> edges;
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

// Reads bytes [offset, offset + length) of an image into a buffer of the reader's own, or
// points into it where the image is in memory.
using ByteSource =
    std::function<std::span<const std::uint8_t>(std::int64_t offset, std::int64_t length)>;

// A scan of two halves of an image on two threads, each half fed with the bytes that the
// candidates near its ends need from the other. Each half gets a source of its own.
std::vector<ScanCandidate> ScanHalves(std::int64_t size, std::size_t top,
                                      const std::function<ByteSource()>& makeSource,
                                      const ScanProgress& progress) {
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    const auto scanShare = [&](std::int64_t keepFrom, std::int64_t keepTo) {
        const std::int64_t from = std::max<std::int64_t>(0, keepFrom - kSameReach);
        const std::int64_t to = std::min(size, keepTo + kSameReach + kPageBytes - 1);
        ScanState state(top, 0, from, keepFrom, keepTo);
        const ByteSource source = makeSource();
        for (std::int64_t at = from; at < to && !stop; at += kSliceBytes) {
            const std::int64_t length = std::min(kSliceBytes, to - at);
            state.feed(source(at, length));
            done += length;
        }
        return state.peaks.candidates();
    };
    const auto tell = [&] {
        if (progress && !progress(std::min(done.load(), size), size)) {
            stop = true;
        }
    };
    if (size < kSplitBytes) {
        const auto found = scanShare(0, size);
        tell();
        if (stop) {
            throw CancelledError();
        }
        return found;
    }
    const std::int64_t middle = size / 2;
    auto later = std::async(std::launch::async, scanShare, middle, size);
    std::vector<ScanCandidate> found;
    {
        // The first half reports progress as it goes, and then waits for the second.
        ScanState state(top, 0, 0, 0, middle);
        const ByteSource source = makeSource();
        const std::int64_t to = std::min(size, middle + kSameReach + kPageBytes - 1);
        for (std::int64_t at = 0; at < to && !stop; at += kSliceBytes) {
            const std::int64_t length = std::min(kSliceBytes, to - at);
            state.feed(source(at, length));
            done += length;
            tell();
        }
        found = state.peaks.candidates();
    }
    while (later.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        tell();
    }
    const auto second = later.get();
    tell();
    if (stop) {
        throw CancelledError();
    }
    found.insert(found.end(), second.begin(), second.end());
    // A picture near the middle may have been taken by both halves.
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
    return ScanHalves(std::int64_t(image.size()), top, inMemory, progress);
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
    return ScanHalves(file.size(), top, fromDisk, {});
}

double ScorePage(std::span<const std::uint8_t, kPageBytes> page) {
    const Tables& tables = TheTables();
    std::int64_t weight = 0;
    int ink = 0;
    for (int p = 0; p < kPageBytes; ++p) {
        const unsigned b = page[std::size_t(p)];
        weight += p % kBytesPerBand == 0 ? tables.edge[b]
                                         : tables.pair[unsigned(page[std::size_t(p - 1)]) << 8 | b];
        if (p >= kBytesPerBand) {
            weight += tables.seam[(page[std::size_t(p - kBytesPerBand)] >> 7) << 1 | (b & 1)];
        }
        ink += std::popcount(b);
    }
    return ScoreOf(weight, ink);
}

}  // namespace kestrow
