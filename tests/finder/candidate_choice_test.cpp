#include "candidate_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "corpus_bytes.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_model.h"
#include "page_scanner.h"

namespace kestrow {
namespace {

using corpus::Background;
using testing::Filled;

// An offer of the first stage whose page and the bands around it hold ink of no background.
Offered OfferAt(std::int64_t offset, std::int32_t evidence) {
    return {offset,
            0.9,
            evidence,
            0,
            1000,
            300,
            300,
            {offset, offset},
            {offset + kPageBytes - 1, offset + kPageBytes - 1}};
}

// 48 KiB of the corpus's font with one drawing of the corpus planted at picture.
std::vector<std::uint8_t> FontWithDrawing(corpus::Drawing drawing, std::int64_t picture) {
    auto bytes = Filled(std::size_t{48} << 10, Background::Font);
    corpus::Seeded random(1);
    corpus::Plant(bytes, picture, EncodePageBytes(corpus::DrawFrames(drawing, 1, random)[0]));
    return bytes;
}

// A glyph table looks like pictures from end to end, and the first stage offers every offset
// of it. Where it rates a glyph a little off a picture planted in the table better than the
// picture (here 100 bytes before it), the glyph's page, taken first, keeps the picture's
// offsets from being taken; and the glyphs along the table, whether taken best first or, in a
// table short enough to pass for a run of frames, in a phase, leave out the picture, between
// them. The verifier refuses the glyphs' pages, and the offers around them are read too: the
// picture is listed.
TEST(CandidateChooser, APictureInsideAGlyphTableIsListed) {
    struct Case {
        const char* name;
        std::int64_t tableBefore;  // how far the offers reach on each side of the picture
        std::int64_t glyphBefore;  // where the best-rated glyph lies before the picture
    };
    const Case cases[] = {
        {"a table that passes for a run of frames", 3000, 100},
        {"a table longer than a run", 12000, 100},
        {"a glyph a band and a half off", 12000, 130},
        {"a glyph overlapping the picture's end", 3000, -60},
    };
    const std::int64_t picture = 24001;
    // What is tested is how the chooser reads a table, not how the learned verifier rates a
    // drawing of the corpus in the corpus's font: the drawings whose page it rates below
    // kProbeLeast there are not candidates however they are read, and are left out.
    int tested = 0;
    for (const corpus::Drawing drawing : {corpus::Drawing::Strokes, corpus::Drawing::Dithered}) {
        const auto bytes = FontWithDrawing(drawing, picture);
        const VerifierModel& verifier = TheLearnedVerifier();
        if (VerifierEvidenceAt(bytes, picture, verifier.bias, verifier.stumps) < kProbeLeast) {
            continue;
        }
        ++tested;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", drawing " << int(drawing));
            CandidateChooser chooser(kDefaultScanTop);
            chooser.remember(bytes);
            const std::int64_t glyph = picture - c.glyphBefore;
            for (std::int64_t at = picture - c.tableBefore; at <= picture + c.tableBefore; ++at) {
                const std::int32_t evidence = at == glyph                   ? 3 * kWeightScale
                                              : std::abs(at - picture) <= 2 ? 2 * kWeightScale
                                                                            : kWeightScale;
                chooser.offer(OfferAt(at, evidence));
            }
            const auto listed = chooser.bestListedOnce();
            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const ScanCandidate& f) {
                return std::abs(f.offset - picture) <= 8 && f.score >= 0.5;
            }));
        }
    }
    EXPECT_GE(tested, 1);
}

