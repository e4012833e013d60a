// Learns the page verifier and measures it on families that it did not learn from.
//
//   verifier_training MODEL.inc REPORT
//
// The pictures and the backgrounds are the real sources of finder/sources, family by family
// (scripts/finder_sources.sh installs them): a picture planted in background bytes, by seed,
// and picture-free bytes alone. The first stage of the scan picks its candidates in each
// image, and every candidate is a sample: a picture where it lies within a band of a page of
// the picture, a look-alike where it lies a page or more from every one. A verifier learned
// from the families of one fold is measured by the finder's evaluation on the other fold's,
// both ways, and the report gives each family's figures, held out; the first stage alone is
// measured the same way. The model written is learned from both folds. The seeds lie apart
// from the evaluation's.

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "background_sources.h"
#include "boosted_stumps.h"
#include "candidate_choice.h"
#include "evaluation_image.h"
#include "finder_evaluation.h"
#include "page_scanner.h"
#include "page_verifier.h"
#include "picture_sources.h"

namespace {

using namespace kestrow;
using namespace kestrow::sources;
using training::BoostedStumps;
using training::Sample;

// A candidate within this of a page of the picture shows it where it is; one between this and
// a page from it shows part of it, and teaches nothing sure.
constexpr std::int64_t kShowsPicture = kNearBytes;
// Images of each picture family in each background family of a fold, and MiB of each
// picture-free family.
constexpr int kImagesPerPair = 4;
constexpr int kFreeMiB = 4;
constexpr std::size_t kImageBytes = std::size_t{1} << 20;
constexpr std::uint64_t kPictureSeeds = 0x7E51'0000'0000;
constexpr std::uint64_t kFreeSeeds = 0x7E52'0000'0000;
constexpr unsigned kTrainingThreads = 6;
// Candidates kept from each image: all that the first stage chooses, in practice.
constexpr std::size_t kAllCandidates = 1 << 16;
// How far before and after a picture's page, outside padding, lie the other pages that it
// learns to prefer the picture's to: a few columns off, and part of a page off.
constexpr std::int64_t kColumnsOff[] = {12, 24, 48, 150, 300};

// A candidate of the first stage, with what the verifier reads of it.
struct Candidate {
    std::int64_t offset;
    VerifierFeatures features;
    bool chosen = true;  // chosen by the first stage, not one of the others read beside one
};

struct Offer {
    std::int64_t offset;
    bool chosen;
};

// The first stage's candidates and the other offers near them that the verifier reads, in
// increasing order of offset, once each.
std::vector<Offer> FirstStageOffers(std::span<const std::uint8_t> image) {
    ScanOptions options;
    options.top = kAllCandidates;
    options.threads = 1;
    options.stages = ScanStages::First;
    std::vector<Offer> offers;
    options.othersRead = [&](std::int64_t offset) { offers.push_back({offset, false}); };
    for (const ScanCandidate& c : ScanImage(image, options).candidates) {
        offers.push_back({c.offset, true});
    }
    // Chosen first among those at one offset.
    std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.chosen > b.chosen;
    });
    offers.erase(std::unique(offers.begin(), offers.end(),
                             [](const Offer& a, const Offer& b) { return a.offset == b.offset; }),
                 offers.end());
    return offers;
}

struct Scanned {
    int fold;
    std::vector<std::int64_t> truth;  // empty for picture-free bytes
    std::vector<Candidate> candidates;
    // The pages of the picture, and those a band before and after each, which show nearly the
    // same: the verifier learns to prefer the picture's own, as it tries the pages a band
    // around a candidate. Outside padding, also pages a few columns and part of a page off,
    // which show much of it: the verifier learns to prefer the picture's own to the other
    // offers of its cluster that it reads.
    std::vector<Candidate> truePages, bandOff;
};

Scanned ScanOf(std::span<const std::uint8_t> bytes, int fold, std::vector<std::int64_t> truth) {
    Scanned scanned{fold, std::move(truth), {}, {}, {}};
    for (const Offer& o : FirstStageOffers(bytes)) {
        scanned.candidates.push_back({o.offset, PageFeatures(bytes, o.offset), o.chosen});
    }
    // Whether the bytes from offset on, length of them, are all one padding byte.
    const auto padding = [&](std::int64_t offset, std::int64_t length) {
        if (offset < 0 || offset + length > std::int64_t(bytes.size())) {
            return false;
        }
        const std::uint8_t first = bytes[std::size_t(offset)];
        return (first == 0x00 || first == 0xFF) &&
               std::all_of(bytes.begin() + offset, bytes.begin() + offset + length,
                           [&](std::uint8_t b) { return b == first; });
    };
    for (const std::int64_t t : scanned.truth) {
        scanned.truePages.push_back({t, PageFeatures(bytes, t)});
        std::vector<std::int64_t> off = {t - kBytesPerBand, t + kBytesPerBand};
        if (!padding(t - kBytesPerBand, kBytesPerBand) || !padding(t + kPageBytes, kBytesPerBand)) {
            for (const std::int64_t shift : kColumnsOff) {
                off.push_back(t - shift);
                off.push_back(t + shift);
            }
        }
        for (const std::int64_t o : off) {
            const bool onTruth =
                std::any_of(scanned.truth.begin(), scanned.truth.end(),
                            [&](std::int64_t p) { return std::abs(p - o) <= kNearBytes; });
            if (o >= 0 && o + kPageBytes <= std::int64_t(bytes.size()) && !onTruth) {
                scanned.bandOff.push_back({o, PageFeatures(bytes, o)});
            }
        }
    }
    return scanned;
}

