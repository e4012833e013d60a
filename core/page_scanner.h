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

// Scores every byte offset of an image as the start of a page, in one pass over bytes fed in
// order, and keeps the best candidates: one per picture, none where nothing looks like one.
// Its memory does not grow with the image.
class PageScanner {
  public:
    // profileBucket > 0 also keeps the highest score of every profileBucket offsets, for a
    // strip of scores along the image.
    explicit PageScanner(std::size_t top = kDefaultScanTop, std::int64_t profileBucket = 0);
    ~PageScanner();
    PageScanner(PageScanner&&) noexcept;
    PageScanner& operator=(PageScanner&&) noexcept;

    // The next bytes of the image, continuing those fed before.
    void feed(std::span<const std::uint8_t> bytes);

    // The best candidates among the offsets scored so far, best first, at most top.
    std::vector<ScanCandidate> candidates() const;
    // The highest score of each bucket scored so far (empty without profileBucket).
    const std::vector<float>& profile() const;
    // How many bytes have been fed.
    std::int64_t fed() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Told how far a scan has come; answers false to stop it, which ends the scan with
// CancelledError.
using ScanProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// The best candidates of an image in memory, best first.
std::vector<ScanCandidate> ScanImage(std::span<const std::uint8_t> image,
                                     std::size_t top = kDefaultScanTop,
                                     const ScanProgress& progress = {});

// The same for an image on disk, streamed in chunks with constant memory. Throws FileError.
std::vector<ScanCandidate> ScanImageFile(const ImageFile& file, std::size_t top = kDefaultScanTop);

// The score of one page's bytes, as the scan gives it at that page's offset.
double ScorePage(std::span<const std::uint8_t, kPageBytes> page);

}  // namespace kestrow
