#include "scan_update.h"

#include <algorithm>

#include "cell_grid.h"
#include "page_codec.h"
#include "page_verifier.h"

namespace kestrow {

namespace {

// Pages scored again on each side of the changed ones, so that a candidate whose neighbours
// changed is decided again together with them.
constexpr std::int64_t kMarginPages = 8;

}  // namespace

void UpdateScan(std::span<const std::uint8_t> image, std::int64_t offset, std::int64_t count,
                std::size_t top, std::int64_t profileBucket, ScanResult& result) {
    const std::int64_t lastStart = std::int64_t(image.size()) - kPageBytes;
    if (lastStart < 0 || count <= 0) {
        return;
    }
    // The pages that hold a changed byte start up to one page before it.
    const std::int64_t margin = kMarginPages * kPageBytes;
    std::int64_t first = std::clamp<std::int64_t>(offset - kSameReach - margin, 0, lastStart);
    std::int64_t last = std::clamp<std::int64_t>(offset + count - 1 + margin, 0, lastStart);
    if (profileBucket > 0) {
        // Whole buckets, so that each one's highest score is that of all its offsets again.
        first = first / profileBucket * profileBucket;
        last = std::min(lastStart, (last / profileBucket + 1) * profileBucket - 1);
    }
    // Whole blocks of the roughness test, which decides a block's pages together; and a page's
    // score reads the band on each side of it as well.
    const std::int64_t firstScored = first / kScanBlockOffsets * kScanBlockOffsets;
    const std::int64_t lastScored =
        std::min(lastStart, (last / kScanBlockOffsets + 1) * kScanBlockOffsets - 1);
    const std::int64_t from = std::max<std::int64_t>(0, firstScored - kBytesPerBand);
    const std::int64_t to = std::min(lastStart, lastScored + kBytesPerBand) + kPageBytes;
    PageScanner scanner(top, profileBucket, from);
    scanner.feed(image.subspan(std::size_t(from), std::size_t(to - from)));

    std::vector<ScanCandidate> all;
    for (const ScanCandidate& c : result.candidates) {
        if (c.offset < first || c.offset > last) {
            all.push_back(c);
        }
    }
    // A candidate kept beside the pages scored again was decided with all the pages around it;
    // one scored again within its reach was decided with only some of them.
    const std::size_t kept = all.size();
    for (const ScanCandidate& c : scanner.candidates()) {
        const bool nearKept = std::any_of(
            all.begin(), all.begin() + std::ptrdiff_t(kept),
            [&](const ScanCandidate& k) { return std::abs(k.offset - c.offset) <= kSameReach; });
        if (c.offset >= first && c.offset <= last && !nearKept) {
            all.push_back(c);
        }
    }
    std::sort(all.begin(), all.end(), Better);
    all = ListedOnce(std::move(all), [&](std::int64_t at) {
        PageBytes page{};
        for (std::size_t i = 0; i < page.size() && std::size_t(at) + i < image.size(); ++i) {
            page[i] = image[std::size_t(at) + i];
        }
        return page;
    });
    result.candidates = Separate(std::move(all), top);

    if (profileBucket > 0) {
        const std::vector<float>& scores = scanner.profile();
        const auto begin = std::size_t(first / profileBucket);
        const auto end = std::min(scores.size(), std::size_t(last / profileBucket) + 1);
        if (result.profile.size() < end) {
            result.profile.resize(end, 0.0f);
        }
        std::copy(scores.begin() + std::ptrdiff_t(begin), scores.begin() + std::ptrdiff_t(end),
                  result.profile.begin() + std::ptrdiff_t(begin));
    }
}

}  // namespace kestrow
