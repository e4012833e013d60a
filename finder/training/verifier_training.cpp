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
#include <functional>
#include <map>
#include <numeric>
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

// A candidate of the first stage, with what the verifier reads of it.
struct Candidate {
    std::int64_t offset;
    VerifierFeatures features;
};

// The first stage's candidates of an image, with the probes around them or without.
std::vector<ScanCandidate> FirstStageCandidates(std::span<const std::uint8_t> image,
                                                bool probes = true) {
    ScanOptions options;
    options.top = kAllCandidates;
    options.threads = 1;
    options.stages = probes ? ScanStages::FirstWithProbes : ScanStages::First;
    return ScanImage(image, options).candidates;
}

struct Scanned {
    int fold;
    std::vector<std::int64_t> truth;  // empty for picture-free bytes
    std::vector<Candidate> candidates;
    // The pages of the picture, and those a band before and after each, which show nearly the
    // same: the verifier learns to prefer the picture's own, as it tries the pages a band
    // around a candidate.
    std::vector<Candidate> truePages, bandOff;
    // The offsets of the picks and of the probes around them, which the scan verifies too.
    std::vector<std::int64_t> probed;
};

Scanned ScanOf(std::span<const std::uint8_t> bytes, int fold, std::vector<std::int64_t> truth) {
    Scanned scanned{fold, std::move(truth), {}, {}, {}, {}};
    // The look-alikes are the picks alone. The probes around them, font pages too but not the
    // first stage's best, would outnumber them eight to one, and a verifier learned from them
    // as well refused fewer of the picks of fonts and mixtures that it had not learned from
    // (3.1 and 9.0 false candidates per MiB held out, against 0.72 and 5.39).
    for (const ScanCandidate& c : FirstStageCandidates(bytes, false)) {
        scanned.candidates.push_back({c.offset, PageFeatures(bytes, c.offset)});
    }
    for (const ScanCandidate& c : FirstStageCandidates(bytes)) {
        scanned.probed.push_back(c.offset);
    }
    for (const std::int64_t t : scanned.truth) {
        scanned.truePages.push_back({t, PageFeatures(bytes, t)});
        for (const std::int64_t off : {t - kBytesPerBand, t + kBytesPerBand}) {
            const bool onTruth =
                std::find(scanned.truth.begin(), scanned.truth.end(), off) != scanned.truth.end();
            if (off >= 0 && off + kPageBytes <= std::int64_t(bytes.size()) && !onTruth) {
                scanned.bandOff.push_back({off, PageFeatures(bytes, off)});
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

// A scan with a verifier in the making: the first stage's candidates scored by it, each that
// shows the same as a better one left out, as ScanImage does with the verifier compiled in.
ScanFunction ScanWith(const BoostedStumps& model) {
    return [&model](std::span<const std::uint8_t> image, std::size_t top) {
        std::vector<ScanCandidate> scored = FirstStageCandidates(image, false);
        const std::vector<ScanCandidate> picks = scored;
        std::vector<std::int64_t> picked;  // in increasing order
        for (const ScanCandidate& c : scored) {
            picked.push_back(c.offset);
        }
        std::sort(picked.begin(), picked.end());
        // The probes around the picks, each a candidate where the verifier accepts it with
        // kProbeLeast, as the scan takes them; it moves as a single picture does.
        std::vector<ScanCandidate> probed;
        for (const ScanCandidate& c : FirstStageCandidates(image)) {
            if (!std::binary_search(picked.begin(), picked.end(), c.offset)) {
                const auto accepted = AcceptedCandidate(
                    image, c.offset, [](std::int64_t) { return true; }, kProbeLeast, model.bias,
                    model.stumps);
                if (accepted) {
                    probed.push_back(*accepted);
                }
            }
        }
        for (ScanCandidate& c : scored) {
            // As the scan moves a candidate: beyond the reach of the others, which of one
            // cluster it knows, here of all.
            const std::int64_t was = c.offset;
            // Frames of a run lie a page apart, and keep their phase.
            const bool frame = std::any_of(picked.begin(), picked.end(), [&](std::int64_t p) {
                return std::abs(std::abs(p - was) - kPageBytes) <= kNearBytes;
            });
            const auto free = [&](std::int64_t at) {
                const auto from = std::lower_bound(picked.begin(), picked.end(), at - kSameReach);
                const auto to = std::upper_bound(from, picked.end(), at + kSameReach);
                return !frame && std::all_of(from, to, [&](std::int64_t p) { return p == was; });
            };
            c = VerifiedCandidate(image, c.offset, free, model.bias, model.stumps);
        }
        // Picks a page apart, one after another, are a run's; where the verifier accepts half
        // of them or more, the run is one of frames, and a probe takes the place of a pick
        // accepted only where the verifier prefers it by kFrameMargin logits, and never of two,
        // as in the scan.
        std::vector<std::size_t> byOffset(scored.size());
        std::iota(byOffset.begin(), byOffset.end(), std::size_t{0});
        std::sort(byOffset.begin(), byOffset.end(),
                  [&](std::size_t x, std::size_t y) { return picks[x].offset < picks[y].offset; });
        std::vector<bool> frames(scored.size()), padding(scored.size());
        for (std::size_t from = 0, to; from < byOffset.size(); from = to) {
            // The picks chained to each other's offsets before they were verified.
            to = from + 1;
            while (to < byOffset.size() &&
                   std::abs(picks[byOffset[to]].offset - picks[byOffset[to - 1]].offset -
                            kPageBytes) <= kNearBytes) {
                ++to;
            }
            std::size_t accepted = 0;
            for (std::size_t k = from; k < to; ++k) {
                accepted += scored[byOffset[k]].score >= 0.5;
            }
            if (to - from > 1 && 2 * accepted >= to - from) {
                // In padding of one background, the band before the run and the band after.
                const auto ground = [&](std::int64_t from_, std::uint8_t& value) {
                    if (from_ < 0 || from_ + kBytesPerBand > std::int64_t(image.size())) {
                        return false;
                    }
                    value = image[std::size_t(from_)];
                    return (value == 0x00 || value == 0xFF) &&
                           std::all_of(image.begin() + from_, image.begin() + from_ + kBytesPerBand,
                                       [&](std::uint8_t b) { return b == value; });
                };
                std::uint8_t before = 0, after = 0;
                const bool padded = ground(picks[byOffset[from]].offset - kBytesPerBand, before) &&
                                    ground(picks[byOffset[to - 1]].offset + kPageBytes, after) &&
                                    before == after;
                for (std::size_t k = from; k < to; ++k) {
                    frames[byOffset[k]] = scored[byOffset[k]].score >= 0.5;
                    padding[byOffset[k]] = padded;
                }
            }
        }
        // Of the picks and the probes the best are the pictures, each beyond kSameReach of a
        // better one, as the scan takes them.
        const std::size_t pickCount = scored.size();
        // A probe that would cut into two frames shows parts of both.
        std::erase_if(probed, [&](const ScanCandidate& p) {
            std::size_t near = 0;
            for (std::size_t k = 0; k < pickCount; ++k) {
                near += frames[k] && std::abs(scored[k].offset - p.offset) <= kSameReach;
            }
            return near >= 2;
        });
        // In padding of the frames' background, where the run's phase centred their ink, a
        // probe never takes a frame's place.
        std::vector<ScanCandidate> framed;
        for (std::size_t i = 0; i < pickCount; ++i) {
            if (frames[i] && padding[i]) {
                framed.push_back(scored[i]);
            }
        }
        std::erase_if(probed, [&](const ScanCandidate& p) {
            return std::any_of(framed.begin(), framed.end(), [&](const ScanCandidate& f) {
                return std::abs(f.offset - p.offset) <= kSameReach;
            });
        });
        scored.insert(scored.end(), probed.begin(), probed.end());
        scored = SeparateFrames(std::move(scored),
                                [&](std::size_t i) { return i < pickCount && frames[i]; });
        scored.resize(std::min(scored.size(), top * kSpareForListing));
        scored = ListedOnce(std::move(scored), [&](std::int64_t offset) {
            PageBytes page{};
            for (std::size_t i = 0; i < page.size() && std::size_t(offset) + i < image.size();
                 ++i) {
                page[i] = image[std::size_t(offset) + i];
            }
            return page;
        });
        return Separate(std::move(scored), top);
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
        // With the probes around them too: what the verifier reads.
        std::map<std::string, std::array<int, 4>> reach;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            bool near = false, shows = false, probedNear = false;
            for (const std::int64_t t : images[i].truth) {
                for (const Candidate& c : images[i].candidates) {
                    near = near || std::abs(t - c.offset) <= kNearBytes;
                    shows = shows || std::abs(t - c.offset) <= kBytesPerBand;
                }
                for (const std::int64_t p : images[i].probed) {
                    probedNear = probedNear || std::abs(t - p) <= kNearBytes;
                }
            }
            for (const SourceFamily* f : {planned[i].picture, planned[i].background}) {
                auto& r = reach[std::string(f->name)];
                r[0] += 1;
                r[1] += near;
                r[2] += shows;
                r[3] += probedNear;
            }
        }
        std::FILE* report = std::fopen(argv[2], "w");
        std::fprintf(report,
                     "The first stage's candidates near the picture anywhere in the list, and "
                     "with the probes around them (training images):\n\n");
        for (const auto& [name, r] : reach) {
            std::fprintf(report,
                         "%-16s %4d images: %.3f within %d bytes, %.3f within a band; "
                         "with the probes %.3f within %d bytes\n",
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
