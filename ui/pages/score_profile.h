#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kestrow {

// The highest score of every bucket offsets of image, as a scan of the whole image gives it,
// worked out by as many threads as a scan of an image of its size takes. The image is split
// at multiples of bucket, so that each share's buckets are whole and exactly the one-stream
// scan's. progress is told from the calling thread how many bytes are done; answering false
// stops the work and throws CancelledError. shares, where given, is how many threads share
// the work instead.
std::vector<float> ScoreProfile(std::span<const std::uint8_t> image, std::int64_t bucket,
                                const std::function<bool(std::int64_t done)>& progress = {},
                                unsigned shares = 0);

// How many threads a scan of an image of size bytes takes: one for a small image, else one a
// core, within the bounds that a file scan keeps its memory in.
unsigned ScanThreadsFor(std::int64_t size);

}  // namespace kestrow
