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
        EXPECT_TRUE(f.fold == 0 || f.fold == 1 || f.fold == kHeldOutFold);
        EXPECT_FALSE(f.kind == SourceKind::Picture && f.pictureFree);
    }
    EXPECT_EQ(FamilyNamed("no such family"), nullptr);
}

TEST(SourceFamiliesTest, EveryFoldHoldsPicturesAndPictureFreeBackgrounds) {
    for (const int fold : {0, 1, kHeldOutFold}) {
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
    EXPECT_EQ(FoldNamed("c"), kHeldOutFold);
    EXPECT_EQ(FoldName(kHeldOutFold), "C");
    EXPECT_EQ(FoldNamed("D"), -1);
}

// Fold C is measured only when asked for: the rotation, and everything that learns from
// both its folds, sees A and B alone.
TEST(SourceFamiliesTest, TheHeldOutFoldIsLeftOutOfTheRotationAndAlwaysHeldOut) {
    for (const SourceKind kind : {SourceKind::Picture, SourceKind::Background}) {
        const auto rotation = FamiliesOf(kind);
        EXPECT_EQ(rotation.size(), FamiliesOf(kind, 0).size() + FamiliesOf(kind, 1).size());
        for (const SourceFamily* f : rotation) {
            EXPECT_NE(f->fold, kHeldOutFold) << f->name;
        }
        for (const SourceFamily* f : FamiliesOf(kind, kHeldOutFold)) {
            SCOPED_TRACE(std::string(f->name));
            EXPECT_FALSE(InFold(*f, -1));
            EXPECT_TRUE(HeldOut(*f, kBothFolds));
            EXPECT_TRUE(HeldOut(*f, 0));
        }
    }
    EXPECT_FALSE(HeldOut(FamilyOf(Family::ArmCode), kBothFolds));
    EXPECT_TRUE(HeldOut(FamilyOf(Family::ArmCode), 1));
}

TEST(SourceFamiliesTest, AMixtureTakesOnlyPictureFreeFamiliesOfItsOwnFold) {
    for (const Family mixed : {Family::MixedA, Family::MixedB, Family::MixedC}) {
        const SourceFamily& mixture = FamilyOf(mixed);
        SCOPED_TRACE(std::string(mixture.name));
        const auto members = MixtureMembers(mixture);
        EXPECT_GE(members.size(), 3u);
        for (const SourceFamily* m : members) {
            EXPECT_EQ(m->fold, mixture.fold);
            EXPECT_TRUE(m->pictureFree);
            EXPECT_NE(m->family, Family::MixedA);
            EXPECT_NE(m->family, Family::MixedB);
            EXPECT_NE(m->family, Family::MixedC);
        }
    }
}

std::vector<const SourceFamily*> EveryFamily(SourceKind kind) {
    std::vector<const SourceFamily*> families;
    for (const SourceFamily& f : kFamilies) {
        if (f.kind == kind) {
            families.push_back(&f);
        }
    }
    return families;
}

// Each background family, of every fold, by the same seed twice and by another seed.
TEST(SourceFamiliesTest, BackgroundsAreTheSameForTheSameSeedAndOfTheSizeAsked) {
    int measured = 0;
    for (const SourceFamily* f : EveryFamily(SourceKind::Background)) {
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
    for (const SourceFamily* f : EveryFamily(SourceKind::Picture)) {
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

// A family whose files are not there says so by its own error, whichever way its bytes are
// read: a table row that names a kind of source with no files on any machine stands for it.
TEST(SourceFamiliesTest, AFamilyWithoutItsFilesThrowsSourcesMissing) {
    EXPECT_TRUE(
        PackageFiles({"no-such-package-of-kestrow"}, [](const auto&) { return true; }).empty());
    const SourceFamily missing{Family::Text, "missing", SourceKind::Background,
                               kHeldOutFold, true,      "nowhere"};
    EXPECT_THROW(BackgroundBytes(missing, 1, 4096), SourcesMissingError);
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

// A small evaluation of fold, by a model learned from trainedOn, with a scan that finds
// nothing: one image a pair of 16 KiB and a MiB of each picture-free family.
EvaluationOptions FindingNothing(int fold, int trainedOn) {
    EvaluationOptions options;
    options.fold = fold;
    options.trainedOn = trainedOn;
    options.imagesPerPair = 1;
    options.imageBytes = 16 << 10;
    options.falseMiB = 1;
    options.threads = 2;
    options.scan = [](std::span<const std::uint8_t>, std::size_t) {
        return std::vector<ScanCandidate>{};
    };
    return options;
}

// The report's counting, with scans that find nothing and that find one false candidate.
TEST(FinderEvaluationTest, CountsEveryImageOnceForEachOfItsFamiliesAndMarksTheHeldOutOnes) {
    EvaluationOptions options = FindingNothing(1, 0);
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

// Fold C measured: every picture family of its own in every background family of its own,
// all held out from the model shipped; without a fold, none of its families is measured.
TEST(FinderEvaluationTest, TheHeldOutFoldIsMeasuredOnlyWhenAskedAndThenHeldOut) {
    EvaluationOptions options = FindingNothing(kHeldOutFold, kBothFolds);
    EvaluationReport report;
    try {
        report = EvaluateFinder(options);
    } catch (const SourcesMissingError& e) {
        GTEST_SKIP() << e.what();
    }
    const auto pictures = FamiliesOf(SourceKind::Picture, kHeldOutFold).size();
    const auto backgrounds = FamiliesOf(SourceKind::Background, kHeldOutFold).size();
    EXPECT_EQ(report.all.pictures, int(pictures * backgrounds));
    EXPECT_EQ(report.heldOut.pictures, report.all.pictures);
    ASSERT_EQ(report.families.size(), pictures + backgrounds);
    for (const FamilyFigures& row : report.families) {
        EXPECT_EQ(row.family->fold, kHeldOutFold);
        EXPECT_TRUE(row.heldOut);
    }

    options.fold = -1;
    options.imagesPerPair = 0;
    options.falseMiB = 0;
    report = EvaluateFinder(options);
    EXPECT_FALSE(report.families.empty());
    for (const FamilyFigures& row : report.families) {
        EXPECT_NE(row.family->fold, kHeldOutFold) << row.family->name;
    }
}

}  // namespace
}  // namespace kestrow::sources