// Around a glyph that the verifier refuses, the first stage may rate every other glyph's page
// above a picture's beside it: then the picture's offers are none of the probes that it rates
// best, but its page is unlike the glyphs around it, and the probes of the windows most unlike
// their surroundings find it.
TEST(CandidateChooser, APictureThatAGlyphTableOutratesIsListed) {
    struct Case {
        const char* name;
        std::int64_t tableBefore;  // how far the offers reach on each side of the picture
    };
    const Case cases[] = {
        {"a table that passes for a run of frames", 3000},
        {"a table longer than a run", 12000},
    };
    const std::int64_t picture = 24001;
    const std::int64_t glyph = picture - 300;  // the glyph rated best, within reach of it
    int tested = 0;
    for (const corpus::Drawing drawing : {corpus::Drawing::Strokes, corpus::Drawing::Dithered}) {
        const auto bytes = FontWithDrawing(drawing, picture);
        const VerifierModel& verifier = TheLearnedVerifier();
        if (VerifierEvidenceAt(bytes, picture, verifier.bias, verifier.stumps) < kProbeLeast ||
            VerifierEvidenceAt(bytes, glyph, verifier.bias, verifier.stumps) >= 0) {
            continue;
        }
        ++tested;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", drawing " << int(drawing));
            CandidateChooser chooser(kDefaultScanTop);
            chooser.remember(bytes);
            for (std::int64_t at = picture - c.tableBefore; at <= picture + c.tableBefore; ++at) {
                // Every window of probes that holds the picture's page rates it best, and below
                // every other window; the glyphs' pages vary a little, so that many of them
                // stand out from their neighbours more than the picture's.
                const std::int32_t evidence = at == glyph     ? 3 * kWeightScale
                                              : at == picture ? kWeightScale / 2 + 1
                                              : std::abs(at - picture) <= 16
                                                  ? kWeightScale / 2
                                                  : kWeightScale + std::int32_t(at * 37 % 61);
                chooser.offer(OfferAt(at, evidence));
            }
            const auto listed = chooser.bestListedOnce();
            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const ScanCandidate& f) {
                return std::abs(f.offset - picture) <= 8 && f.score >= 0.5;
            }));
        }
    }
    EXPECT_GE(tested, 1);
}

// Bytes of code or a table, never 0x00 nor 0xFF, so that no byte beside a run of frames
// equals a frame's blank bytes a page away.
std::vector<std::uint8_t> NeverBlank(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 777;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = std::uint8_t(0x01 + (state >> 24) % 0xFE);
    }
    return bytes;
}

// Along a run of frames every page looks like a picture, and the pages that cut each frame
// and the next can weigh more than the frames' own: the foot of one frame over the top of the
// next is a picture too to the byte pairs. The bytes that repeat a page later start where the
// first frame does and end where the last does, and the frames are listed there, those that
// the first stage did not offer too; where the phase that weighs most is the frames' own,
// give or take a few bytes, it stands.
TEST(CandidateChooser, ARunsFramesAreListedWhereAPhaseThatCutsThemWeighsMore) {
    struct Case {
        const char* name;
        std::int64_t heavy;     // the phase that weighs most, from the first frame
        std::int64_t listedAt;  // where the frames are listed, from their own pages
        bool everyFrameOffered;
    };
    const Case cases[] = {
        {"pages two bands before each frame's", -164, 0, true},
        {"pages a band and a half after each frame's", 130, 0, true},
        {"the last frame not offered at its own page", -164, 0, false},
        {"pages a byte after each frame's", 1, 1, true},
    };
    constexpr std::int64_t kRun = 20001;
    constexpr int kFrames = 4;
    corpus::Seeded random(5);
    const std::vector<CellGrid> frames =
        corpus::DrawFrames(corpus::Drawing::Shapes, kFrames, random);
    auto bytes = NeverBlank(std::size_t{48} << 10);
    for (int k = 0; k < kFrames; ++k) {
        corpus::Plant(bytes, kRun + k * kPageBytes, EncodePageBytes(frames[std::size_t(k)]));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CandidateChooser chooser(kDefaultScanTop);
        chooser.remember(bytes);
        for (std::int64_t at = kRun - 300; at <= kRun + (kFrames - 1) * kPageBytes + 300; ++at) {
            const std::int64_t phase =
                ((at - kRun - c.heavy) % kPageBytes + kPageBytes) % kPageBytes;
            const bool late = at > kRun + (kFrames - 2) * kPageBytes;
            if (!c.everyFrameOffered && late && (at - kRun) % kPageBytes == 0) {
                continue;
            }
            // The frames' own pages are rated better than those around them, the pages that
            // cut them best.
            const bool own = (at - kRun) % kPageBytes == 0;
            chooser.offer(OfferAt(at, phase == 0 ? 4 * kWeightScale
                                      : own      ? 2 * kWeightScale
                                                 : kWeightScale));
        }
        const auto listed = chooser.bestListedOnce();
        for (int k = 0; k < kFrames; ++k) {
            const std::int64_t frame = kRun + k * kPageBytes + c.listedAt;
            SCOPED_TRACE(::testing::Message() << "frame " << k);
            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                    [&](const ScanCandidate& f) { return f.offset == frame; }));
        }
        // No page that cuts two frames is listed.
        for (const ScanCandidate& f : listed) {
            const std::int64_t off =
                ((f.offset - kRun - c.listedAt) % kPageBytes + kPageBytes) % kPageBytes;
            if (f.offset > kRun - kPageBytes && f.offset < kRun + kFrames * kPageBytes) {
                EXPECT_EQ(off, 0) << "listed " << f.offset;
            }
        }
    }
}

