#include "page_scanner.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "candidate_choice.h"
#include "errors.h"
#include "image_file.h"
#include "page_evidence.h"
#include "page_model.h"
#include "page_roughness.h"
#include "page_verifier.h"

namespace kestrow {

namespace {

// How many offsets a scan scores at a time: their working arrays stay in the processor's
// cache.
constexpr std::size_t kBlockOffsets = std::size_t(kScanBlockOffsets);

// A block's offers read the ink of its bytes from the sums that PageEvidences leaves.
static_assert(std::int64_t(kBlockOffsets) <= kEvidenceWindowPages);

// The bytes a block reads beyond its offsets: its pages and their surroundings.
constexpr std::size_t kBlockExtra = kEvidenceBefore + kPageBytes + kEvidenceAfter - 1;

// The score of a page of this evidence: the detector's probability that it is a picture.
double ScoreOf(std::int32_t evidence) {
    if (evidence == kBlankEvidence) {
        return 0;
    }
    return 1 / (1 + std::exp(-double(evidence) / kWeightScale));
}

// Up to this many offers in a block, the placer scores their pages one by one rather than
// every page of the block in one pass: a page alone reads as many pairs as about a tenth of
// a block's pass does. Most blocks of code and tables that reach the models offer a few
// pages or none.
constexpr std::size_t kFewOffers = 8;

// Of bytes, where the next byte at or after an index is not blank (a byte value), or their
// size, and where the last at or before an index is, or -1; asked for indices that never
// decrease, so that each byte is looked at about once, and only as far as the offers ask.
class ByteEnds {
  public:
    explicit ByteEnds(std::uint8_t blank) : blank_(blank) {}

    void reset(std::span<const std::uint8_t> bytes) {
        bytes_ = bytes;
        next_ = -1;
        last_ = -1;
        lastSeen_ = -1;
    }

    // No byte of [i, next_) is other than blank once next_ >= i, for any i from the one that
    // found next_ on.
    std::int32_t nextFrom(std::size_t i) {
        if (next_ < std::int64_t(i)) {
            std::size_t j = i;
            while (j < bytes_.size() && bytes_[j] == blank_) {
                ++j;
            }
            next_ = std::int64_t(j);
        }
        return std::int32_t(next_);
    }

    // last_ is the last byte other than blank up to lastSeen_: one after it up to i is later.
    std::int32_t lastUpTo(std::size_t i) {
        if (std::int64_t(i) > lastSeen_) {
            for (std::int64_t j = std::int64_t(i); j > lastSeen_; --j) {
                if (bytes_[std::size_t(j)] != blank_) {
                    last_ = j;
                    break;
                }
            }
            lastSeen_ = std::int64_t(i);
        }
        return std::int32_t(last_);
    }

  private:
    std::uint8_t blank_;
    std::span<const std::uint8_t> bytes_;
    std::int64_t next_ = -1;
    std::int64_t last_ = -1;
    std::int64_t lastSeen_ = -1;
};

// The scan proper: bytes come in order from the offset origin on; every offset whose page and
// surroundings lie in them is scored, in blocks that end where the image's blocks of
// kBlockOffsets do, and the clusters that start in [keepFrom, keepTo) give candidates, as the
// offsets there give the profile. At the image's start and end, bytes outside it read as 0.
struct ScanState {
    ScanState(std::size_t top, std::int64_t profileBucket, std::int64_t origin = 0,
              std::int64_t from = 0, std::int64_t to = std::numeric_limits<std::int64_t>::max(),
              ScanStages stages = ScanStages::All, const VerifierModel* verifier = nullptr,
              const std::function<void(std::int64_t)>& othersRead = {},
              double offerLogits = kOfferLogits)
        : bucket(profileBucket),
          offerEvidence(OfferEvidence(offerLogits)),
          keepFrom(from),
          keepTo(to),
          chooser(top, from, to, origin, stages, verifier, othersRead),
          next(origin == 0 ? 0 : origin + kEvidenceBefore) {
        bytes.reserve(kBlockOffsets + kBlockExtra);
        if (origin == 0) {
            bytes.assign(std::size_t(kEvidenceBefore), 0);
        }
    }

