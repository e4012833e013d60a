#include "page_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "corpus_bytes.h"
#include "drawing.h"
#include "errors.h"
#include "image_file.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_model.h"
#include "page_verifier.h"
#include "picture_operations.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using corpus::Background;
using testing::TempDir;
using testing::WriteFile;

// A picture as a user draws one: a frame, a circle, a diagonal and a filled box. Frames of an
// animation have no frame around them: framed pages that follow each other look alike
// whichever band the page starts at.
CellGrid Drawn(int shift = 0, bool framed = true) {
    CellGrid cells;
    Paint(cells, FilledRectanglePixels({0, 0}, {kColumns - 1, kRows - 1}), CellColor::White);
    if (framed) {
        Paint(cells, RectanglePixels({0, 0}, {kColumns - 1, kRows - 1}), CellColor::Black);
    }
    Paint(cells, EllipsePixels({10 + shift, 6}, {40 + shift, 36}), CellColor::Black);
    Paint(cells, LinePixels({50, 40}, {78, 5}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({60 - shift, 30}, {70 - shift, 42}), CellColor::Black);
    return cells;
}

// A sparse drawing: two thin lines and a dot of a sketch, most of the page blank.
CellGrid Sketch() {
    CellGrid cells;
    Paint(cells, LinePixels({8, 10}, {70, 14}), CellColor::Black);
    Paint(cells, LinePixels({20, 38}, {60, 30}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({40, 22}, {41, 23}), CellColor::Black);
    return cells;
}

using testing::Filled;

std::vector<std::int64_t> Offsets(const std::vector<ScanCandidate>& candidates) {
    std::vector<std::int64_t> offsets;
    for (const ScanCandidate& c : candidates) {
        offsets.push_back(c.offset);
    }
    return offsets;
}

TEST(PageScanner, FindsPicturesAtTheirOffsetsAndNothingWhereThereIsNone) {
    CellGrid negative = Drawn();
    Invert(negative);
    const PageBytes picture = EncodePageBytes(Drawn());
    struct Planted {
        std::int64_t offset;
        PageBytes page;
    };
    struct Case {
        const char* name;
        Background background;
        std::vector<Planted> pictures;
        // How far a candidate may lie from its picture: a frame whose left columns are blank
        // looks the same shifted by them into the frame before it.
        std::int64_t reach = 0;
    };
    const Case cases[] = {
        {"in random bytes", Background::Random, {{12345, picture}}},
        {"in code", Background::Code, {{20001, picture}}},
        // In padding of its own background a drawing with blank margins is the same page
        // shifted by up to its margin; the middle of such offsets is taken.
        {"in blank padding",
         Background::ZeroPadding,
         {{777, EncodePageBytes(Drawn(0, false))}},
         10},
        // A frame fixes where the drawing lies: only one page holds the whole of it.
        {"framed in blank padding", Background::ZeroPadding, {{777, picture}}},
        {"in 0xFF padding", Background::OnePadding, {{30003, picture}}},
        {"a negative in code", Background::Code, {{4099, EncodePageBytes(negative)}}},
        {"two pictures one page apart",
         Background::Random,
         {{9001, EncodePageBytes(Drawn(0, false))},
          {9001 + kPageBytes, EncodePageBytes(Drawn(4, false))}}},
        {"blank padding alone", Background::ZeroPadding, {}},
        {"0xFF padding alone", Background::OnePadding, {}},
        {"random bytes alone", Background::Random, {}},
        {"code alone", Background::Code, {}},
        {"strings alone", Background::Strings, {}},
        {"counters alone", Background::Counters, {}},
        {"tables alone", Background::Tables, {}},
        {"a picture in tables", Background::Tables, {{15001, picture}}},
        {"a font alone", Background::Font, {}},
        {"a sketch in code", Background::Code, {{6007, EncodePageBytes(Sketch())}}},
        {"a sketch in random bytes", Background::Random, {{6007, EncodePageBytes(Sketch())}}},
        // Smooth numbers beside a sketch's blank edge can pass for more of it.
        {"a sketch in tables", Background::Tables, {{6007, EncodePageBytes(Sketch())}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Filled(std::size_t{48} << 10, c.background);
        std::vector<std::int64_t> planted;
        for (const Planted& p : c.pictures) {
            corpus::Plant(bytes, p.offset, p.page);
            planted.push_back(p.offset);
        }
        auto found = Offsets(ScanImage(bytes));
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found.size(), planted.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_LE(std::abs(found[i] - planted[i]), c.reach) << found[i];
        }
    }
}

// A first stage told to offer pages from a lower evidence offers each at the score of its
// own page, the pages below a half too: the detector's pass may stop summing a page early
// only below the offer's threshold, not below a half (a page it stops at lacks the weights
// of its ends, kinds and spread, which may add several logits: the deep thresholds show it).
TEST(PageScanner, PagesOfferedBelowAHalfScoreAsTheirOwn) {
    const auto bytes = corpus::MakeCorpusImage(std::size_t{1} << 20, 4, 0x0FFE4).bytes;
    for (const double logits : {-1.0, -3.0, -8.0, -16.0}) {
        SCOPED_TRACE(logits);
        ScanOptions options;
        options.top = 1 << 14;
        options.stages = ScanStages::First;
        options.offerLogits = logits;
        const std::vector<ScanCandidate> offered = ScanImage(bytes, options).candidates;
        const double least = 1 / (1 + std::exp(-logits));
        std::size_t belowHalf = 0;
        for (const ScanCandidate& c : offered) {
            SCOPED_TRACE(c.offset);
            EXPECT_NEAR(c.score, ScorePageAt(bytes, c.offset), 1e-12);
            EXPECT_GE(c.score, least - 1e-9);
            belowHalf += c.score < 0.5;
        }
        EXPECT_GT(belowHalf, 0u);
    }
}

// A threshold beyond what an evidence holds stands for the most or the least, not for what
// its logits wrap to in 32 bits: a billion logits offers nothing, minus a billion every page
// that is not blank, and a threshold that is not a number stops the scan before it offers.
TEST(PageScanner, ThresholdsBeyondAnEvidenceStandForItsEnds) {
    const auto bytes = corpus::MakeCorpusImage(std::size_t{256} << 10, 2, 0x0FFE5).bytes;
    ScanOptions options;
    options.top = 1 << 20;
    options.stages = ScanStages::First;
    const auto offered = [&](double logits) {
        options.offerLogits = logits;
        return ScanImage(bytes, options).candidates;
    };
    EXPECT_TRUE(offered(1e9).empty());
    EXPECT_TRUE(offered(std::numeric_limits<double>::infinity()).empty());
    EXPECT_EQ(offered(-1e9), offered(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(offered(-1e9).empty());
    EXPECT_THROW(offered(std::nan("")), std::invalid_argument);
    EXPECT_EQ(OfferEvidence(kOfferLogits), std::int32_t(kOfferLogits * kWeightScale));
    EXPECT_EQ(OfferEvidence(1e9), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(OfferEvidence(-1e9), std::numeric_limits<std::int32_t>::min());
}

// A page scores by its bytes and the band on each side of them, wherever they lie.
TEST(PageScanner, ThePageScoresTheSameWhereverItLies) {
    auto around = Filled(kPageBytes + 2 * kBytesPerBand, Background::Random, 11);
    corpus::Plant(around, kBytesPerBand, EncodePageBytes(Drawn()));
    std::optional<double> first;
    for (const std::int64_t offset :
         {std::int64_t{1000}, std::int64_t{1001}, std::int64_t{40000}}) {
        SCOPED_TRACE(offset);
        auto bytes = Filled(std::size_t{48} << 10, Background::Random);
        std::copy(around.begin(), around.end(), bytes.begin() + (offset - kBytesPerBand));
        const double score = ScorePageAt(bytes, offset);
        EXPECT_GT(score, 0.5);
        EXPECT_LE(score, 1.0);
        EXPECT_EQ(score, first.value_or(score));
        first = score;
        // A candidate's score is the verifier's, which reads the page and the bands around it.
        const auto found = ScanImage(bytes);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], (ScanCandidate{offset, VerifiedScore(bytes, offset)}));
        EXPECT_EQ(found[0].score, ScanImage(around).at(0).score);
    }
}

// The strip of scores, a bucket an offset, scores every page as ScorePageAt does: in padding,
// whose blank pages the scan scores without the models, at the edges of code in it and of a
// picture in it, and across the borders of the scan's blocks.
TEST(PageScanner, TheStripScoresEveryPageAsItsScore) {
    auto bytes = Filled(std::size_t{40} << 10, Background::ZeroPadding);
    const auto code = Filled(6000, Background::Code, 5);
    std::copy(code.begin(), code.end(), bytes.begin() + 3 * kScanBlockOffsets - 2500);
    corpus::Plant(bytes, 7 * kScanBlockOffsets + 1000, EncodePageBytes(Drawn()));
    bytes[9 * kScanBlockOffsets - 3] = 0xFF;  // a few pixels alone: blank pages
    PageScanner scanner(kDefaultScanTop, 1);
    scanner.feed(bytes);
    const std::vector<float>& strip = scanner.profile();
    ASSERT_EQ(strip.size(), bytes.size() - kPageBytes + 1);  // every page in the image
    int scored = 0;
    for (std::size_t offset = 0; offset < strip.size(); ++offset) {
        const auto score = float(ScorePageAt(bytes, std::int64_t(offset)));
        scored += score > 0;
        ASSERT_EQ(strip[offset], score) << offset;
    }
    EXPECT_GT(scored, 1000);
}

TEST(PageScanner, BytesFedInAnyPiecesScoreAsTheWholeImage) {
    auto bytes = Filled(std::size_t{200} << 10, Background::Code);
    // Across a border of the scanner's own blocks of 4 Ki offsets.
    corpus::Plant(bytes, (16 << 10) - 200, EncodePageBytes(Drawn()));
    corpus::Plant(bytes, (100 << 10) + 3, EncodePageBytes(Drawn(2)));
    const auto whole = ScanImage(bytes);
    ASSERT_EQ(whole.size(), 2u);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{503}, std::size_t{4099}}) {
        SCOPED_TRACE(piece);
        PageScanner scanner(kDefaultScanTop, 4096);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            scanner.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        }
        EXPECT_EQ(scanner.fed(), std::int64_t(bytes.size()));
        EXPECT_EQ(scanner.candidates(), whole);
        // The strip of scores: every bucket of the offsets scored by the first stage. A
        // candidate is placed where its picture starts, which need not be the best page of its
        // bucket.
        const auto& profile = scanner.profile();
        EXPECT_EQ(profile.size(), (bytes.size() - kPageBytes) / 4096 + 1);
        for (const ScanCandidate& c : whole) {
            EXPECT_GE(profile[std::size_t(c.offset / 4096)], float(ScorePageAt(bytes, c.offset)));
        }
    }
}

TEST(PageScanner, ImageOnDiskScansAsInMemoryAcrossEveryBorder) {
    TempDir dir;
    // Large enough to be scanned in shares by several threads, read in slices of 256 KiB: the
    // pictures straddle the middle, a quarter and a slice's border.
    const std::size_t size = std::size_t{6} << 20;
    auto bytes = Filled(size, Background::Random);
    const std::vector<std::int64_t> planted = {
        std::int64_t{1 << 20} - 100, std::int64_t(size / 4) - 251, std::int64_t(size / 2) - 3};
    // Three drawings: the same drawing three times is one candidate.
    for (std::size_t i = 0; i < planted.size(); ++i) {
        corpus::Plant(bytes, planted[i], EncodePageBytes(Drawn(10 * int(i), false)));
    }
    WriteFile(dir.file("image.fls"), bytes);
    const ImageFile image(dir.file("image.fls"));
    const auto fromDisk = ScanImageFile(image);
    EXPECT_EQ(fromDisk, ScanImage(bytes));
    auto found = Offsets(fromDisk);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, planted);
}

