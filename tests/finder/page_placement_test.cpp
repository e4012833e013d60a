#include "page_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "corpus_bytes.h"
#include "drawing.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_scanner.h"
#include "page_verifier.h"
#include "picture_operations.h"

namespace kestrow {
namespace {

using corpus::Background;
using testing::Filled;

// A small drawing with blank margins all round: a circle and a box in the middle bands,
// columns 20 to 63.
CellGrid Small() {
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({20, 10}, {44, 34}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({50, 14}, {63, 30}), CellColor::Black);
    return cells;
}

// Two lines of text in a double frame that leaves two blank columns and rows on each side.
PageBytes FramedPage() {
    CellGrid cells;
    Clear(cells);
    Paint(cells, RectanglePixels({2, 2}, {81, 45}), CellColor::Black);
    Paint(cells, RectanglePixels({5, 5}, {78, 42}), CellColor::Black);
    Paint(cells, LinePixels({12, 20}, {40, 20}), CellColor::Black);
    Paint(cells, LinePixels({12, 28}, {60, 28}), CellColor::Black);
    return EncodePageBytes(cells);
}

PageBytes SmallPage(bool inverted) {
    CellGrid cells = Small();
    if (inverted) {
        Invert(cells);
    }
    return EncodePageBytes(cells);
}

// Bytes of code or a table, never 0x00 nor 0xFF, so that the picture's blank margins stand out
// from the bytes beside it.
std::vector<std::uint8_t> NeverBlank(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = std::uint8_t(0x01 + (state >> 24) % 0xFE);
    }
    return bytes;
}

std::vector<std::uint8_t> Padding(std::size_t size, std::uint8_t blank) {
    return std::vector<std::uint8_t>(size, blank);
}

constexpr std::int64_t kAt = 1501;
const auto kAnyFree = [](std::int64_t) { return true; };

TEST(FinePlacement, APictureWithMarginsInOtherBytesIsPlacedAtItsOwnOffset) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool inverted;
    };
    const Case cases[] = {
        {"in code", NeverBlank(4096), false},
        {"inverted, in code", NeverBlank(4096), true},
        {"in the corpus's code", Filled(4096, Background::Code), false},
        {"in the corpus's strings", Filled(4096, Background::Strings), false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = c.bytes;
        corpus::Plant(bytes, kAt, SmallPage(c.inverted));
        for (std::int64_t s = -kFineReach; s <= kFineReach; ++s) {
            SCOPED_TRACE(::testing::Message() << c.name << ", found " << s << " bytes off");
            EXPECT_EQ(FinelyPlaced(bytes, kAt + s, kAnyFree), kAt);
        }
    }
}

TEST(FinePlacement, WhereThePagesTieTheFirstStagesChoiceStands) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool inverted;
    };
    // Blank margins against blank bytes: every page within reach shows the drawing whole and
    // the same, and nothing tells where it starts.
    const Case cases[] = {
        {"in zero padding", Padding(4096, 0x00), false},
        {"inverted, in 0xFF padding", Padding(4096, 0xFF), true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = c.bytes;
        corpus::Plant(bytes, kAt, SmallPage(c.inverted));
        for (std::int64_t s = -kFineReach; s <= kFineReach; ++s) {
            SCOPED_TRACE(::testing::Message() << c.name << ", found " << s << " bytes off");
            EXPECT_EQ(FinelyPlaced(bytes, kAt + s, kAnyFree), kAt + s);
        }
    }
    // Code whose byte after the picture happens to be blank: the page a byte later is as blank
    // at its edges as the picture's own, and the nearer of the two is kept.
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, SmallPage(false));
    bytes[std::size_t(kAt + kPageBytes)] = 0x00;
    EXPECT_EQ(FinelyPlaced(bytes, kAt + 1, kAnyFree), kAt + 1);
    EXPECT_EQ(FinelyPlaced(bytes, kAt + 5, kAnyFree), kAt + 1);
    EXPECT_EQ(FinelyPlaced(bytes, kAt - 3, kAnyFree), kAt);
}

TEST(FinePlacement, ThePicturesOwnInkAtItsTopOrBottomIsNotTakenForForeignBytes) {
    // A caption along the top band alone, reaching the page's first column, and a blank byte
    // after the picture: the first column's ink would look foreign, and the page a byte later
    // blank at its edges, but the caption's other columns show that the picture's own ink lies
    // there.
    CellGrid cells = Small();
    Paint(cells, FilledRectanglePixels({0, 2}, {30, 4}), CellColor::Black);
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, EncodePageBytes(cells));
    bytes[std::size_t(kAt + kPageBytes)] = 0x00;
    EXPECT_EQ(FinelyPlaced(bytes, kAt, kAnyFree), kAt);
}