    void feed(std::span<const std::uint8_t> more) {
        fedBytes += std::int64_t(more.size());
        while (!more.empty()) {
            const std::size_t whole = blockBytes();
            const std::size_t take = std::min(whole - bytes.size(), more.size());
            bytes.insert(bytes.end(), more.begin(), more.begin() + std::ptrdiff_t(take));
            chooser.remember(more.first(take));
            more = more.subspan(take);
            if (bytes.size() == whole) {
                scoreBlock();
            }
        }
    }

    // Scores the rest as the end of the image.
    void finish() {
        bytes.resize(bytes.size() + std::size_t(kEvidenceAfter), 0);
        scoreBlock();
    }

    // The bytes that the block of offsets from next on reads.
    std::size_t blockBytes() const {
        return kBlockOffsets - std::size_t(next % kScanBlockOffsets) + kBlockExtra;
    }

    // Scores every offset whose page and surroundings lie in bytes, keeping the bytes that
    // the offsets after them read.
    void scoreBlock() {
        const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
        if (pages <= 0) {
            return;
        }
        detected.resize(std::size_t(pages));
        // Bytes as rough as random data hold no candidate, and blank pages, as in padding,
        // none either; without a strip of scores nothing else of theirs need be scored.
        const bool rough = RoughThroughout(bytes, roughness);
        const PageRange inked = rough ? PageRange{0, pages} : InkedPages(bytes);
        const bool ruledOut = rough || inked.empty();
        if (ruledOut && bucket == 0) {
            advance(pages);
            return;
        }
        // The blank pages at the block's ends are scored as blank without the models' pass
        // over their bytes, which the models would find blank too.
        const auto from = std::size_t(inked.first);
        const auto to = std::size_t(inked.end);
        std::fill(detected.begin(), detected.begin() + std::ptrdiff_t(from), kBlankEvidence);
        std::fill(detected.begin() + std::ptrdiff_t(to), detected.end(), kBlankEvidence);
        inkFrom = from;
        if (from < to) {
            // The models are made ready on the first block that needs them: a scan of random
            // data or of padding never does.
            PageEvidences(
                DetectorTables(),
                std::span<const std::uint8_t>(bytes).subspan(from, to - from + kBlockExtra),
                std::span<std::int32_t>(detected).subspan(from, to - from), work,
                bucket > 0 ? std::numeric_limits<std::int32_t>::min() : offerEvidence);
        }
        const auto offered = [&](std::int32_t e) {
            return !ruledOut && e != kBlankEvidence && e >= offerEvidence;
        };
        const auto offers = std::size_t(std::count_if(detected.begin(), detected.end(), offered));
        if (offers > 0) {
            placed.resize(std::size_t(pages));
            if (offers <= kFewOffers) {
                // The placer's evidence of the offered pages alone, the same as its pass gives.
                for (std::size_t k = 0; k < std::size_t(pages); ++k) {
                    if (offered(detected[k])) {
                        placed[k] = OnePageEvidence(
                            PlacerTables(),
                            std::span<const std::uint8_t>(bytes).subspan(k, kBlockExtra + 1));
                    }
                }
            } else {
                // The placer's pass from the first offered page to the last only: a page's
                // evidence is the same whatever the bytes scored with it, and in blocks of
                // data the offers often lie in part of the block. Only the offered pages'
                // evidence is read, so only theirs is finished.
                const auto firstOffer = std::size_t(
                    std::find_if(detected.begin(), detected.end(), offered) - detected.begin());
                const auto lastOffer =
                    std::size_t(detected.rend() -
                                std::find_if(detected.rbegin(), detected.rend(), offered) - 1);
                const std::size_t count = lastOffer - firstOffer + 1;
                wanted.resize(std::size_t(pages));
                for (std::size_t k = firstOffer; k <= lastOffer; ++k) {
                    wanted[k] = offered(detected[k]) ? 1 : 0;
                }
                PageEvidences(
                    PlacerTables(),
                    std::span<const std::uint8_t>(bytes).subspan(firstOffer, count + kBlockExtra),
                    std::span<std::int32_t>(placed).subspan(firstOffer, count), work,
                    std::numeric_limits<std::int32_t>::min(),
                    std::span<const std::uint8_t>(wanted).subspan(firstOffer, count));
                inkFrom = firstOffer;
            }
            for (ByteEnds* ends : {&notZero, &notFF}) {
                ends->reset(bytes);
            }
        }
        for (std::size_t k = 0; k < std::size_t(pages); ++k) {
            const std::int64_t offset = next + std::int64_t(k);
            const std::int32_t e = detected[k];
            if (bucket > 0 && offset >= keepFrom && offset < keepTo) {
                noteProfile(offset, float(ScoreOf(e)));
            }
            if (offered(e)) {
                chooser.offer(offerAt(offset, k, e));
            }
        }
        advance(pages);
    }

