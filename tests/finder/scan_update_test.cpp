#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drawing.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "picture_operations.h"
#include "scan_update.h"

namespace kestrow {
namespace {

constexpr std::size_t kImageSize = 64 * 1024;
constexpr std::size_t kTop = 10;

std::vector<std::uint8_t> Noise(std::uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = std::uint8_t(random());
    }
    return bytes;
}

PageBytes Picture(int kind) {
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({2 + kind, 2}, {81, 45 - kind}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({30, 12}, {34 + 3 * kind, 35}), CellColor::Black);
    Paint(cells, LinePixels({35, 24}, {52, 12 + kind}), CellColor::Black);
    return EncodePageBytes(cells);
}

void Put(std::vector<std::uint8_t>& image, std::int64_t offset,
         std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(offset));
}

ScanResult WholeScan(std::span<const std::uint8_t> image, std::int64_t bucket,
                     std::size_t top = kTop) {
    PageScanner scanner(top, bucket);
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
    ASSERT_EQ(WholeScan(before, 0).candidates.size(), 3u);
    const auto picture = [](int kind) {
        return [kind] {
            const PageBytes page = Picture(kind);
            return std::vector<std::uint8_t>(page.begin(), page.end());
        };
    };
    const Change changes[] = {
        {"a picture planted at an odd offset", 50'003, picture(3)},
        {"a picture covered by noise", 10'001, [] { return Noise(2, kPageBytes); }},
        {"a picture one page after another", 40'504, picture(4)},
        {"a picture overlapping another", 10'101, picture(5)},
        {"one byte inside a picture", 40'100, [] { return std::vector<std::uint8_t>{0xFF}; }},
        {"a picture at the start", 0, picture(6)},
        {"a picture at the end", std::int64_t(kImageSize) - kPageBytes, picture(7)},
        {"noise over two pictures", 39'000, [] { return Noise(3, 22000); }},
    };
    for (const std::int64_t bucket : {std::int64_t{0}, std::int64_t{1000}}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + ", bucket " + std::to_string(bucket));
            std::vector<std::uint8_t> after = before;
            const std::vector<std::uint8_t> bytes = change.bytes();
            Put(after, change.offset, bytes);

            ScanResult updated = WholeScan(before, bucket);
            UpdateScan(after, change.offset, std::int64_t(bytes.size()), kTop, bucket, updated);
            const ScanResult whole = WholeScan(after, bucket);
            EXPECT_EQ(updated.candidates, whole.candidates);
            EXPECT_EQ(updated.profile, whole.profile);
        }
    }
}

// Every kind of background, pictures alone and as runs of animation frames one page apart,
// more pictures than the list holds: each picture in turn covered by noise or inverted, and a
// new one planted near it. A change can take candidates away, and the next best come from beyond
// the pages scored again; so the update keeps twice as many as it shows, as the Pages window does.
TEST(ScanUpdateTest, ChangesToTheCorpusUpdateAsTheWholeScan) {
    constexpr std::int64_t kBucket = 2048;
    constexpr std::uint64_t kSeed = 1;
    const corpus::CorpusImage image = corpus::MakeCorpusImage(64 * 1024, 12, kSeed);
    // Half of what the image holds is shown, so that the list is always short of pictures.
    const std::size_t found = WholeScan(image.bytes, kBucket, 64).candidates.size();
    ASSERT_GE(found, 4u);
    const std::size_t shownCount = found / 2;
    const std::size_t kept = 2 * shownCount;
    const auto shown = [&](std::vector<ScanCandidate> candidates) {
        candidates.resize(std::min(candidates.size(), shownCount));
        return candidates;
    };
    const ScanResult before = WholeScan(image.bytes, kBucket, kept);
    corpus::Seeded random(kSeed);
    // Every second picture, which takes in both pictures alone and frames of a run.
    for (std::size_t i = 0; i < image.pictures.size(); i += 2) {
        const corpus::PlantedPicture& planted = image.pictures[i];
        PageBytes inverted = planted.page;
        for (auto& b : inverted) {
            b = std::uint8_t(~b);
        }
        PageBytes noise;
        for (auto& b : noise) {
            b = std::uint8_t(random());
        }
        const std::int64_t near =
            std::min<std::int64_t>(planted.offset + 700 + std::int64_t(random() % 300),
                                   std::int64_t(image.bytes.size()) - kPageBytes);
        const std::pair<std::int64_t, PageBytes> changes[] = {
            {planted.offset, (planted.offset % 2) ? noise : inverted},
            {near, EncodePageBytes(corpus::DrawPicture(corpus::Drawing::Shapes, random))},
        };
        for (const auto& [offset, page] : changes) {
            SCOPED_TRACE("change at " + std::to_string(offset) + " by the picture at " +
                         std::to_string(planted.offset));
            std::vector<std::uint8_t> after = image.bytes;
            corpus::Plant(after, offset, page);
            ScanResult updated = before;
            UpdateScan(after, offset, kPageBytes, kept, kBucket, updated);
            const ScanResult whole = WholeScan(after, kBucket, shownCount);
            EXPECT_EQ(shown(updated.candidates), whole.candidates);
            EXPECT_EQ(updated.profile, whole.profile);
        }
    }
}

TEST(ScanUpdateTest, AnImageShorterThanAPageHasNothingToUpdate) {
    const std::vector<std::uint8_t> image = Noise(4, kPageBytes - 1);
    ScanResult result;
    UpdateScan(image, 0, 10, kTop, 64, result);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_TRUE(result.profile.empty());
}

}  // namespace
}  // namespace kestrow