TEST(FinePlacement, MovesOnlyWhereFreeSays) {
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, SmallPage(false));
    EXPECT_EQ(FinelyPlaced(bytes, kAt + 3, [](std::int64_t) { return false; }), kAt + 3);
    EXPECT_EQ(FinelyPlaced(bytes, kAt + 3, [](std::int64_t at) { return at != kAt; }), kAt + 1);
}

TEST(FinePlacement, TheVerifierListsTheCandidateWhereItsPictureStarts) {
    // A verifier that finds every page as likely: no band move, and the fine placement alone.
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, SmallPage(false));
    const ScanCandidate moved = VerifiedCandidate(bytes, kAt + 5, kAnyFree, 2.0f, {});
    EXPECT_EQ(moved.offset, kAt);
    EXPECT_DOUBLE_EQ(moved.score, 1 / (1 + std::exp(-2.0)));
    // In padding of the drawing's own background the first stage's page stays.
    std::vector<std::uint8_t> padded = Padding(4096, 0x00);
    corpus::Plant(padded, kAt, SmallPage(false));
    EXPECT_EQ(VerifiedCandidate(padded, kAt + 5, kAnyFree, 2.0f, {}).offset, kAt + 5);
}

TEST(FinePlacement, AScanFindsAFramedDrawingInCodeAtItsOffset) {
    // The first stage alone places this one six bytes late wherever it lies: its page then
    // shows the frame's blank margin beside six bytes of code at the end of its last band.
    for (const std::int64_t at : {9001, 17'335, 30'002, 41'117}) {
        SCOPED_TRACE(::testing::Message() << "at " << at);
        std::vector<std::uint8_t> bytes = NeverBlank(std::size_t{64} << 10);
        corpus::Plant(bytes, at, FramedPage());
        const auto found = ScanImage(bytes);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().offset, at);
    }
}

// A picture whose ink reaches every edge, as a photograph's does: blobs of a smooth field
// thresholded (shaded), or the same field dithered with a 4 x 4 Bayer matrix, whose rows run
// on from column to column and from band to band.
PageBytes FilledPage(bool dithered) {
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    PageBytes page{};
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const double field =
                std::sin(x / 6.0) + std::cos(y / 5.0) + std::sin((x + y) / 9.0);  // -3 to 3
            const double level = dithered ? (kBayer[y % 4][x % 4] + 0.5) / 16 * 6 - 3 : 0;
            if (field > level) {
                page[std::size_t(y / kRowsPerBand * kBytesPerBand + x)] |=
                    std::uint8_t(1u << (y % kRowsPerBand));
            }
        }
    }
    return page;
}

TEST(SmoothPlacement, APictureWhoseInkReachesItsEdgesIsPlacedAtItsOwnOffset) {
    // The edge columns hold ink, so that FinelyPlaced cannot tell; a page a few bytes off wraps
    // every band's rows and takes in bytes of code at one end.
    // Of the shaded blobs, the page a byte late differs from the picture's by a column of each
    // band that the blobs run on into, within kSmoothMargin: it stays, as where nothing tells.
    struct Case {
        bool dithered;
        std::int64_t leastOff;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        std::vector<std::uint8_t> bytes = NeverBlank(4096);
        corpus::Plant(bytes, kAt, FilledPage(c.dithered));
        for (std::int64_t s = -kSmoothReach; s <= kSmoothReach; ++s) {
            if (s != 0 && std::abs(s) < c.leastOff) {
                continue;
            }
            SCOPED_TRACE(::testing::Message()
                         << (c.dithered ? "dithered" : "shaded") << ", " << s << " bytes off");
            EXPECT_EQ(FinelyPlaced(bytes, kAt + s, kAnyFree), kAt + s);
            EXPECT_EQ(SmoothlyPlaced(bytes, kAt + s, kAnyFree, PageCodedBits), kAt);
        }
        if (!c.dithered) {
            EXPECT_EQ(SmoothlyPlaced(bytes, kAt + 1, kAnyFree, PageCodedBits), kAt + 1);
        }
    }
}