    // Done with the next pages offsets.
    void advance(std::int64_t pages) {
        next += pages;
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(pages));
        chooser.scoredUpTo(next);
    }

    // The offer of the page k of bytes, at offset of the image, of detector evidence e.
    // Asked in order of offset, as ByteEnds needs.
    Offered offerAt(std::int64_t offset, std::size_t k, std::int32_t e) {
        const std::size_t start = std::size_t(kEvidenceBefore) + k;
        const std::size_t end = start + kPageBytes;
        const auto darkIn = [&](std::size_t from, std::size_t length) {
            return work.ink[from - inkFrom + length] - work.ink[from - inkFrom];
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
                {at(notZero.nextFrom(start)), at(notFF.nextFrom(start))},
                {at(notZero.lastUpTo(end - 1)), at(notFF.lastUpTo(end - 1))}};
    }

    void noteProfile(std::int64_t offset, float score) {
        const auto at = std::size_t(offset / bucket - keepFrom / bucket);
        if (at >= profile.size()) {
            profile.resize(at + 1, 0.0f);
        }
        profile[at] = std::max(profile[at], score);
    }

    std::int64_t bucket;
    std::int32_t offerEvidence;  // the least evidence of a page offered
    std::int64_t keepFrom;
    std::int64_t keepTo;
    CandidateChooser chooser;
    std::int64_t next;                // the offset of the first page not yet scored
    std::vector<std::uint8_t> bytes;  // from the band before that page on
    std::int64_t fedBytes = 0;
    // The highest score of each bucket from the one that keepFrom lies in.
    std::vector<float> profile;
    std::vector<std::int32_t> detected;
    std::vector<std::int32_t> placed;
    std::vector<std::uint8_t> wanted;  // of each page, 1 where the placer's evidence is read
    // Where the next byte of bytes at or after an offer's start, and the last at or before its
    // end, is not 0x00, or not 0xFF.
    ByteEnds notZero{0x00}, notFF{0xFF};
    EvidenceWorkspace work;
    // The byte of bytes from which work's sums of ink count: the last pass over the block's
    // bytes may have read only those of its offered pages.
    std::size_t inkFrom = 0;
    // work's sums are those of a pass's last window: a block's pages must fit in one.
    static_assert(kScanBlockOffsets <= kEvidenceWindowPages);
    RoughnessWorkspace roughness;
};

}  // namespace

struct PageScanner::State : ScanState {
    using ScanState::ScanState;
};

PageScanner::PageScanner(std::size_t top, std::int64_t profileBucket, std::int64_t origin)
    : top_(top), state_(std::make_unique<State>(top, profileBucket, origin)) {}
PageScanner::~PageScanner() = default;
PageScanner::PageScanner(PageScanner&&) noexcept = default;
PageScanner& PageScanner::operator=(PageScanner&&) noexcept = default;

void PageScanner::feed(std::span<const std::uint8_t> bytes) {
    finished_.reset();
    state_->feed(bytes);
}

const PageScanner::State& PageScanner::finished() const {
    if (!finished_) {
        finished_ = std::make_unique<State>(*state_);
        finished_->finish();
        finishedBest_ = Separate(finished_->chooser.bestListedOnce(), top_);
    }
    return *finished_;
}

std::vector<ScanCandidate> PageScanner::candidates() const {
    finished();
    return finishedBest_;
}