// Each frame of a run of animation frames in data is its own candidate at its offset, though
// a page straddling two frames can outscore both.
TEST(PageScanner, FindsEachFrameOfARunAtItsOffset) {
    auto bytes = Filled(64 << 10, Background::Random);
    const std::int64_t first = (16 << 10) + 37;
    constexpr int kFrames = 4;
    for (int i = 0; i < kFrames; ++i) {
        corpus::Plant(bytes, first + i * kPageBytes, EncodePageBytes(Drawn(2 * i, false)));
    }
    const auto found = ScanImage(bytes, kDefaultScanTop);
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const std::int64_t offset = first + i * kPageBytes;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const ScanCandidate& f) { return f.offset == offset; }));
    }
}

// In padding of its own background, a drawing looks much the same in a page that cuts off
// some of it; the candidate is a page that holds the whole of it, and of a run of frames the
// candidates together hold the whole run.
TEST(PageScanner, ADrawingInItsOwnPaddingIsFoundWhole) {
    struct Case {
        corpus::Drawing drawing;
        bool inverted;
        int frames;
    };
    const Case cases[] = {
        {corpus::Drawing::Strokes, false, 1}, {corpus::Drawing::Shapes, false, 1},
        {corpus::Drawing::Text, false, 1},    {corpus::Drawing::Strokes, true, 1},
        {corpus::Drawing::Shapes, true, 1},   {corpus::Drawing::Shapes, false, 4},
        {corpus::Drawing::Strokes, true, 3},
    };
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "seed " << seed << ", drawing " << int(c.drawing)
                         << (c.inverted ? ", inverted" : "") << ", " << c.frames << " frames");
            corpus::Seeded random(0x7E57'3000 + seed);
            auto bytes = Filled(std::size_t{32} << 10,
                                c.inverted ? Background::OnePadding : Background::ZeroPadding);
            const std::uint8_t ground = c.inverted ? 0xFF : 0x00;
            const std::int64_t first = 9001 + std::int64_t(seed) * 37;
            auto frames = corpus::DrawFrames(c.drawing, c.frames, random);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                if (c.inverted) {
                    Invert(frames[i]);
                }
                corpus::Plant(bytes, first + std::int64_t(i) * kPageBytes,
                              EncodePageBytes(frames[i]));
            }
            const auto found = ScanImage(bytes);
            ASSERT_EQ(found.size(), std::size_t(c.frames));
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                if (bytes[at] == ground) {
                    continue;
                }
                const auto offset = std::int64_t(at);
                EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                        [&](const ScanCandidate& f) {
                                            return f.offset <= offset &&
                                                   offset < f.offset + kPageBytes;
                                        }))
                    << "the ink at " << at << " lies in no candidate's page";
            }
        }
    }
}

