#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cell_grid.h"

namespace kestrow {

class ImageFile;

// How many candidates a scan keeps unless asked otherwise.
inline constexpr std::size_t kDefaultScanTop = 10;

// A place in an image where the 504 bytes look like a picture in the page layout. A higher
// score is more picture-like; scores of different images compare.
struct ScanCandidate {
    std::int64_t offset = 0;
    double score = 0;

    friend bool operator==(const ScanCandidate&, const ScanCandidate&) = default;
};

// The stages that choose a scan's candidates. The first stage scores every offset with the
// detector and places each candidate with the placer; the verifier then reads each candidate as
// a picture and scores it again, and of candidates that show the same thing only the best is
// listed. The first stage alone is for training and measuring the verifier.
enum class ScanStages { All, First };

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
                         std::int64_t origin = 0, ScanStages stages = ScanStages::All);
    ~PageScanner();
    PageScanner(PageScanner&&) noexcept;
    PageScanner& operator=(PageScanner&&) noexcept;

    // The next bytes of the image, continuing those fed before.
    void feed(std::span<const std::uint8_t> bytes);

    // The best candidates of the bytes fed so far, as if the image ended after them, best
    // first, at most top.
    std::vector<ScanCandidate> candidates() const;
    // The highest score of each bucket of the bytes fed so far, as if the image ended after
    // them (empty without profileBucket).
    const std::vector<float>& profile() const;
    // How many bytes have been fed.
    std::int64_t fed() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    mutable std::unique_ptr<State> finished_;  // state_ as if the image ended, made on demand
};

// Told how far a scan has come; answers false to stop it, which ends the scan with
// CancelledError.
using ScanProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// The best candidates of an image in memory, best first.
std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image,
                                     std::size_t top = kDefaultScanTop,
                                     const ScanProgress& progress = {},
                                     ScanStages stages = ScanStages::All);

// The same for an image on disk, streamed in chunks with constant memory. Throws FileError.
std::vector<ScanCandidate> ScanImageFile(const ImageFile& file, std::size_t top = kDefaultScanTop);

// The score of the page at offset of image, as the first stage of a scan gives it: 0 for a
// blank page, and from 0.5 up where the page may be a candidate.
double ScorePageAt(std::span<const std::uint8_t> image, std::int64_t offset);

}  // namespace kestrow