const std::vector<float>& PageScanner::profile() const {
    return finished().profile;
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

// How many shares a thread takes at most, and the fewest bytes of a share: each share reads
// kShareLead before its own offsets, which its shares of 1 MiB or more repay many times.
constexpr std::int64_t kSharesPerThread = 4;
constexpr std::int64_t kLeastShareBytes = std::int64_t{1} << 20;

// How far before its first offset a share starts to score, in whole blocks so that its blocks
// are the image's: the clusters that start in the share are told from those that reach into
// it from before by the offers up to kClusterCut + 2 * kSameReach before them.
constexpr std::int64_t kShareLead =
    ((kClusterCut + 2 * kSameReach) / kScanBlockOffsets + 1) * kScanBlockOffsets;

// What a share of the offsets found: the best pictures of the clusters that start in it,
// and the highest scores of the buckets from firstBucket on.
struct Share {
    std::vector<ScanCandidate> best;
    std::size_t firstBucket;
    std::vector<float> profile;
};

// The share [keepFrom, keepTo) of an image, scored from kShareLead before it and beyond its
// end until the last cluster that starts in it is decided. Tells done the share's offsets
// scored; stops early when stop is set.
Share ScanShare(std::int64_t size, std::int64_t keepFrom, std::int64_t keepTo,
                const ScanOptions& options, const ByteReader& read, std::atomic<std::int64_t>& done,
                const std::atomic<bool>& stop, const std::function<void()>& told,
                std::atomic<double>& leastKept) {
    const std::int64_t lead = keepFrom - kShareLead;
    const std::int64_t from = lead <= 0 ? 0 : lead / kScanBlockOffsets * kScanBlockOffsets;
    const std::int64_t origin = from == 0 ? 0 : from - kEvidenceBefore;
    ScanState state(options.top, options.profileBucket, origin, keepFrom, keepTo, options.stages,
                    options.verifier, options.othersRead, options.offerLogits);
    state.chooser.shareKept(&leastKept);
    // The bytes that the blocks up to the one holding the share's last offset read; beyond
    // them, only what the clusters still open need, a block at a time.
    const std::int64_t lastBlockEnd =
        (keepTo + kScanBlockOffsets - 1) / kScanBlockOffsets * kScanBlockOffsets;
    const std::int64_t reach = lastBlockEnd + std::int64_t(kBlockExtra) - kEvidenceBefore;
    std::int64_t at = origin;
    while (at < size && !stop && !(state.next >= keepTo && state.chooser.decidedBefore(keepTo))) {
        const std::int64_t length = std::min(
            {at < reach ? std::min(kSliceBytes, reach - at) : kScanBlockOffsets, size - at});
        const std::int64_t scored = state.next;
        state.feed(read(at, length));
        // Of the share's own offsets.
        done += std::clamp(state.next, keepFrom, keepTo) - std::clamp(scored, keepFrom, keepTo);
        at += length;
        told();
    }
    if (at == size) {
        state.finish();
    }
    const std::int64_t bucket = options.profileBucket;
    return {state.chooser.best(), bucket > 0 ? std::size_t(keepFrom / bucket) : 0,
            std::move(state.profile)};
}

// A scan of an image in shares split at borders, on as many threads as workers, each taking
// the next share not yet taken. Each share gets a reader of its own. The calling thread is one
// of the workers and tells the progress of all.
ScanResult ScanInShares(std::int64_t size, std::vector<std::int64_t> borders,
                        const std::function<ByteReader()>& makeReader, const ScanOptions& options,
                        unsigned workers) {
    for (std::int64_t& border : borders) {
        border = std::clamp<std::int64_t>(border, 0, size);
    }
    std::sort(borders.begin(), borders.end());
    borders.insert(borders.begin(), 0);
    borders.push_back(size);
    const std::size_t count = borders.size() - 1;
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    const auto tell = [&](std::int64_t scored) {
        if (options.progress && !stop && !options.progress(std::min(scored, size), size)) {
            stop = true;
        }
    };
    const auto quiet = [] {};
    std::vector<Share> shares(count);
    std::atomic<std::size_t> nextShare{0};
    // The shares' best are listed together and cut to as many as one share keeps.
    std::atomic<double> leastKept{0};
    const auto work = [&](const std::function<void()>& told) {
        try {
            for (std::size_t i = nextShare++; i < count && !stop; i = nextShare++) {
                shares[i] = ScanShare(size, borders[i], borders[i + 1], options, makeReader(), done,
                                      stop, told, leastKept);
            }
        } catch (...) {
            stop = true;  // the other workers take no more shares
            throw;
        }
    };
    std::vector<std::future<void>> others;
    for (unsigned w = 1; w < std::min<std::size_t>(workers, count); ++w) {
        others.push_back(std::async(std::launch::async, [&] { work(quiet); }));
    }
    try {
        work([&] { tell(done); });
        for (auto& other : others) {
            while (other.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                tell(done);
            }
            other.get();
        }
    } catch (...) {
        stop = true;
        for (auto& other : others) {
            if (other.valid()) {
                other.wait();
            }
        }
        throw;
    }
    tell(size);
    if (stop) {
        throw CancelledError();
    }
    // Each picture was taken in the one share that its cluster starts in: the best of all is
    // the best of the shares' best.
    ScanResult result;
    std::vector<ScanCandidate> best;
    for (const Share& share : shares) {
        best.insert(best.end(), share.best.begin(), share.best.end());
        const std::size_t end = share.firstBucket + share.profile.size();
        if (!share.profile.empty() && result.profile.size() < end) {
            result.profile.resize(end, 0.0f);
        }
        for (std::size_t i = 0; i < share.profile.size(); ++i) {
            float& highest = result.profile[share.firstBucket + i];
            highest = std::max(highest, share.profile[i]);
        }
    }
    std::sort(best.begin(), best.end(), Better);
    if (options.stages == ScanStages::All) {
        // The best kSpareForListing times top of all, as one stream keeps them, and of those
        // each that shows the same thing as a better one left out, as one stream does.
        best.resize(std::min(best.size(), options.top * kSpareForListing));
        const ByteReader read = makeReader();
        best = ListedOnce(std::move(best), [&](std::int64_t offset) {
            PageBytes page{};
            const auto bytes = read(offset, std::min<std::int64_t>(kPageBytes, size - offset));
            std::copy(bytes.begin(), bytes.end(), page.begin());
            return page;
        });
    }
    best.resize(std::min(best.size(), options.top));
    result.candidates = Separate(std::move(best), options.top);
    return result;
}

ByteReader InMemory(std::span<const std::uint8_t> image) {
    return [image](std::int64_t offset, std::int64_t length) {
        return image.subspan(std::size_t(offset), std::size_t(length));
    };
}

}  // namespace