TEST(PageScanner, KeepsTheBestFirstAndAtMostTop) {
    auto bytes = Filled(std::size_t{64} << 10, Background::Random);
    for (int i = 0; i < 5; ++i) {
        corpus::Plant(bytes, 1000 + i * 10000, EncodePageBytes(Drawn(i)));
    }
    const auto all = ScanImage(bytes, 10);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const auto& a, const auto& b) { return a.score > b.score; }));
    const auto two = ScanImage(bytes, 2);
    EXPECT_EQ(two, std::vector<ScanCandidate>(all.begin(), all.begin() + 2));
    // An image shorter than a page has no offset to score.
    EXPECT_TRUE(ScanImage(std::span(bytes).first(kPageBytes - 1)).empty());
}

TEST(PageScanner, ProgressIsToldAndCanCancel) {
    const auto bytes = Filled(std::size_t{8} << 20, Background::Code);
    std::vector<std::int64_t> told;
    ScanImage(bytes, kDefaultScanTop, [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, std::int64_t(bytes.size()));
        told.push_back(done);
        return true;
    });
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), std::int64_t(bytes.size()));
    EXPECT_THROW(
        ScanImage(bytes, kDefaultScanTop, [](std::int64_t, std::int64_t) { return false; }),
        CancelledError);
}

}  // namespace
}  // namespace kestrow
