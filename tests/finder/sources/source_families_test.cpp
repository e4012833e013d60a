// The family table, and the sources drawn from it where their packages are installed; a
// machine without them (scripts/finder_sources.sh was not run) skips those cases.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "background_sources.h"
#include "evaluation_image.h"
#include "finder_evaluation.h"
#include "picture_sources.h"
#include "source_families.h"

namespace kestrow::sources {
namespace {

TEST(SourceFamiliesTest, EveryFamilyHasOneRowAndOneUniqueName) {
    std::set<Family> families;
    std::set<std::string_view> names;
    for (const SourceFamily& f : kFamilies) {
        SCOPED_TRACE(std::string(f.name));
        EXPECT_TRUE(families.insert(f.family).second);
        EXPECT_TRUE(names.insert(f.name).second);
        EXPECT_EQ(&FamilyOf(f.family), &f);
        EXPECT_EQ(FamilyNamed(f.name), &f);
        EXPECT_TRUE(f.fold == 0 || f.fold == 1);
        EXPECT_FALSE(f.kind == SourceKind::Picture && f.pictureFree);
    }
    EXPECT_EQ(FamilyNamed("no such family"), nullptr);
}

TEST(SourceFamiliesTest, BothFoldsHoldPicturesAndPictureFreeBackgrounds) {
    for (int fold = 0; fold < kFolds; ++fold) {
        SCOPED_TRACE(std::string(FoldName(fold)));
        EXPECT_GE(FamiliesOf(SourceKind::Picture, fold).size(), 3u);
        int clean = 0;
        for (const SourceFamily* f : FamiliesOf(SourceKind::Background, fold)) {
            clean += f->pictureFree;
        }
        EXPECT_GE(clean, 3);
    }
    EXPECT_EQ(FoldNamed("A"), 0);
    EXPECT_EQ(FoldNamed("b"), 1);
    EXPECT_EQ(FoldNamed("AB"), kBothFolds);
    EXPECT_EQ(FoldNamed("C"), -1);
}

TEST(SourceFamiliesTest, AMixtureTakesOnlyPictureFreeFamiliesOfItsOwnFold) {
    for (const Family mixed : {Family::MixedA, Family::MixedB}) {
        const SourceFamily& mixture = FamilyOf(mixed);
        SCOPED_TRACE(std::string(mixture.name));
        const auto members = MixtureMembers(mixture);
        EXPECT_GE(members.size(), 3u);
        for (const SourceFamily* m : members) {
            EXPECT_EQ(m->fold, mixture.fold);
            EXPECT_TRUE(m->pictureFree);
            EXPECT_NE(m->family, Family::MixedA);
            EXPECT_NE(m->family, Family::MixedB);
        }
    }
}

// Each background family by the same seed twice and by another seed.
TEST(SourceFamiliesTest, BackgroundsAreTheSameForTheSameSeedAndOfTheSizeAsked) {
    int measured = 0;
    for (const SourceFamily* f : FamiliesOf(SourceKind::Background)) {
        SCOPED_TRACE(std::string(f->name));
        try {
            const Bytes a = BackgroundBytes(*f, 7, 100'000);
            EXPECT_EQ(a.size(), 100'000u);
            EXPECT_EQ(BackgroundBytes(*f, 7, 100'000), a);
            if (f->family != Family::Padding) {
                EXPECT_NE(BackgroundBytes(*f, 8, 100'000), a);
            }
            ++measured;
        } catch (const SourcesMissingError& e) {
            std::printf("skipped %s: %s\n", std::string(f->name).c_str(), e.what());
        }
    }
    if (measured == 0) {
        GTEST_SKIP() << "no background sources installed";
    }
}

TEST(SourceFamiliesTest, PicturesAreTheSameForTheSameSeedAndShowSomething) {
    int measured = 0;
    for (const SourceFamily* f : FamiliesOf(SourceKind::Picture)) {
        SCOPED_TRACE(std::string(f->name));
        try {
            const SourcePicture a = DrawSourcePicture(*f, 3);
            ASSERT_FALSE(a.frames.empty());
            EXPECT_EQ(DrawSourcePicture(*f, 3).frames, a.frames);
            EXPECT_FALSE(a.description.empty());
            ++measured;
        } catch (const SourcesMissingError& e) {
            std::printf("skipped %s: %s\n", std::string(f->name).c_str(), e.what());
        }
    }
    if (measured == 0) {
        GTEST_SKIP() << "no picture sources installed";
    }
}

TEST(EvaluationImageTest, PlantsEveryFrameOneAfterAnotherAtAnUnalignedOffset) {
    const SourceFamily& padding = FamilyOf(Family::Padding);
    const SourceFamily& frames = FamilyOf(Family::Frames);
    SourcePicture drawn;
    PageBytes page{};
    for (int f = 0; f < 3; ++f) {
        page.fill(std::uint8_t(0x11 * (f + 1)));
        drawn.frames.push_back(page);
    }
    const EvaluationImage image = MakeEvaluationImage(padding, frames, drawn, 5, 64 << 10);
    ASSERT_EQ(image.bytes.size(), std::size_t{64} << 10);
    ASSERT_EQ(image.truth.size(), 3u);
    EXPECT_NE(image.truth[0] % 4, 0);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(image.truth[f], image.truth[0] + std::int64_t(f) * kPageBytes);
        EXPECT_EQ(image.bytes[std::size_t(image.truth[f])], drawn.frames[f][0]);
        EXPECT_EQ(image.bytes[std::size_t(image.truth[f]) + kPageBytes - 1], drawn.frames[f][0]);
    }
}

// The report's counting, with scans that find nothing and that find one false candidate.
TEST(FinderEvaluationTest, CountsEveryImageOnceForEachOfItsFamiliesAndMarksTheHeldOutOnes) {
    EvaluationOptions options;
    options.fold = 1;
    options.trainedOn = 0;
    options.imagesPerPair = 1;
    options.imageBytes = 16 << 10;
    options.falseMiB = 1;
    options.threads = 2;
    options.scan = [](std::span<const std::uint8_t>, std::size_t) {
        return std::vector<ScanCandidate>{};
    };
    EvaluationReport report;
    try {
        report = EvaluateFinder(options);
    } catch (const SourcesMissingError& e) {
        GTEST_SKIP() << e.what();
    }
    const auto pictures = FamiliesOf(SourceKind::Picture, 1).size();
    const auto backgrounds = FamiliesOf(SourceKind::Background, 1).size();
    EXPECT_EQ(report.all.pictures, int(pictures * backgrounds));
    EXPECT_EQ(report.all.none, report.all.pictures);
    EXPECT_EQ(report.all.near, 0);
    EXPECT_EQ(report.heldOut.pictures, report.all.pictures);
    ASSERT_EQ(report.families.size(), pictures + backgrounds);
    for (const FamilyFigures& row : report.families) {
        SCOPED_TRACE(std::string(row.family->name));
        EXPECT_EQ(row.family->fold, 1);
        EXPECT_TRUE(row.heldOut);
        EXPECT_EQ(row.figures.pictures,
                  int(row.family->kind == SourceKind::Picture ? backgrounds : pictures));
        EXPECT_EQ(row.falseMiB, row.family->pictureFree ? 1 : 0);
    }
    EXPECT_EQ(report.falseCandidates, 0);

    // One candidate of 0.9 at the start of every image: false once a MiB, and never near a
    // picture, which lies a page or more from the start.
    options.scan = [](std::span<const std::uint8_t>, std::size_t) {
        return std::vector<ScanCandidate>{{0, 0.9}};
    };
    options.trainedOn = 1;
    report = EvaluateFinder(options);
    EXPECT_EQ(report.all.near, 0);
    EXPECT_EQ(report.all.none, 0);
    EXPECT_EQ(report.heldOut.pictures, 0);
    EXPECT_DOUBLE_EQ(report.falsePerMiB(), 1.0);
    for (const FamilyFigures& row : report.families) {
        EXPECT_FALSE(row.heldOut);
    }
}

}  // namespace
}  // namespace kestrow::sources