TEST(SmoothPlacement, LeavesAPageWithABlankEdgeColumnAndMovesOnlyWhereFreeSays) {
    // Blank margins are the edge columns' to tell, or tie: the page stays.
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, SmallPage(false));
    EXPECT_EQ(SmoothlyPlaced(bytes, kAt + 3, kAnyFree, PageCodedBits), kAt + 3);
    std::vector<std::uint8_t> filled = NeverBlank(4096);
    corpus::Plant(filled, kAt, FilledPage(true));
    EXPECT_EQ(SmoothlyPlaced(
                  filled, kAt + 3, [](std::int64_t) { return false; }, PageCodedBits),
              kAt + 3);
    const std::int64_t elsewhere = SmoothlyPlaced(
        filled, kAt + 3, [](std::int64_t at) { return at != kAt; }, PageCodedBits);
    EXPECT_NE(elsewhere, kAt);
    // A page that lies so near the image's ends that a shifted page would reach outside it.
    std::vector<std::uint8_t> tight = NeverBlank(std::size_t(kPageBytes) + 2);
    corpus::Plant(tight, 1, FilledPage(true));
    for (const std::int64_t at : {0, 1, 2}) {
        const std::int64_t placed = SmoothlyPlaced(tight, at, kAnyFree, PageCodedBits);
        EXPECT_GE(placed, 0);
        EXPECT_LE(placed, 2);
    }
}

TEST(SmoothPlacement, TheVerifierListsAFilledPictureWhereItStarts) {
    // A verifier that finds every page as likely: no band move, and the placement alone.
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, FilledPage(true));
    for (const std::int64_t s : {-6, -1, 2, 7}) {
        SCOPED_TRACE(::testing::Message() << s << " bytes off");
        EXPECT_EQ(VerifiedCandidate(bytes, kAt + s, kAnyFree, 2.0f, {}).offset, kAt);
    }
}

TEST(CentredPlacement, OfPagesThatShowTheSameDrawingTheOneThatCentresItIsTaken) {
    // Small's drawing spans columns 20 to 63: margins of 20 on each side. With blank bytes
    // beside it, the pages a few bytes off show the same drawing, a few columns off centre.
    struct Case {
        const char* name;
        bool inverted;
        std::int64_t blankBefore;
        std::int64_t blankAfter;
    };
    const Case cases[] = {
        {"zero bytes on both sides", false, 5, 5},
        {"zero bytes after it alone", false, 0, 6},
        {"zero bytes before it alone", false, 4, 0},
        {"0xFF bytes of an inverted drawing", true, 5, 5},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = NeverBlank(4096);
        const std::uint8_t blank = c.inverted ? 0xFF : 0x00;
        std::fill_n(bytes.begin() + kAt - c.blankBefore, c.blankBefore, blank);
        std::fill_n(bytes.begin() + kAt + kPageBytes, c.blankAfter, blank);
        corpus::Plant(bytes, kAt, SmallPage(c.inverted));
        for (std::int64_t s = -c.blankBefore; s <= c.blankAfter; ++s) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << s << " bytes off");
            EXPECT_EQ(FinelyPlaced(bytes, kAt + s, kAnyFree), kAt + s);
            EXPECT_EQ(CentredPlaced(bytes, kAt + s, kAnyFree), kAt);
            EXPECT_EQ(CentredPlaced(bytes, kAt + s, [](std::int64_t) { return false; }), kAt + s);
        }
    }
}

TEST(CentredPlacement, APageThatNoTieCentresStays) {
    // A drawing off centre by an odd number of columns: no page of the tie centres it, as a
    // move by s bytes changes the difference of the margins by 2 s.
    CellGrid cells;
    Clear(cells);
    Paint(cells, FilledRectanglePixels({11, 10}, {59, 34}), CellColor::Black);  // margins 11, 24
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    std::fill_n(bytes.begin() + kAt - 8, 8, std::uint8_t{0});
    std::fill_n(bytes.begin() + kAt + kPageBytes, 8, std::uint8_t{0});
    corpus::Plant(bytes, kAt, EncodePageBytes(cells));
    for (const std::int64_t s : {-8, 0, 3, 8}) {
        EXPECT_EQ(CentredPlaced(bytes, kAt + s, kAnyFree), kAt + s);
    }
    // Where no blank bytes lie beside it, nothing ties with the picture's own page.
    std::vector<std::uint8_t> alone = NeverBlank(4096);
    corpus::Plant(alone, kAt, SmallPage(false));
    EXPECT_EQ(CentredPlaced(alone, kAt, kAnyFree), kAt);
    // A filled page has no blank margins.
    std::vector<std::uint8_t> filled = NeverBlank(4096);
    corpus::Plant(filled, kAt, FilledPage(true));
    EXPECT_EQ(CentredPlaced(filled, kAt, kAnyFree), kAt);
}

