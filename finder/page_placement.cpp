#include "page_placement.h"

#include <algorithm>
#include <utility>

#include "cell_grid.h"

namespace kestrow {

namespace {

// The byte at an offset of the image, 0 outside it, as the verifier reads it.
std::uint8_t ByteAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return at >= 0 && at < std::int64_t(image.size()) ? image[std::size_t(at)] : 0;
}

// The byte a column a whole band of either colour holds.
constexpr std::uint8_t kBlanks[] = {0x00, 0xFF};

// The columns at each edge of a page that a caption or a foot of the picture's own may end
// in: those between are read for ink in their first or last band alone.
constexpr std::int64_t kEdgeColumns = 8;

// Whether the edge columns of the page at offset can tell foreign bytes from the picture's
// own: not where the page's own columns away from its edges hold ink in their first band alone
// or in their last alone (a caption along the top, the bottom of a photograph), as the
// picture's edge columns then may too.
bool EdgesTell(std::span<const std::uint8_t> image, std::int64_t offset) {
    for (std::int64_t j = kEdgeColumns; j < kBytesPerBand - kEdgeColumns; ++j) {
        std::uint8_t column[kBands];
        for (int k = 0; k < kBands; ++k) {
            column[k] = ByteAt(image, offset + j + std::int64_t(k) * kBytesPerBand);
        }
        for (const std::uint8_t blank : kBlanks) {
            bool inner = true;
            for (int k = 1; k < kBands - 1; ++k) {
                inner = inner && column[k] == blank;
            }
            if (inner && (column[0] != blank) != (column[kBands - 1] != blank)) {
                return false;
            }
        }
    }
    return true;
}

// The bytes of one column of the image a band apart, from top on: a page that starts at a
// byte of the column holds six of them, the page a byte later holds the six from the next
// on in its last column, and of the seven bytes the two pages share five. Where those five
// are all one blank byte, the one of the other two that is not is foreign to the column:
// +1 where the first is foreign and the last is not (the later page is the picture's), -1 the
// other way round, 0 where the two tie.
int LaterPreferred(std::span<const std::uint8_t> image, std::int64_t top) {
    std::uint8_t shared[kBands - 1];
    for (int k = 0; k < kBands - 1; ++k) {
        shared[k] = ByteAt(image, top + std::int64_t(k + 1) * kBytesPerBand);
    }
    for (const std::uint8_t blank : kBlanks) {
        bool same = true;
        for (const std::uint8_t b : shared) {
            same = same && b == blank;
        }
        if (same) {
            const bool firstForeign = ByteAt(image, top) != blank;
            const bool lastForeign =
                ByteAt(image, top + std::int64_t(kBands) * kBytesPerBand) != blank;
            return int(firstForeign) - int(lastForeign);
        }
    }
    return 0;
}

// Whether column x of the page at offset holds this blank byte in all six bands.
bool BlankColumnOf(std::span<const std::uint8_t> image, std::int64_t offset, std::int64_t x,
                   std::uint8_t blank) {
    for (int k = 0; k < kBands; ++k) {
        if (ByteAt(image, offset + x + std::int64_t(k) * kBytesPerBand) != blank) {
            return false;
        }
    }
    return true;
}

// Whether column x of the page at offset holds one blank byte in all six bands.
bool BlankColumn(std::span<const std::uint8_t> image, std::int64_t offset, std::int64_t x) {
    for (const std::uint8_t blank : kBlanks) {
        bool all = true;
        for (int k = 0; k < kBands && all; ++k) {
            all = ByteAt(image, offset + x + std::int64_t(k) * kBytesPerBand) == blank;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::int64_t SmoothlyPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                            const std::function<bool(std::int64_t)>& free, PageBits bitsOf) {
    if (BlankColumn(image, offset, 0) || BlankColumn(image, offset, kBytesPerBand - 1)) {
        return offset;
    }
    std::int64_t placed = offset;
    double least = bitsOf(image, offset) - kSmoothMargin;
    for (std::int64_t s = 1; s <= kSmoothReach; ++s) {
        for (const std::int64_t at : {offset - s, offset + s}) {
            if (at < 0 || at + kPageBytes > std::int64_t(image.size()) || !free(at)) {
                continue;
            }
            const double bits = bitsOf(image, at);
            if (bits < least) {
                least = bits;
                placed = at;
            }
        }
    }
    return placed;
}

std::int64_t CentredPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                           const std::function<bool(std::int64_t)>& free) {
    for (const std::uint8_t blank : kBlanks) {
        // The blank margins of the page, left and right, and the blank bytes beside it.
        std::int64_t left = 0;
        while (left < kBytesPerBand && BlankColumnOf(image, offset, left, blank)) {
            ++left;
        }
        if (left == kBytesPerBand) {
            return offset;
        }
        std::int64_t right = 0;
        while (BlankColumnOf(image, offset, kBytesPerBand - 1 - right, blank)) {
            ++right;
        }
        const auto blankRun = [&](std::int64_t from, std::int64_t step) {
            std::int64_t run = 0;
            while (run < kFineReach && from + step * run >= 0 &&
                   from + step * run < std::int64_t(image.size()) &&
                   image[std::size_t(from + step * run)] == blank) {
                ++run;
            }
            return run;
        };
        const std::int64_t later = std::min(left, blankRun(offset + kPageBytes, 1));
        const std::int64_t earlier = std::min(right, blankRun(offset - 1, -1));
        if ((left - right) % 2 != 0 || (later == 0 && earlier == 0)) {
            continue;
        }
        const std::int64_t s = (left - right) / 2;
        if (s != 0 && s <= later && -s <= earlier && free(offset + s)) {
            return offset + s;
        }
    }
    return offset;
}

std::int64_t FinelyPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                          const std::function<bool(std::int64_t)>& free) {
    // The page s bytes later differs from the page at offset in the columns that it reads from
    // the band below, those of offset's first s columns; the page s bytes earlier in its first
    // s columns, those of offset's last s columns read from the band above.
    std::int64_t placed = offset;
    int most = 0;
    int later = 0, earlier = 0;
    for (std::int64_t s = 1; s <= kFineReach; ++s) {
        later += LaterPreferred(image, offset + s - 1);
        earlier -= LaterPreferred(image, offset - s);
        // The nearer of two that tie, and of two as near the earlier: the first stage placed the
        // picture within a few bytes, and where the columns tell no more its choice stands.
        for (const auto& [at, gain] :
             {std::pair{offset - s, earlier}, std::pair{offset + s, later}}) {
            if (gain > most && at >= 0 && at + kPageBytes <= std::int64_t(image.size()) &&
                free(at)) {
                most = gain;
                placed = at;
            }
        }
    }
    // The page that the columns prefer must be one whose own columns can tell: a page far
    // off the picture shows foreign bytes in columns of its middle, and only the picture's
    // own page can say whether its ink at the top or the bottom is its own.
    return placed != offset && EdgesTell(image, placed) ? placed : offset;
}

}  // namespace kestrow
