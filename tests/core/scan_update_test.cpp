/*
 * Verifies that a scan result can be brought up to date after part of an image changes, without
 * differing from a fresh scan of the changed image. Pictures are planted in noise, the old image
 * is scanned, one range is overwritten, and UpdateScan adjusts the old result, which is then
 * compared with a complete scan. The complete scan is the reference, so no expected candidates are
 * listed by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drawing.h"
#include "page_codec.h"
#include "picture_operations.h"
#include "scan_update.h"

namespace kestrow {
namespace {

constexpr std::size_t kImageSize = 96 * 1024;
constexpr std::size_t kTop = 10;

// The standard fixes the sequence of mt19937, so a seed gives the same noise on each run and
// platform.
std::vector<std::uint8_t> Noise(std::uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = std::uint8_t(random());
    }
    return bytes;
}

// The kind shifts the shapes, so each number gives a different page.
PageBytes Picture(int kind) {
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({2 + kind, 2}, {81, 45 - kind}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({30, 12}, {34 + 3 * kind, 35}), CellColor::Black);
    Paint(cells, LinePixels({35, 24}, {52, 12 + kind}), CellColor::Black);
    return EncodePageBytes(cells);
}

// The caller must keep offset plus length inside the image, as the copy does not grow it.
void Put(std::vector<std::uint8_t>& image, std::int64_t offset,
         std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(offset));
}

ScanResult WholeScan(std::span<const std::uint8_t> image, std::int64_t bucket) {
    PageScanner scanner(kTop, bucket);
    scanner.feed(image);
    return {scanner.candidates(), scanner.profile()};
}

// An image with three pictures in noise, then one change of it.
struct Change {
    const char* name;
    std::int64_t offset;
    std::function<std::vector<std::uint8_t>()> bytes;
};

TEST(ScanUpdateTest, AnUpdatedScanIsTheWholeScanOfTheChangedImage) {
    std::vector<std::uint8_t> before = Noise(1, kImageSize);
    Put(before, 10'001, Picture(0));
    Put(before, 40'000, Picture(1));
    Put(before, 60'000, Picture(2));
    // The changes below only mean something if the three planted pictures are found and the noise
    // adds none.
    ASSERT_EQ(WholeScan(before, 0).candidates.size(), 3u);
    const auto picture = [](int kind) {
        return [kind] {
            const PageBytes page = Picture(kind);
            return std::vector<std::uint8_t>(page.begin(), page.end());
        };
    };
    // 40'504 is 40'000 plus one page of 504 bytes, so those pictures touch without overlapping,
    // while 10'101 cuts into the one that ends at 10'504. The noise from 39'000 to 61'000 covers
    // the second and third.
    const Change changes[] = {
        {"a picture planted at an odd offset", 70'003, picture(3)},
        {"a picture covered by noise", 10'001, [] { return Noise(2, kPageBytes); }},
        {"a picture one page after another", 40'504, picture(4)},
        {"a picture overlapping another", 10'101, picture(5)},
        {"one byte inside a picture", 40'100, [] { return std::vector<std::uint8_t>{0xFF}; }},
        {"a picture at the start", 0, picture(6)},
        {"a picture at the end", std::int64_t(kImageSize) - kPageBytes, picture(7)},
        {"noise over two pictures", 39'000, [] { return Noise(3, 22000); }},
    };
    for (const std::int64_t bucket : {std::int64_t{0}, std::int64_t{1000}, std::int64_t{4096}}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + ", bucket " + std::to_string(bucket));
            std::vector<std::uint8_t> after = before;
            const std::vector<std::uint8_t> bytes = change.bytes();
            Put(after, change.offset, bytes);

            ScanResult updated = WholeScan(before, bucket);
            // UpdateScan gets the image after the change but a result from before it. Top count
            // and bucket must be those of the first scan, or the results could not be compared.
            UpdateScan(after, change.offset, std::int64_t(bytes.size()), kTop, bucket, updated);
            const ScanResult whole = WholeScan(after, bucket);
            EXPECT_EQ(updated.candidates, whole.candidates);
            EXPECT_EQ(updated.profile, whole.profile);
        }
    }
}

TEST(ScanUpdateTest, AnImageShorterThanAPageHasNothingToUpdate) {
    // One byte less than a page leaves no position where a page fits.
    const std::vector<std::uint8_t> image = Noise(4, kPageBytes - 1);
    ScanResult result;
    UpdateScan(image, 0, 10, kTop, 64, result);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_TRUE(result.profile.empty());
}

}  // namespace
}  // namespace kestrow
