#include "score_profile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "cell_grid.h"
#include "errors.h"
#include "page_evidence.h"
#include "page_scanner.h"

namespace kestrow {

namespace {

// The same bounds as the candidate scan's: images below 4 MiB on one thread, larger ones on
// one thread a core, at least 2 and at most 16.
constexpr std::int64_t kSplitBytes = std::int64_t{4} << 20;
constexpr unsigned kLeastThreads = 2;
constexpr unsigned kMostThreads = 16;

// How many bytes a share takes between two looks at whether to stop.
constexpr std::int64_t kSliceBytes = std::int64_t{1} << 20;

}  // namespace

unsigned ScanThreadsFor(std::int64_t size) {
    return size < kSplitBytes
               ? 1
               : std::clamp(std::thread::hardware_concurrency(), kLeastThreads, kMostThreads);
}

std::vector<float> ScoreProfile(std::span<const std::uint8_t> image, std::int64_t bucket,
                                const std::function<bool(std::int64_t done)>& progress,
                                unsigned shares) {
    const auto size = std::int64_t(image.size());
    const std::int64_t lastStart = size - kPageBytes;
    if (lastStart < 0 || bucket <= 0) {
        return {};
    }
    const std::int64_t buckets = lastStart / bucket + 1;
    std::vector<float> profile(std::size_t(buckets), 0.0f);
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    // The buckets [firstBucket, endBucket): the pages that start in them, fed with the band
    // before the first and the page and band after the last that their scores read.
    const auto scanShare = [&](std::int64_t firstBucket, std::int64_t endBucket) {
        const std::int64_t first = firstBucket * bucket;
        const std::int64_t last = std::min(lastStart, endBucket * bucket - 1);
        const std::int64_t from = std::max<std::int64_t>(0, first - kEvidenceBefore);
        const std::int64_t to = std::min(lastStart, last + kEvidenceAfter) + kPageBytes;
        PageScanner scanner(1, bucket, from);
        for (std::int64_t at = from; at < to && !stop; at += kSliceBytes) {
            const std::int64_t length = std::min(kSliceBytes, to - at);
            scanner.feed(image.subspan(std::size_t(at), std::size_t(length)));
            done += length;
        }
        if (stop) {
            return;
        }
        const std::vector<float>& scores = scanner.profile();
        const auto end = std::min(std::size_t(endBucket), scores.size());
        for (auto i = std::size_t(firstBucket); i < end; ++i) {
            profile[i] = scores[i];
        }
    };
    const std::int64_t threads =
        std::min<std::int64_t>(shares > 0 ? shares : ScanThreadsFor(size), buckets);
    const auto boundary = [&](std::int64_t i) { return buckets * i / threads; };
    // A share or a word of progress that fails stops the others; the first failure is the one
    // reported.
    std::exception_ptr failure;
    std::vector<std::future<void>> running;
    for (std::int64_t i = 0; i < threads; ++i) {
        running.push_back(std::async(std::launch::async, scanShare, boundary(i), boundary(i + 1)));
    }
    for (auto& share : running) {
        while (share.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            try {
                if (progress && !stop && !progress(std::min(done.load(), size))) {
                    stop = true;
                }
            } catch (...) {
                // The shares read the image and the profile: they end before this does.
                stop = true;
                failure = failure ? failure : std::current_exception();
            }
        }
        try {
            share.get();
        } catch (...) {
            stop = true;
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (stop || (progress && !progress(size))) {
        throw CancelledError();
    }
    return profile;
}

}  // namespace kestrow
