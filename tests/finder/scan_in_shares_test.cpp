#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "candidate_choice.h"
#include "errors.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_scanner.h"

namespace kestrow {
namespace {

using corpus::Background;
using corpus::Drawing;

// What one stream of all the bytes, scored on one thread from the first to the last, finds.
ScanResult OneStream(std::span<const std::uint8_t> image, const ScanOptions& options) {
    PageScanner scanner(options.top, options.profileBucket);
    scanner.feed(image);
    return {scanner.candidates(), scanner.profile()};
}

// An image of the corpus with runs of frames planted over it: a short run across the offset
// where a share's first read of 256 KiB ends its scoring (63 blocks), so that a share that
// ends inside the run must read on to decide it; and a run long enough that its cluster is
// cut where it reaches a multiple of kClusterCut.
struct Image {
    std::vector<std::uint8_t> bytes;
    std::int64_t shortRun;
    std::int64_t longRun;
    std::int64_t longRunEnd;
};

Image MakeImage() {
    Image image{corpus::MakeCorpusImage(std::size_t{512} << 10, 4, 0x5EA12).bytes, 0, 0, 0};
    corpus::Seeded random(77);
    const auto plantRun = [&](std::int64_t at, Drawing kind, int count) {
        const auto frames = corpus::DrawFrames(kind, count, random);
        for (const CellGrid& frame : frames) {
            corpus::Plant(image.bytes, at, EncodePageBytes(frame));
            at += kPageBytes;
        }
        return at;
    };
    image.shortRun = 63 * kScanBlockOffsets - 1'500;
    plantRun(image.shortRun, Drawing::Shapes, 6);
    image.longRun = 9 * kClusterCut - 5'000;
    image.longRunEnd = plantRun(image.longRun, Drawing::Strokes, 80);
    return image;
}

// Whatever the borders between the threads' shares, a scan finds what one stream finds: the
// candidates, and the strip of scores.
TEST(ScanInShares, EverySplitFindsWhatOneStreamFinds) {
    const Image image = MakeImage();
    const auto size = std::int64_t(image.bytes.size());
    std::mt19937_64 random(0xB0DE5);
    std::uniform_int_distribution<std::int64_t> anywhere(1, size - 1);

    struct Split {
        std::string name;
        std::vector<std::int64_t> borders;
    };
    std::vector<Split> splits = {
        {"none", {}},
        {"at the ends", {0, size}},
        {"within the first share's lead", {1, 503, 20'000}},
        {"in the last page", {size - kPageBytes + 1}},
        {"shares shorter than a page", {300'000, 300'100, 300'400, 300'900}},
    };
    // Every 127 bytes along the short run, and every 3001 along the long one: inside frames,
    // on their borders and between the long run's cuts.
    for (std::int64_t at = image.shortRun - kPageBytes; at < image.shortRun + 7 * kPageBytes;
         at += 127) {
        splits.push_back({"short run " + std::to_string(at), {at}});
    }
    for (std::int64_t at = image.longRun - kPageBytes; at < image.longRunEnd + kPageBytes;
         at += 3001) {
        splits.push_back({"long run " + std::to_string(at), {at}});
    }
    for (int i = 0; i < 12; ++i) {
        std::vector<std::int64_t> borders(std::size_t(1 + i % 5));
        for (std::int64_t& border : borders) {
            border = anywhere(random);
        }
        std::sort(borders.begin(), borders.end());
        splits.push_back({"random " + std::to_string(i), borders});
    }

    // The ten best, and two hundred with a strip of scores, which changes nothing of the
    // candidates.
    ScanOptions few;
    ScanOptions many;
    many.top = 200;
    many.profileBucket = 4096;
    const ScanResult bestFew = OneStream(image.bytes, few);
    const ScanResult bestMany = OneStream(image.bytes, many);
    ASSERT_GE(bestMany.candidates.size(), 12u);
    EXPECT_EQ(std::vector(bestMany.candidates.begin(), bestMany.candidates.begin() + 10),
              bestFew.candidates);
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        EXPECT_EQ(ScanImageInShares(image.bytes, split.borders, few), bestFew);
        EXPECT_EQ(ScanImageInShares(image.bytes, split.borders, many), bestMany);
    }
}

// Padding whose blocks are blank throughout is passed over, but a picture that reaches into
// such a block from the one before, or starts at its very end, is found wherever the shares
// are split: blocks are judged on the image's grid, whatever a share's first offset.
TEST(ScanInShares, PicturesAtTheEdgesOfPaddingAreFoundWhateverTheSplit) {
    std::vector<std::uint8_t> bytes(std::size_t{96} << 10, 0x00);
    corpus::Seeded random(0xB1A4);
    const std::int64_t acrossBorder = 5 * kScanBlockOffsets - 200;
    const std::int64_t atBlockEnd = 12 * kScanBlockOffsets - 1;
    // Dithered pictures, which fill their pages, so that only their own pages hold them whole.
    corpus::Plant(bytes, acrossBorder,
                  EncodePageBytes(corpus::DrawPicture(Drawing::Dithered, random)));
    corpus::Plant(bytes, atBlockEnd,
                  EncodePageBytes(corpus::DrawPicture(Drawing::Dithered, random)));
    // A few dark pixels in padding, too few for any page to be other than blank.
    bytes[18 * kScanBlockOffsets + 7] = 0x81;

    ScanOptions options;
    const ScanResult whole = OneStream(bytes, options);
    std::vector<std::int64_t> found;
    for (const ScanCandidate& c : whole.candidates) {
        found.push_back(c.offset);
    }
    EXPECT_NE(std::find(found.begin(), found.end(), acrossBorder), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), atBlockEnd), found.end());
    for (std::int64_t at = acrossBorder - 2 * kPageBytes; at < atBlockEnd + 2 * kPageBytes;
         at += 509) {
        SCOPED_TRACE(at);
        const std::vector<std::int64_t> borders = {at};
        EXPECT_EQ(ScanImageInShares(bytes, borders, options), whole);
    }
}

// The first stage's offer threshold is the scan's, whatever the split: offering pages the
// detector rates lower (or only higher) makes clusters longer (or shorter) and joins some, and
// a share still decides each in the one it starts in, as one share does.
TEST(ScanInShares, AnyOfferThresholdFindsTheSameWhateverTheSplit) {
    const Image image = MakeImage();
    const auto size = std::int64_t(image.bytes.size());
    std::mt19937_64 random(0x0FFE5);
    std::uniform_int_distribution<std::int64_t> anywhere(1, size - 1);
    std::vector<std::vector<std::int64_t>> splits = {
        {image.shortRun + 200}, {image.longRun + 3 * kPageBytes}, {kClusterCut * 9 + 17}};
    for (int i = 0; i < 6; ++i) {
        std::vector<std::int64_t> borders(std::size_t(1 + i % 4));
        for (std::int64_t& border : borders) {
            border = anywhere(random);
        }
        std::sort(borders.begin(), borders.end());
        splits.push_back(borders);
    }
    for (const double logits : {-4.0, -1.5, 1.0}) {
        for (const ScanStages stages : {ScanStages::All, ScanStages::First}) {
            SCOPED_TRACE(std::to_string(logits) + (stages == ScanStages::All ? " all" : " first"));
            ScanOptions options;
            options.top = 60;
            options.offerLogits = logits;
            options.stages = stages;
            const ScanResult whole = ScanImageInShares(image.bytes, {}, options);
            ASSERT_GE(whole.candidates.size(), 10u);
            for (const auto& borders : splits) {
                SCOPED_TRACE(borders.front());
                EXPECT_EQ(ScanImageInShares(image.bytes, borders, options), whole);
            }
        }
    }
}

// The scan of a whole image on any number of threads.
TEST(ScanInShares, AnyNumberOfThreadsFindsWhatOneFinds) {
    std::vector<std::uint8_t> bytes = corpus::MakeCorpusImage(std::size_t{6} << 20, 24, 99).bytes;
    ScanOptions options;
    options.top = 100;
    options.threads = 1;
    const ScanResult one = ScanImage(bytes, options);
    ASSERT_GE(one.candidates.size(), 20u);
    for (const unsigned threads : {2u, 3u, 7u, 16u}) {
        SCOPED_TRACE(threads);
        options.threads = threads;
        EXPECT_EQ(ScanImage(bytes, options), one);
    }
}

// The shares of a scan tell each other the least score of a whole list kept, below which a
// candidate is listed by none and its score need not be read to the end: with few listed, the
// lists fill at once, and what the shares find is still what one stream finds, however many
// shares and however they are taken.
TEST(ScanInShares, FewListedFindsWhatOneStreamFindsInManyShares) {
    const std::vector<std::uint8_t> bytes =
        corpus::MakeCorpusImage(std::size_t{2} << 20, 12, 0x5A4E).bytes;
    const auto size = std::int64_t(bytes.size());
    for (const std::size_t top : {1u, 2u, 5u}) {
        SCOPED_TRACE(top);
        ScanOptions options;
        options.top = top;
        const ScanResult one = OneStream(bytes, options);
        ASSERT_EQ(one.candidates.size(), top);
        for (const int shares : {2, 7, 32}) {
            SCOPED_TRACE(shares);
            std::vector<std::int64_t> borders;
            for (int i = 1; i < shares; ++i) {
                borders.push_back(size / shares * i);
            }
            EXPECT_EQ(ScanImageInShares(bytes, borders, options), one);
        }
    }
}

// A reader's failure ends the scan with it, whichever share's thread it reads for; progress is
// told on the calling thread only.
TEST(ScanInShares, AReadersFailureEndsTheScan) {
    const std::vector<std::uint8_t> bytes(std::size_t{8} << 20, 0x5A);
    const auto caller = std::this_thread::get_id();
    for (const std::int64_t failing : {std::int64_t{1000}, std::int64_t{7} << 20}) {
        SCOPED_TRACE(failing);
        const auto makeReader = [&] {
            return [&](std::int64_t offset, std::int64_t length) {
                if (offset <= failing && failing < offset + length) {
                    throw Error("cannot read at " + std::to_string(failing));
                }
                return std::span(bytes).subspan(std::size_t(offset), std::size_t(length));
            };
        };
        ScanOptions options;
        options.threads = 4;
        options.progress = [&](std::int64_t, std::int64_t) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            return true;
        };
        EXPECT_THROW(ScanImage(std::int64_t(bytes.size()), makeReader, options), Error);
    }
}

}  // namespace
}  // namespace kestrow
