#include "page_scanner.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "candidate_choice.h"
#include "errors.h"
#include "image_file.h"
#include "page_evidence.h"
#include "page_model.h"
#include "page_roughness.h"

namespace kestrow {

namespace {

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
              std::int64_t keepTo = std::numeric_limits<std::int64_t>::max())
        : bucket(profileBucket),
          peaks(top, keepFrom, keepTo),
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
    CandidateChooser peaks;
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

PageScanner::PageScanner(std::size_t top, std::int64_t profileBucket, std::int64_t origin)
    : state_(std::make_unique<State>(top, profileBucket, origin)) {}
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
    return finished_->peaks.best();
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
                                        const ScanProgress& progress) {
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    const auto scanShare = [&](std::int64_t keepFrom, std::int64_t keepTo, bool tells) {
        const std::int64_t from =
            std::max<std::int64_t>(0, keepFrom - kSameReach - kEvidenceBefore);
        const std::int64_t to =
            std::min(size, keepTo + kSameReach + kPageBytes - 1 + kEvidenceAfter);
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
        if (to == size) {
            state.finish();
        } else {
            state.scoreBlock();
        }
        return state.peaks.best();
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
    found = Separate(std::move(found));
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

double ScorePageAt(std::span<const std::uint8_t> image, std::int64_t offset) {
    bool blank = false;
    const std::int64_t evidence = PageEvidence(TheLearnedModels().detector, image, offset, blank);
    return blank ? 0 : ScoreOf(std::int32_t(evidence));
}

}  // namespace kestrow