ScanResult ScanImage(std::int64_t size, const std::function<ByteReader()>& makeReader,
                     const ScanOptions& options) {
    const unsigned threads =
        size < kSplitBytes ? 1
        : options.threads > 0
            ? options.threads
            : std::clamp(std::thread::hardware_concurrency(), kLeastScanThreads, kMostScanThreads);
    // More shares than threads, so that a thread whose shares are quick (random bytes, which
    // the roughness test takes away) takes more of them while another reads code or a font.
    const std::int64_t shares =
        threads == 1 ? 1
                     : std::clamp<std::int64_t>(size / kLeastShareBytes, threads,
                                                std::int64_t(threads) * kSharesPerThread);
    std::vector<std::int64_t> borders;
    for (std::int64_t i = 1; i < shares; ++i) {
        borders.push_back(size / shares * i);
    }
    return ScanInShares(size, std::move(borders), makeReader, options, threads);
}

ScanResult ScanImage(std::span<const std::uint8_t> image, const ScanOptions& options) {
    return ScanImage(
        std::int64_t(image.size()), [image] { return InMemory(image); }, options);
}

std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image, std::size_t top,
                                     const ScanProgress& progress) {
    ScanOptions options;
    options.top = top;
    options.progress = progress;
    return ScanImage(image, options).candidates;
}

std::vector<ScanCandidate> ScanImageFile(const ImageFile& file, std::size_t top) {
    ::posix_fadvise(file.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto fromDisk = [&file]() -> ByteReader {
        auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kSliceBytes));
        return [&file, buffer](std::int64_t offset, std::int64_t length) {
            const std::span<std::uint8_t> bytes(buffer->data(), std::size_t(length));
            file.readAt(offset, bytes);
            return std::span<const std::uint8_t>(bytes);
        };
    };
    ScanOptions options;
    options.top = top;
    return ScanImage(file.size(), fromDisk, options).candidates;
}

ScanResult ScanImageInShares(std::span<const std::uint8_t> image,
                             std::span<const std::int64_t> borders, const ScanOptions& options) {
    return ScanInShares(
        std::int64_t(image.size()), {borders.begin(), borders.end()},
        [image] { return InMemory(image); }, options, unsigned(borders.size() + 1));
}

std::int32_t OfferEvidence(double logits) {
    if (std::isnan(logits)) {
        throw std::invalid_argument("the least evidence of an offer is not a number of logits");
    }
    return std::int32_t(std::clamp(std::round(logits * kWeightScale),
                                   double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

double ScorePageAt(std::span<const std::uint8_t> image, std::int64_t offset) {
    bool blank = false;
    const std::int64_t evidence = PageEvidence(TheLearnedModels().detector, image, offset, blank);
    return blank ? 0 : ScoreOf(std::int32_t(evidence));
}

}  // namespace kestrow