// A cluster long enough to pass for a run whose picks the verifier refuses, as a table's, is
// no run of frames: a pick in it is read as a single picture's is, with the other offers near
// it, and the picture, which the first stage rates below a page that cuts it, takes its
// place. The pictures tested are those that the verifier rates too low for a probe
// (kProbeLeast) and high enough for a pick to move (2 logits), so that only that reading
// finds them.
TEST(CandidateChooser, APictureInAClusterThatPassesForARunButIsNoneIsListed) {
    constexpr std::int64_t kPicture = 24001;
    int tested = 0;
    for (std::uint64_t seed = 1; seed <= 40 && tested < 3; ++seed) {
        for (const corpus::Drawing drawing :
             {corpus::Drawing::Strokes, corpus::Drawing::Shapes, corpus::Drawing::Text}) {
            auto bytes = NeverBlank(std::size_t{48} << 10);
            corpus::Seeded random(seed);
            corpus::Plant(bytes, kPicture,
                          EncodePageBytes(corpus::DrawFrames(drawing, 1, random)[0]));
            const VerifierModel& verifier = TheLearnedVerifier();
            const double evidence =
                VerifierEvidenceAt(bytes, kPicture, verifier.bias, verifier.stumps);
            if (evidence < 2.2 || evidence >= kProbeLeast - 0.2) {
                continue;
            }
            ++tested;
            for (const std::int64_t off : {-130, 150}) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << ", drawing " << int(drawing)
                                                  << ", best rated " << off << " bytes off");
                CandidateChooser chooser(kDefaultScanTop);
                chooser.remember(bytes);
                for (std::int64_t at = kPicture - 1500; at <= kPicture + 1500; ++at) {
                    chooser.offer(OfferAt(at, at == kPicture + off ? 4 * kWeightScale
                                              : at == kPicture     ? 2 * kWeightScale
                                                                   : kWeightScale));
                }
                const auto listed = chooser.bestListedOnce();
                EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const ScanCandidate& f) {
                    return f.offset == kPicture && f.score >= 0.5;
                }));
            }
        }
    }
    EXPECT_GE(tested, 1);
}

// The bytes that repeat a page later are read only within the image: a run of frames that
// starts at the image's second byte, or whose last frame ends at its last byte, has no bytes
// on that side to compare, and its frames are still listed where they lie, not those of the
// phase that cuts them.
TEST(CandidateChooser, ARunsFramesAtTheImagesEndsAreListedWhereTheyLie) {
    constexpr int kFrames = 4;
    constexpr std::size_t kSize = std::size_t{12} << 10;
    corpus::Seeded random(5);
    const std::vector<CellGrid> frames =
        corpus::DrawFrames(corpus::Drawing::Shapes, kFrames, random);
    const struct Case {
        const char* name;
        std::int64_t run;
    } cases[] = {
        {"from the image's second byte", 1},
        {"to the image's last byte", std::int64_t(kSize) - kFrames * kPageBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = NeverBlank(kSize);
        for (int k = 0; k < kFrames; ++k) {
            corpus::Plant(bytes, c.run + k * kPageBytes, EncodePageBytes(frames[std::size_t(k)]));
        }
        CandidateChooser chooser(kDefaultScanTop);
        chooser.remember(bytes);
        const std::int64_t lastPage = std::int64_t(kSize) - kPageBytes;
        for (std::int64_t at = std::max<std::int64_t>(0, c.run - 300);
             at <= std::min(lastPage, c.run + (kFrames - 1) * kPageBytes + 300); ++at) {
            // The pages a band and a half after each frame's weigh most, the frames' own next.
            const std::int64_t phase = ((at - c.run - 130) % kPageBytes + kPageBytes) % kPageBytes;
            const bool own = (at - c.run) % kPageBytes == 0;
            chooser.offer(OfferAt(at, phase == 0 ? 4 * kWeightScale
                                      : own      ? 2 * kWeightScale
                                                 : kWeightScale));
        }
        const auto listed = chooser.bestListedOnce();
        for (int k = 0; k < kFrames; ++k) {
            const std::int64_t frame = c.run + k * kPageBytes;
            SCOPED_TRACE(::testing::Message() << "frame " << k);
            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                    [&](const ScanCandidate& f) { return f.offset == frame; }));
        }
    }
}

