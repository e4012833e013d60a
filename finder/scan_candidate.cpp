/*
 * Thins a scored list greedily: taken best first, a candidate stays only if no kept one lies
 * within kSameReach of it, until top are kept.
 */
#include "scan_candidate.h"

#include <algorithm>

namespace kestrow {

std::vector<ScanCandidate> Separate(std::vector<ScanCandidate> candidates, std::size_t top) {
    std::sort(candidates.begin(), candidates.end(), Better);
    std::vector<ScanCandidate> taken;
    std::vector<std::int64_t> takenOffsets;  // in increasing order
    for (const ScanCandidate& c : candidates) {
        if (taken.size() == top) {
            break;
        }
        // takenOffsets is sorted, so the nearest kept offsets are the two around the insertion
        // point, and no others need checking.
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

}  // namespace kestrow
