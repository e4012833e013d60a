// The diagnosis of why a scan did not list a picture, on small images made here, and the
// fault it found most often, on the real sources where they are installed.

#include "offer_diagnosis.h"

#include <gtest/gtest.h>

#include <random>

#include "errors.h"
#include "evaluation_image.h"
#include "finder_evaluation.h"
#include "page_scanner.h"
#include "source_seeds.h"

namespace kestrow::sources {
namespace {

constexpr std::int64_t kAt = 20'001;

// A drawing that the first stage takes for a picture: a box with a cross in it.
void PlantBox(std::vector<std::uint8_t>& bytes, std::int64_t at) {
    for (int band = 1; band < 5; ++band) {
        for (int x = 20; x < 64; ++x) {
            const bool side = x == 20 || x == 63;
            std::uint8_t b = side ? 0xFF : band == 1 ? 0x01 : band == 4 ? 0x80 : 0x00;
            if (x - 20 == (band - 1) * 11 || 63 - x == (band - 1) * 11) {
                b |= 0x18;
            }
            bytes[std::size_t(at + band * kBytesPerBand + x)] = b;
        }
    }
}

TEST(OfferDiagnosisTest, TellsWhichStageLostThePicture) {
    std::vector<std::uint8_t> padding(64 << 10, 0x00);
    PlantBox(padding, kAt);
    std::vector<std::uint8_t> faint(64 << 10, 0x00);
    faint[std::size_t(kAt + 200)] = 0x0F;  // four pixels: blank to the first stage
    std::vector<std::uint8_t> random(64 << 10);
    std::mt19937_64 seeded(3);
    for (auto& b : random) {
        b = std::uint8_t(seeded());
    }
    const std::vector<std::int64_t> truth = {kAt};
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        std::vector<ScanCandidate> firstStage, listed;
        OfferCause cause;
    };
    const Case cases[] = {
        {"listed a few bytes off", padding, {{kAt + 3, 0.9}}, {{kAt + 3, 0.9}}, OfferCause::Listed},
        {"offered and left out", padding, {{kAt, 0.9}}, {{kAt + 4000, 0.9}}, OfferCause::LostLater},
        {"its cluster took a page a band off",
         padding,
         {{kAt + 84, 0.9}},
         {},
         OfferCause::PickedAside},
        {"too little ink", faint, {}, {}, OfferCause::Blank},
        {"in random bytes", random, {}, {}, OfferCause::Rough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OfferDiagnosis d = DiagnoseOffer(c.bytes, truth, c.firstStage, c.listed);
        EXPECT_EQ(d.cause, c.cause) << OfferCauseName(d.cause);
    }
}

// The fault seen most: a picture whose cluster's page taken lies more than 8 bytes from it,
// which the first stage alone therefore misses, is listed at its page once the verifier reads
// the cluster's other offers beside the one taken. An image of the evaluation, seed 1.
TEST(OfferDiagnosisTest, APictureBesideThePageItsClusterTookIsListed) {
    const SourceFamily& background = FamilyOf(Family::ArmCode);
    const SourceFamily& picture = FamilyOf(Family::FramedText);
    EvaluationImage image;
    try {
        for (int i = 0; i < 2 && image.truth.empty(); ++i) {
            const EvaluationImage made = MakeEvaluationImage(
                background, picture, SeedFor("arm-code / framed-text", 1000 + std::uint64_t(i)));
            if (made.truth.front() == 649'601) {
                image = made;
            }
        }
    } catch (const SourcesMissingError& e) {
        GTEST_SKIP() << e.what();
    }
    if (image.truth.empty()) {
        GTEST_SKIP() << "the installed sources draw other images";
    }
    ScanOptions first;
    first.top = 1 << 14;
    first.stages = ScanStages::First;
    const auto offered = ScanImage(image.bytes, first).candidates;
    const auto listed = ScanImage(image.bytes);
    const OfferDiagnosis d = DiagnoseOffer(image.bytes, image.truth, offered, {});
    EXPECT_EQ(d.cause, OfferCause::PickedAside) << OfferCauseName(d.cause);
    EXPECT_EQ(DiagnoseOffer(image.bytes, image.truth, offered, listed).cause, OfferCause::Listed);
}

// The detector learned from the project's corpus alone and rates many real pictures below a
// half: a framed text in ARM code whose every page within 8 bytes scores below 0 logits, which
// a first stage offering from 0 never offers, is offered from kOfferLogits on and listed first
// at its offset, the verifier accepting it. An image of the evaluation, seed 1.
TEST(OfferDiagnosisTest, APictureTheDetectorRatesBelowAHalfIsListed) {
    EvaluationImage image;
    try {
        image = MakeEvaluationImage(FamilyOf(Family::ArmCode), FamilyOf(Family::FramedText),
                                    SeedFor("arm-code / framed-text", 1000));
    } catch (const SourcesMissingError& e) {
        GTEST_SKIP() << e.what();
    }
    if (image.truth.front() != 134'925) {
        GTEST_SKIP() << "the installed sources draw other images";
    }
    ScanOptions first;
    first.top = 1 << 14;
    first.stages = ScanStages::First;
    first.offerLogits = 0;
    const OfferDiagnosis fromZero =
        DiagnoseOffer(image.bytes, image.truth, ScanImage(image.bytes, first).candidates, {}, 0);
    ASSERT_EQ(fromZero.cause, OfferCause::BelowOffer) << OfferCauseName(fromZero.cause);
    EXPECT_LT(fromZero.bestLogit, 0);
    EXPECT_GE(fromZero.bestLogit, kOfferLogits);

    const auto listed = ScanImage(image.bytes);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().offset, image.truth.front());
    EXPECT_GE(listed.front().score, kCandidateScore);
}

}  // namespace
}  // namespace kestrow::sources