TEST(ProbePlacement, AProbeNearlyAcceptedReadsThePagesBesideItForThePicturesOwn) {
    // A verifier that accepts only the picture's own page: of the pages within 24 bytes of it,
    // the one whose pixels its coder finds shortest. The probe's page, a few bytes off, holds
    // a logit below the least, where the edge columns hold ink and do not place it.
    std::vector<std::uint8_t> bytes = NeverBlank(4096);
    corpus::Plant(bytes, kAt, FilledPage(true));
    const auto bitsAt = [&](std::int64_t at) {
        return PageFeatures(bytes, at)[std::size_t(VerifierFeature::ContextBits)];
    };
    float shortestOff = std::numeric_limits<float>::max();
    for (std::int64_t s = 1; s <= 24; ++s) {
        shortestOff = std::min({shortestOff, bitsAt(kAt - s), bitsAt(kAt + s)});
    }
    ASSERT_LT(bitsAt(kAt), shortestOff);
    const VerifierStump stumps[] = {
        {std::int16_t(VerifierFeature::ContextBits), (bitsAt(kAt) + shortestOff) / 2, 2.0f, 0.0f}};
    constexpr double kLeast = 3;  // the picture's page 4 logits, every other 2
    struct Case {
        std::int64_t off;
        bool found;
    };
    for (const Case& c : {Case{0, true}, Case{3, true}, Case{-8, true}, Case{12, false}}) {
        SCOPED_TRACE(::testing::Message() << "probe " << c.off << " bytes off");
        // Kept from the picture's own page by free, a probe off it is never found: free says
        // where it may move, not where it starts.
        if (c.off != 0) {
            EXPECT_FALSE(AcceptedCandidate(
                             bytes, kAt + c.off, [](std::int64_t at) { return at != kAt; }, kLeast,
                             2.0f, stumps)
                             .has_value());
        }
        const auto accepted = AcceptedCandidate(bytes, kAt + c.off, kAnyFree, kLeast, 2.0f, stumps);
        ASSERT_EQ(accepted.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(accepted->offset, kAt);
        }
    }
}

// At the image's ends the placements and the verifier reach beyond it, 8, 24 and 42 bytes each
// way: of images a page long and a little more, with a picture at either end in blank bytes or
// in code, every offset is placed on a page within the image, and where free says (here, none
// at an offset that is a multiple of 3 but the candidate's own).
TEST(Placement, AtTheImagesEndsEveryPageIsPlacedWithinIt) {
    const VerifierModel& model = TheLearnedVerifier();
    int placed = 0, taken = 0;
    for (const std::size_t size : {std::size_t(kPageBytes), std::size_t(kPageBytes) + 9,
                                   std::size_t(kPageBytes) + 50, std::size_t(2 * kPageBytes)}) {
        for (const bool code : {false, true}) {
            for (const bool atEnd : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << size << " bytes, " << (code ? "code" : "blank") << ", picture at "
                             << (atEnd ? "the end" : "the start"));
                std::vector<std::uint8_t> bytes = code ? NeverBlank(size) : Padding(size, 0x00);
                corpus::Plant(bytes, atEnd ? size - std::size_t(kPageBytes) : 0, SmallPage(false));
                const auto last = std::int64_t(size) - kPageBytes;
                for (std::int64_t at = 0; at <= last; ++at) {
                    SCOPED_TRACE(at);
                    const auto free = [at](std::int64_t o) { return o == at || o % 3 != 0; };
                    // The other offers, which the verifier takes as they are where it prefers
                    // them: those free alone.
                    std::vector<std::int64_t> others;
                    for (const std::int64_t o : {at - 17, at + 40}) {
                        if (free(o)) {
                            others.push_back(o);
                        }
                    }
                    for (const std::int64_t p :
                         {FinelyPlaced(bytes, at, free),
                          SmoothlyPlaced(bytes, at, free, PageCodedBits),
                          CentredPlaced(bytes, at, free),
                          VerifiedCandidate(bytes, at, others, free, model).offset}) {
                        EXPECT_GE(p, 0);
                        EXPECT_LE(p, last);
                        EXPECT_TRUE(free(p)) << p;
                    }
                    // As a probe, from leasts that take it at once, that read the pages beside
                    // it and that take it seldom.
                    for (const double least : {-20.0, -4.0, 0.0, 3.0}) {
                        if (const auto accepted = AcceptedCandidate(bytes, at, free, least,
                                                                    model.bias, model.stumps)) {
                            EXPECT_GE(accepted->offset, 0);
                            EXPECT_LE(accepted->offset, last);
                            EXPECT_TRUE(free(accepted->offset)) << accepted->offset;
                            taken += 1;
                        }
                    }
                    placed += 1;
                }
            }
        }
    }
    EXPECT_GT(placed, 400);
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace kestrow