// The sample image of the project's own corpus that README shows: its four frames of shapes
// stay at their own phase, a byte late at most, as a blank column at a frame's edge reads the
// same on either side.
TEST(CandidateChooser, TheSampleImagesFramesStayAtTheirPhase) {
    const corpus::CorpusImage image = corpus::MakeCorpusImage(std::size_t{1} << 20, 4, 42);
    const std::vector<ScanCandidate> listed = ScanImage(image.bytes);
    int frames = 0;
    for (const corpus::PlantedPicture& p : image.pictures) {
        if (p.drawing != corpus::Drawing::Shapes) {
            continue;
        }
        ++frames;
        SCOPED_TRACE(::testing::Message() << "frame at " << p.offset);
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const ScanCandidate& f) {
            return f.offset >= p.offset && f.offset <= p.offset + 1;
        }));
    }
    EXPECT_EQ(frames, 4);
}

// A chooser told by the other shares of a scan the least score of a whole list kept keeps, of
// every candidate that scores that much or more, the same offset and the same score as one told
// nothing: the shares' lists are cut to as many as one keeps before the listing, so that what
// is listed depends on those alone. Clusters of offers over code, tables, a font and drawings,
// with few kept so that the lists fill.
TEST(CandidateChooser, ALeastScoreToldByOtherSharesChangesNoCandidateAboveIt) {
    auto bytes = Filled(std::size_t{64} << 10, Background::Tables);
    const auto code = Filled(std::size_t{16} << 10, Background::Code);
    const auto font = Filled(std::size_t{16} << 10, Background::Font);
    std::copy(code.begin(), code.end(), bytes.begin() + (16 << 10));
    std::copy(font.begin(), font.end(), bytes.begin() + (40 << 10));
    corpus::Seeded random(3);
    for (const std::int64_t at : {9001, 30011, 47003}) {
        corpus::Plant(bytes, std::size_t(at),
                      EncodePageBytes(corpus::DrawFrames(corpus::Drawing::Strokes, 1, random)[0]));
    }
    const auto chosen = [&](std::atomic<double>* leastKept) {
        CandidateChooser chooser(3);
        if (leastKept != nullptr) {
            chooser.shareKept(leastKept);
        }
        chooser.remember(bytes);
        // A cluster every 1500 bytes or so, some long enough for probes, one at each of the
        // image's ends; offers in increasing order of offset, as the first stage makes them.
        std::int64_t next = 0;
        for (std::int64_t start = 0; start + kPageBytes < std::int64_t(bytes.size());
             start += 1500) {
            const std::int64_t length = start % 9000 == 0 ? 3200 : 260;
            for (std::int64_t at = std::max(start, next);
                 at < start + length && at + kPageBytes <= std::int64_t(bytes.size()); at += 7) {
                chooser.offer(OfferAt(at, kWeightScale * std::int32_t(1 + (at * 7919) % 5)));
                next = at + 7;
            }
        }
        chooser.scoredUpTo(std::int64_t(bytes.size()));
        return chooser.best();
    };
    const std::vector<ScanCandidate> alone = chosen(nullptr);
    ASSERT_EQ(alone.size(), 3 * kSpareForListing);
    const auto atLeast = [](const std::vector<ScanCandidate>& all, double least) {
        std::vector<ScanCandidate> kept;
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
                     [&](const ScanCandidate& c) { return c.score >= least; });
        return kept;
    };
    for (const double least : {0.005, 0.02, alone[alone.size() / 2].score, 0.999}) {
        SCOPED_TRACE(least);
        std::atomic<double> told{least};
        const std::vector<ScanCandidate> shared = chosen(&told);
        EXPECT_EQ(atLeast(shared, least), atLeast(alone, least));
    }
}

}  // namespace
}  // namespace kestrow
