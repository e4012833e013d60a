#include "candidate_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "corpus_bytes.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_model.h"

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
        auto bytes = Filled(std::size_t{48} << 10, Background::Font);
        corpus::Seeded random(1);
        corpus::Plant(bytes, picture, EncodePageBytes(corpus::DrawFrames(drawing, 1, random)[0]));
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

}  // namespace
}  // namespace kestrow