// Runs jobs on a few threads; the results come in the jobs' order whatever the timing.
template <typename Result>
std::vector<Result> RunAll(std::size_t count, const std::function<Result(std::size_t)>& job) {
    std::vector<Result> results(count);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kTrainingThreads; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) {
                results[i] = job(i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    return results;
}

// The samples of the images of a fold (-1: of both). Candidates that show part of a picture
// teach nothing sure and are left out. Pictures and look-alikes weigh the same in sum.
std::vector<Sample> SamplesOf(const std::vector<Scanned>& images, int fold) {
    std::vector<Sample> samples;
    double pictures = 0, others = 0;
    for (const Scanned& image : images) {
        if (fold >= 0 && image.fold != fold) {
            continue;
        }
        for (const Candidate& c : image.candidates) {
            std::int64_t d = std::numeric_limits<std::int64_t>::max();
            for (const std::int64_t t : image.truth) {
                d = std::min(d, std::abs(t - c.offset));
            }
            // The others read beside a candidate are not samples: learned from, they made the
            // held-out figures worse (fold A 0.83 to 0.81 near, fold B 3.7 to 7.1 false per MiB).
            if (!c.chosen) {
                continue;
            }
            if (d <= kShowsPicture || d >= kPageBytes) {
                samples.push_back({c.features, d <= kShowsPicture, 1.0});
                (d <= kShowsPicture ? pictures : others) += 1;
            }
        }
        for (const Candidate& c : image.truePages) {
            samples.push_back({c.features, true, 1.0});
            pictures += 1;
        }
        for (const Candidate& c : image.bandOff) {
            samples.push_back({c.features, false, 1.0});
            others += 1;
        }
    }
    for (Sample& s : samples) {
        s.weight = 0.5 * double(samples.size()) / (s.picture ? pictures : others);
    }
    return samples;
}

// The scan with a verifier in the making in place of the one compiled in: every stage as
// ScanImage runs them, on one thread.
ScanFunction ScanWith(const BoostedStumps& model) {
    return [verifier = VerifierModel{model.bias, model.stumps}](std::span<const std::uint8_t> image,
                                                                std::size_t top) {
        ScanOptions options;
        options.top = top;
        options.threads = 1;
        options.verifier = &verifier;
        return ScanImage(image, options).candidates;
    };
}

ScanFunction FirstStageScan() {
    return [](std::span<const std::uint8_t> image, std::size_t top) {
        ScanOptions options;
        options.top = top;
        options.threads = 1;
        options.stages = ScanStages::First;
        return ScanImage(image, options).candidates;
    };
}

void WriteModel(const BoostedStumps& model, std::FILE* out) {
    std::fprintf(out,
                 "// Written by finder/training/verifier_training.cpp: the verifier's learned "
                 "stumps.\n");
    std::fprintf(out, "constexpr float kLearnedBias = %a;\n", double(model.bias));
    std::fprintf(out, "constexpr VerifierStump kLearnedStumps[] = {\n");
    for (const VerifierStump& s : model.stumps) {
        std::fprintf(out, "    {%d, %a, %a, %a},\n", int(s.feature), double(s.threshold),
                     double(s.below), double(s.above));
    }
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: verifier_training MODEL.inc REPORT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        // The pictures are drawn on this thread, which owns the fonts.
        struct Planned {
            const SourceFamily* background;
            const SourceFamily* picture;
            std::uint64_t seed;
            SourcePicture drawn;
        };
        std::vector<Planned> planned;
        std::uint64_t seed = kPictureSeeds;
        for (int fold = 0; fold < kFolds; ++fold) {
            for (const SourceFamily* b : FamiliesOf(SourceKind::Background, fold)) {
                for (const SourceFamily* p : FamiliesOf(SourceKind::Picture, fold)) {
                    for (int i = 0; i < kImagesPerPair; ++i, ++seed) {
                        planned.push_back({b, p, seed, DrawSourcePicture(*p, seed)});
                    }
                }
            }
        }
        std::vector<const SourceFamily*> free;
        for (const SourceFamily* b : FamiliesOf(SourceKind::Background)) {
            if (b->pictureFree) {
                free.push_back(b);
            }
        }
        const std::size_t freeImages = free.size() * kFreeMiB;
        std::fprintf(stderr, "%zu images with a picture, %zu MiB without\n", planned.size(),
                     freeImages);
        const std::vector<Scanned> images =
            RunAll<Scanned>(planned.size() + freeImages, [&](std::size_t i) {
                if (i < planned.size()) {
                    const Planned& plan = planned[i];
                    const EvaluationImage image = MakeEvaluationImage(
                        *plan.background, *plan.picture, plan.drawn, plan.seed, kImageBytes);
                    return ScanOf(image.bytes, plan.background->fold, image.truth);
                }
                const std::size_t k = i - planned.size();
                const SourceFamily& family = *free[k / kFreeMiB];
                const Bytes bytes = BackgroundBytes(family, kFreeSeeds + k, kImageBytes);
                return ScanOf(bytes, family.fold, {});
            });

        // How often the first stage offers a candidate near the picture at all: what the
        // verifier can rank first at best.
        std::map<std::string, std::array<int, 4>> reach;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            bool near = false, shows = false, read = false;
            for (const Candidate& c : images[i].candidates) {
                for (const std::int64_t t : images[i].truth) {
                    const std::int64_t d = std::abs(t - c.offset);
                    near = near || (c.chosen && d <= kNearBytes);
                    shows = shows || (c.chosen && d <= kBytesPerBand);
                    read = read || d <= kNearBytes;
                }
            }
            for (const SourceFamily* f : {planned[i].picture, planned[i].background}) {
                auto& r = reach[std::string(f->name)];
                r[0] += 1;
                r[1] += near;
                r[2] += shows;
                r[3] += read;
            }
        }
        std::FILE* report = std::fopen(argv[2], "w");
        std::fprintf(report,
                     "The first stage's candidates near the picture anywhere in the list "
                     "(training images), and with the other offers that the verifier reads "
                     "beside them:\n\n");
        for (const auto& [name, r] : reach) {
            std::fprintf(report,
                         "%-16s %4d images: %.3f within %d bytes, %.3f within a band; %.3f "
                         "within %d bytes with the others read\n",
                         name.c_str(), r[0], double(r[1]) / r[0], int(kNearBytes),
                         double(r[2]) / r[0], double(r[3]) / r[0], int(kNearBytes));
        }
        std::fprintf(report, "\n");
        std::fprintf(report,
                     "Written by scripts/train_page_verifier.sh. Each fold's families measured "
                     "with the verifier learned from the other fold's: held out.\n\n");
        std::vector<BoostedStumps> foldModels;
        for (int fold = 0; fold < kFolds; ++fold) {
            foldModels.push_back(training::Boost(SamplesOf(images, fold), {}));
        }
        for (int fold = 0; fold < kFolds; ++fold) {
            EvaluationOptions options;
            options.fold = fold;
            options.trainedOn = 1 - fold;
            options.threads = int(kTrainingThreads);
            options.scan = ScanWith(foldModels[std::size_t(1 - fold)]);
            PrintReport(EvaluateFinder(options), report);
            std::fprintf(report, "\n");
        }
        std::fprintf(report, "The first stage alone, learned from none of these families:\n\n");
        for (int fold = 0; fold < kFolds; ++fold) {
            EvaluationOptions options;
            options.fold = fold;
            options.threads = int(kTrainingThreads);
            options.scan = FirstStageScan();
            PrintReport(EvaluateFinder(options), report);
            std::fprintf(report, "\n");
        }
        std::fclose(report);

        const BoostedStumps shipped = training::Boost(SamplesOf(images, -1), {});
        // Which features the model shipped reads, by its stumps.
        std::array<int, kVerifierFeatures> uses{};
        for (const VerifierStump& s : shipped.stumps) {
            uses[std::size_t(s.feature)] += 1;
        }
        report = std::fopen(argv[2], "a");
        std::fprintf(report, "The model shipped, learned from both folds: stumps by feature\n\n");
        for (int f = 0; f < kVerifierFeatures; ++f) {
            std::fprintf(report, "%-18s %3d\n",
                         std::string(VerifierFeatureName(VerifierFeature(f))).c_str(),
                         uses[std::size_t(f)]);
        }
        std::fclose(report);
        std::FILE* model = std::fopen(argv[1], "w");
        WriteModel(shipped, model);
        std::fclose(model);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verifier_training: %s\n", e.what());
        return 1;
    }
    return 0;
}
