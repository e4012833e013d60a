#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "scan_candidate.h"

namespace kestrow {

class ImageFile;
struct VerifierModel;

// Scores every byte offset of an image as the start of a page, in one pass over bytes fed in
// order, and keeps the best candidates: one per picture, none where nothing looks like one.
// Its memory does not grow with the image.
class PageScanner {
  public:
    // profileBucket > 0 also keeps the highest score of every profileBucket offsets, for a
    // strip of scores along the image. The bytes fed start at offset origin of the image; a
    // page's score reads a band of bytes on each side of it, so from an origin after the
    // image's start the first band fed is read only as the band before the first page scored.
    // Offsets, in the candidates and in the profile, are the image's.
    explicit PageScanner(std::size_t top = kDefaultScanTop, std::int64_t profileBucket = 0,
                         std::int64_t origin = 0);
    ~PageScanner();
    PageScanner(PageScanner&&) noexcept;
    PageScanner& operator=(PageScanner&&) noexcept;

    // The next bytes of the image, continuing those fed before.
    void feed(std::span<const std::uint8_t> bytes);

    // The best candidates of the bytes fed so far, as if the image ended after them, best
    // first, at most top: from an origin of 0, those of ScanImage of the same bytes.
    std::vector<ScanCandidate> candidates() const;
    // The highest score of each bucket of the bytes fed so far, as if the image ended after
    // them (empty without profileBucket).
    const std::vector<float>& profile() const;
    // How many bytes have been fed.
    std::int64_t fed() const;

  private:
    struct State;
    const State& finished() const;

    std::size_t top_;
    std::unique_ptr<State> state_;
    // state_ as if the image ended, and its candidates, made on demand.
    mutable std::unique_ptr<State> finished_;
    mutable std::vector<ScanCandidate> finishedBest_;
};

// Told how far a scan has come; answers false to stop it, which ends the scan with
// CancelledError.
using ScanProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// What a whole scan of an image found: its best candidates and its strip of scores.
struct ScanResult {
    std::vector<ScanCandidate> candidates;
    // The highest score of every profileBucket offsets, empty without profileBucket.
    std::vector<float> profile;

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// The least evidence of the detector, in logits, at which the first stage offers a page to the
// clusters that choose the candidates, unless a scan is told otherwise. The detector learned
// from the project's own corpus alone and rates many real pictures below a half (text in
// frames and bitmap fonts, X bitmaps, photographs), while the verifier behind it, learned from
// real sources, rescores every candidate. From -2 rather than 0 (a score of 0.12, not 0.5),
// with the verifier learned from those offers, the near figure held out in the verifier's fold
// rotation rose from 0.87 to 0.88 (fold A) and 0.79 to 0.81 (fold B), on the evaluation's seeds
// 1 and 2 from 0.80 to 0.82 and 0.79 to 0.83, and on seed 3, measured once after the choice,
// from 0.78 to 0.80 (the seeds' figures are training figures for the verifier), at more false
// candidates per MiB (0.24, 0.18 and 0.08 before, 0.36, 0.25 and 0.25 after) and a third more
// time on code and data. -1 found less; -3 found a little more on the real sources, but its
// verifier, learned from those offers, refused drawings of the project's own corpus that -2's
// accepts (a run of text frames in padding, a drawing in a glyph table); -4 and -6 cost twice
// the time and more, and their verifiers lose the run of text frames in padding too.
inline constexpr double kOfferLogits = -2;

// How a whole image is scanned. The result is the same on any number of threads.
struct ScanOptions {
    std::size_t top = kDefaultScanTop;
    // Above 0, also the highest score of every profileBucket offsets, for a strip of scores
    // along the image; every page is then scored, and the candidates are those of a scan
    // without it.
    std::int64_t profileBucket = 0;
    // The threads that score: 0 for as many as the machine has cores, at least 2 and at most
    // 16. An image under 4 MiB is scanned on one.
    unsigned threads = 0;
    // Called as the scan goes on and once at its end, with the offsets scored so far and the
    // image's size, on the thread that called ScanImage and on no other.
    ScanProgress progress;
    ScanStages stages = ScanStages::All;
    // The verifier of a scan of every stage: the learned one unless told, for measuring one in
    // the making. It must outlive the scan.
    const VerifierModel* verifier = nullptr;
    // The least evidence of the detector, in logits, of a page that the first stage offers:
    // the clusters and the verifier behind them see no page rated lower. Lower offers more
    // pictures that the byte pairs rate low, and more look-alikes for the verifier to refuse.
    // Read as OfferEvidence reads it: not a number makes the scan throw.
    double offerLogits = kOfferLogits;
    // Where given, told every other offer of a cluster that the verifier reads beside one of
    // its pictures as another start of it, on the scanning threads, for the verifier's
    // training: with the first stage alone too.
    std::function<void(std::int64_t offset)> othersRead;
};

// Reads bytes [offset, offset + length) of an image, at most 256 KiB at a time, into a buffer
// of the reader's own or straight from the image where it is in memory; what it gives stays
// valid until its next call. Each thread of a scan has a reader of its own, made and called
// on that thread; it throws to end the scan with that failure.
using ByteReader =
    std::function<std::span<const std::uint8_t>(std::int64_t offset, std::int64_t length)>;

// The whole scan of an image of size bytes that makeReader's readers read, on the threads
// that options ask for, each scoring shares of the offsets in turn.
ScanResult ScanImage(std::int64_t size, const std::function<ByteReader()>& makeReader,
                     const ScanOptions& options);

// The same for an image in memory.
ScanResult ScanImage(std::span<const std::uint8_t> image, const ScanOptions& options);

// The best candidates of an image in memory, best first.
std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image,
                                     std::size_t top = kDefaultScanTop,
                                     const ScanProgress& progress = {});

// The same for an image on disk, streamed in chunks with constant memory. Throws FileError.
std::vector<ScanCandidate> ScanImageFile(const ImageFile& file, std::size_t top = kDefaultScanTop);

// The scan of an image in memory in shares split at borders, increasing offsets of the image,
// one thread each: the shares are the offsets before the first border, those between two
// borders, and those after the last. Whatever the borders, it gives what a scan in one
// share gives; ScanImage chooses its own.
ScanResult ScanImageInShares(std::span<const std::uint8_t> image,
                             std::span<const std::int64_t> borders, const ScanOptions& options);

// The roughness test decides blocks of this many offsets, aligned on the image's start, for
// the pages of a whole block at once: a scan that scores part of a block only may find
// candidates there that a whole scan has not (see UpdateScan).
inline constexpr std::int64_t kScanBlockOffsets = std::int64_t{4} << 10;

// The detector's least evidence, in its own units, of a page offered from so many logits on:
// logits beyond what an evidence holds stand for the least or the most evidence, so that a
// threshold however high offers nothing and however low every page that is not blank. Not a
// number is refused with std::invalid_argument: it orders no evidence.
std::int32_t OfferEvidence(double logits);

// The score of the page at offset of image, as the first stage of a scan gives it: 0 for a
// blank page, and from the score of kOfferLogits up where the page may be a candidate.
double ScorePageAt(std::span<const std::uint8_t> image, std::int64_t offset);

}  // namespace kestrow
