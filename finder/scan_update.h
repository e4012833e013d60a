#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "page_scanner.h"

namespace kestrow {

// Brings result, a whole scan of image with at most top candidates and the highest score of
// every profileBucket offsets, up to date after count bytes from offset changed: only the
// pages that overlap them, and some pages around them, are scored again, and their
// candidates take the place of those found there before. The result is the whole scan's,
// but where pages that each look like a picture overlap in a run that reaches beyond the
// pages scored again; there the run's best may differ until the image is scanned again.
void UpdateScan(std::span<const std::uint8_t> image, std::int64_t offset, std::int64_t count,
                std::size_t top, std::int64_t profileBucket, ScanResult& result);

}  // namespace kestrow
