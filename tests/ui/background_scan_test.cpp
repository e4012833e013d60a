// The Pages window's scan on its own: the copy it reads, its threads, and what it hands back.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "drawing.h"
#include "page_codec.h"
#include "page_scanner.h"
#include "pages/background_scan.h"
#include "picture_operations.h"

namespace kestrow {
namespace {

std::vector<std::uint8_t> noiseWithPictures(std::size_t size, std::vector<std::int64_t> at) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = std::uint8_t(random());
    }
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({2, 2}, {81, 45}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({30, 12}, {34, 35}), CellColor::Black);
    const PageBytes page = EncodePageBytes(cells);
    for (const std::int64_t offset : at) {
        std::copy(page.begin(), page.end(), bytes.begin() + offset);
    }
    return bytes;
}

// Runs a scan to its end and gives what it found.
BackgroundScan::Result scanned(BackgroundScan& scan, std::span<const std::uint8_t> bytes) {
    QSignalSpy finished(&scan, &BackgroundScan::finished);
    scan.start(bytes, 10, 64);
    EXPECT_TRUE(finished.wait(120000));
    return finished.empty() ? BackgroundScan::Result{}
                            : finished.front().front().value<BackgroundScan::Result>();
}

TEST(BackgroundScanTest, AFailedCopyLeavesNothingAndTheSameSizeScansAgain) {
    // Images of one phone model share a size: a copy that could not be made for a large one
    // must not leave the next scan of the small size without room.
    constexpr std::size_t kLarge = std::size_t{1} << 30;
    bool fail = true;
    BackgroundScan scan([&](std::size_t size) {
        if (size == kLarge && fail) {
            throw std::bad_alloc();
        }
        return std::make_unique_for_overwrite<std::uint8_t[]>(size);
    });
    const auto small = noiseWithPictures(128 * 1024, {50'001});
    const auto first = scanned(scan, small);
    ASSERT_FALSE(first.candidates.empty());
    EXPECT_EQ(first.candidates.front().offset, 50'001);

    // Only the size counts for the copy: the large image need not exist.
    const std::span<const std::uint8_t> large(small.data(), kLarge);
    EXPECT_THROW(scan.start(large, 10, 64), std::bad_alloc);
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(scan.copySize(), 0U);

    const auto again = scanned(scan, small);
    EXPECT_EQ(again.candidates, first.candidates);
    EXPECT_EQ(again.profile, first.profile);
}

TEST(BackgroundScanTest, AThreadThatDoesNotStartLeavesNothingRunningAndTheNextScanRuns) {
    bool fail = true;
    BackgroundScan scan(
        [](std::size_t size) { return std::make_unique_for_overwrite<std::uint8_t[]>(size); },
        [&](std::function<void()> work) {
            if (fail) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(work));
        });
    const auto bytes = noiseWithPictures(128 * 1024, {50'001});
    EXPECT_THROW(scan.start(bytes, 10, 64), std::system_error);
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(scan.copySize(), 0U);

    fail = false;
    const auto result = scanned(scan, bytes);
    ASSERT_FALSE(result.candidates.empty());
    EXPECT_EQ(result.candidates.front().offset, 50'001);
}

TEST(BackgroundScanTest, TheCopyIsReleasedWhenTheScanEndsOrIsCancelled) {
    const auto bytes = noiseWithPictures(1024 * 1024, {100'003});
    BackgroundScan scan;
    scanned(scan, bytes);
    EXPECT_EQ(scan.copySize(), 0U);

    QSignalSpy cancelled(&scan, &BackgroundScan::cancelled);
    scan.start(bytes, 10, 4096);
    EXPECT_EQ(scan.copySize(), bytes.size());
    scan.cancel();
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(scan.copySize(), 0U);
}

TEST(BackgroundScanTest, CandidatesAreTheMultiThreadedScansAndTheStripIsOneStreams) {
    // Large enough to be scanned in shares, with pictures on either side of where the shares
    // of a few threads meet.
    const std::size_t size = 6 * 1024 * 1024 + 77;
    const std::vector<std::int64_t> planted = {
        3'001, std::int64_t(size / 2) - 250, std::int64_t(size / 3) + 11, std::int64_t(size) - 600};
    const auto bytes = noiseWithPictures(size, planted);
    BackgroundScan scan;
    QSignalSpy found(&scan, &BackgroundScan::candidatesFound);
    const auto result = scanned(scan, bytes);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(result.candidates, ScanImage(bytes, 10));
    EXPECT_EQ(found.front().front().value<std::vector<ScanCandidate>>(), result.candidates);

    PageScanner oneStream(10, 64);
    oneStream.feed(bytes);
    EXPECT_EQ(result.profile, oneStream.profile());
}

TEST(BackgroundScanTest, TheStripsSharesMeetWhereverTheBucketsEnd) {
    // The strip is the finder's scan in shares: shares that end inside a bucket give the
    // scores that one stream gives, whatever the bucket.
    const std::size_t size = 300'333;
    const auto bytes = noiseWithPictures(size, {200'000, 121'400, 99'950});
    struct Case {
        std::int64_t bucket;
        std::int64_t shares;
    };
    const Case cases[] = {{1, 3}, {1, 7}, {504, 5}, {1000, 16}, {65536, 3}, {65536, 9}};
    for (const auto [bucket, shares] : cases) {
        SCOPED_TRACE(::testing::Message() << bucket << " in " << shares);
        PageScanner oneStream(1, bucket);
        oneStream.feed(bytes);
        std::vector<std::int64_t> borders;
        for (std::int64_t i = 1; i < shares; ++i) {
            borders.push_back(std::int64_t(size) * i / shares);
        }
        ScanOptions options;
        options.top = 1;
        options.profileBucket = bucket;
        const auto profile = ScanImageInShares(bytes, borders, options).profile;
        EXPECT_EQ(profile, oneStream.profile());
        EXPECT_GT(*std::max_element(profile.begin(), profile.end()), 0.5f);
    }
}

}  // namespace
}  // namespace kestrow
