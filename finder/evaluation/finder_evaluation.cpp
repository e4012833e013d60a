/*
 * Measures a scan on images whose picture offsets are known, and counts its false candidates in
 * backgrounds without pictures. EvaluateFinder draws the pictures on the calling thread, then has
 * InParallel build and scan the images, each task writing only the result slots of its own index.
 * Once the threads are joined, the slots are summed on one thread in planned order. An image
 * counts in the row of its background family and in that of its picture family, but once in the
 * totals. PrintReport and PrintCauses only format the finished report.
 */
#include "finder_evaluation.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "background_sources.h"
#include "evaluation_image.h"
#include "page_model.h"
#include "picture_sources.h"
#include "source_seeds.h"

namespace kestrow::sources {

namespace {

// One image still to be built. EvaluateFinder later compares the family pointers by address with
// the entries of kFamilies, so they must point at those entries, not at copies.
struct Planned {
    const SourceFamily* background;
    const SourceFamily* picture;
    std::uint64_t seed;
    SourcePicture drawn;
};

struct Outcome {
    bool near = false;
    bool exact = false;
    bool first = false;
    bool none = false;
};

// Any page of a run will do: a candidate near or at a later frame counts as much as one at the
// first. The first flag looks at index 0 alone, so it relies on the candidates coming best first.
Outcome Judge(const std::vector<ScanCandidate>& candidates,
              const std::vector<std::int64_t>& truth) {
    Outcome o;
    o.none = candidates.empty();
    const auto nearTruth = [&](std::int64_t offset) {
        return std::any_of(truth.begin(), truth.end(),
                           [&](std::int64_t t) { return std::abs(offset - t) <= kNearBytes; });
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::int64_t offset = candidates[i].offset;
        const bool near = nearTruth(offset);
        o.near = o.near || near;
        o.exact = o.exact || std::find(truth.begin(), truth.end(), offset) != truth.end();
        o.first = o.first || (i == 0 && near);
    }
    return o;
}

// Each flag adds 0 or 1. An exact hit is also a near one, its distance being 0, so the near count
// is never below the exact count.
void Add(Figures& f, const Outcome& o) {
    f.pictures += 1;
    f.near += o.near;
    f.exact += o.exact;
    f.first += o.first;
    f.none += o.none;
}

// Gives the three leading candidates as offset and score, such as "4098 (0.912), 20480 (0.455)",
// for the line of a miss.
std::string Found(const std::vector<ScanCandidate>& candidates) {
    std::string text;
    for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%lld (%.3f)", i ? ", " : "",
                      static_cast<long long>(candidates[i].offset), candidates[i].score);
        text += item;
    }
    return text.empty() ? "no candidate" : text;
}

}  // namespace

// Runs work once for each index from 0 to count - 1, unless a call throws. The threads take
// indices from a shared counter, so slow items do not hold up the others, and the order of the
// calls is not fixed. work must therefore bear being called from several threads at once.
void InParallel(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex mutex;
    const auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(mutex);
                // Only the first failure is kept; those of calls already under way on other
                // threads are dropped.
                if (!failure) {
                    failure = std::current_exception();
                }
                // Moves the counter to the end so that no thread, this one included, goes on with
                // many more items; calls already begun run to their end.
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker too: 4 threads means 3 started here, and
    // 1 or less means none.
    for (int t = 1; t < std::max(1, threads); ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (auto& t : pool) {
        t.join();
    }
    // Rethrown only after every join, as destroying a thread that is still joinable would end the
    // program.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Seeds step by 1000 so that the images of neighbouring seeds differ as long as mib stays below
// 1000: seed 2 with mib 5 adds 2005 to the base, and seed 3 begins at 3000.
Bytes PictureFreeMiB(const SourceFamily& family, std::uint64_t seed, int mib) {
    return BackgroundBytes(family, 0xFA15E000u + seed * 1000u + std::uint64_t(mib),
                           std::size_t{1} << 20);
}

// Whether the model learned nothing from the family. A negative trainedOn means that it learned
// from neither fold, so every family is held out; with kBothFolds only those of kHeldOutFold are;
// with a single fold, all families outside it.
bool HeldOut(const SourceFamily& family, int trainedOn) {
    return family.fold == kHeldOutFold || trainedOn < 0 ||
           (trainedOn != kBothFolds && family.fold != trainedOn);
}

EvaluationReport EvaluateFinder(const EvaluationOptions& options) {
    EvaluationReport report;
    report.options = options;
    // Tasks call this from several threads at once, so a scan given in the options must allow
    // that. The default one refers to options, which outlives every call made here.
    const ScanFunction scan =
        options.scan ? options.scan
                     : [&options](std::span<const std::uint8_t> image, std::size_t top) {
                           ScanOptions scanOptions;
                           scanOptions.top = top;
                           scanOptions.offerLogits = options.offerLogits;
                           return ScanImage(image, scanOptions).candidates;
                       };
    const auto pictures = FamiliesOf(SourceKind::Picture, options.fold);
    const auto backgrounds = FamiliesOf(SourceKind::Background, options.fold);

    // Pictures are drawn here, on the thread that owns the fonts; the rest runs on threads.
    // Each pair's images have seeds of their own, so that a family added to the table leaves
    // the images of the others as they were.
    std::vector<Planned> planned;
    for (const SourceFamily* b : backgrounds) {
        for (const SourceFamily* p : pictures) {
            const std::string pair = std::string(b->name) + " / " + std::string(p->name);
            for (int i = 0; i < options.imagesPerPair; ++i) {
                const std::uint64_t seed = SeedFor(pair, options.seed * 1000u + std::uint64_t(i));
                planned.push_back({b, p, seed, DrawSourcePicture(*p, seed)});
            }
        }
    }
    // Sized before the threads start, so that each task can write its own element without a lock
    // and no vector reallocates meanwhile.
    std::vector<Outcome> outcomes(planned.size());
    std::vector<Miss> misses(planned.size());
    std::vector<OfferDiagnosis> diagnoses(planned.size());
    InParallel(int(planned.size()), options.threads, [&](int i) {
        const Planned& plan = planned[std::size_t(i)];
        const EvaluationImage image = MakeEvaluationImage(
            *plan.background, *plan.picture, plan.drawn, plan.seed, options.imageBytes);
        const auto candidates = scan(image.bytes, kDefaultScanTop);
        outcomes[std::size_t(i)] = Judge(candidates, image.truth);
        // A picture that was listed near but not exactly counts as a miss too. An empty
        // description marks an image without one, which the steps below test for.
        if (!outcomes[std::size_t(i)].exact) {
            misses[std::size_t(i)] = {image.description, Found(candidates)};
        }
        if (options.diagnose) {
            // Diagnosis scans the image again with the first stage alone and a longer list, to
            // tell what that stage offered from what the full scan listed. One thread is enough,
            // as the images already run in parallel.
            ScanOptions first;
            first.top = kFalseTop;
            first.threads = 1;
            first.stages = ScanStages::First;
            first.offerLogits = options.offerLogits;
            diagnoses[std::size_t(i)] =
                DiagnoseOffer(image.bytes, image.truth, ScanImage(image.bytes, first).candidates,
                              candidates, options.offerLogits);
            if (!misses[std::size_t(i)].description.empty()) {
                misses[std::size_t(i)].found += " [" + diagnoses[std::size_t(i)].detail + "]";
            }
        }
    });

    // False candidates: every picture-free family measured, in images of 1 MiB.
    std::vector<const SourceFamily*> clean;
    for (const SourceFamily* b : backgrounds) {
        if (b->pictureFree) {
            clean.push_back(b);
        }
    }
    // A negative setting counts as 0. Then falseCounts is empty and the task below never runs, so
    // it never divides by perFamily when that is 0.
    const int perFamily = std::max(0, options.falseMiB);
    std::vector<int> falseCounts(clean.size() * std::size_t(perFamily));
    InParallel(int(falseCounts.size()), options.threads, [&](int i) {
        // The index packs family and image together: with perFamily 3, index 7 is image 1 of
        // clean[2]. The summing loop further down unpacks it the same way.
        const SourceFamily& family = *clean[std::size_t(i / perFamily)];
        const Bytes bytes = PictureFreeMiB(family, options.seed, i % perFamily);
        int count = 0;
        for (const ScanCandidate& c : scan(bytes, kFalseTop)) {
            count += c.score >= kCandidateScore;
        }
        falseCounts[std::size_t(i)] = count;
    });

    if (options.diagnose) {
        const auto count = [&](EvaluationReport::Causes& c, const OfferDiagnosis& d) {
            c.counts[std::size_t(d.cause)] += 1;
            if (d.cause == OfferCause::BelowOffer) {
                // Three bins by how far the detector's best fell: -0.5 goes to bin 0, -2 to bin 1
                // and -4 to bin 2. PrintCauses heads its columns in this order.
                c.belowByLogit[d.bestLogit >= -1 ? 0 : d.bestLogit >= -3 ? 1 : 2] += 1;
            }
            c.roughButRated += d.roughButRated;
            if (d.cause == OfferCause::PickedAside) {
                // Bins by distance of the pick: up to one band, then less than a page, then a page
                // or more.
                c.asideBy[d.pickedAt <= kBytesPerBand ? 0 : d.pickedAt < kPageBytes ? 1 : 2] += 1;
            }
            // Of the pictures lost after the first stage, those that the verifier scored below a
            // candidate; the rest of that cause were left out later.
            c.lostRefused += d.cause == OfferCause::LostLater && d.verified < kCandidateScore;
        };
        EvaluationReport::Causes all;
        for (const SourceFamily& f : kFamilies) {
            EvaluationReport::Causes row;
            row.family = &f;
            for (std::size_t i = 0; i < planned.size(); ++i) {
                if (planned[i].background == &f || planned[i].picture == &f) {
                    count(row, diagnoses[i]);
                }
            }
            // A family with no image in this run has all counts at zero and gets no row.
            if (row.counts != std::array<int, kOfferCauses>{}) {
                report.causes.push_back(row);
            }
        }
        // Counted afresh from the images, since adding up the rows would count each image twice,
        // once for each of its families. This row keeps no family, by which PrintCauses knows to
        // call it "all".
        for (const OfferDiagnosis& d : diagnoses) {
            count(all, d);
        }
        report.causes.push_back(all);
    }
    for (const SourceFamily& f : kFamilies) {
        if (!InFold(f, options.fold)) {
            continue;
        }
        FamilyFigures row;
        row.family = &f;
        row.heldOut = HeldOut(f, options.trainedOn);
        for (std::size_t i = 0; i < planned.size(); ++i) {
            if (planned[i].background == &f || planned[i].picture == &f) {
                Add(row.figures, outcomes[i]);
            }
        }
        for (std::size_t c = 0; c < clean.size(); ++c) {
            // Only a picture-free background matches here; other families keep no false figures,
            // and PrintReport leaves their column empty.
            if (clean[c] == &f) {
                row.falseMiB = perFamily;
                for (int k = 0; k < perFamily; ++k) {
                    row.falseCandidates += falseCounts[c * std::size_t(perFamily) + std::size_t(k)];
                }
                report.falseMiB += row.falseMiB;
                report.falseCandidates += row.falseCandidates;
            }
        }
        report.families.push_back(row);
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        Add(report.all, outcomes[i]);
        // Both families must be held out. With a model trained on fold A, a picture of B in a
        // background of A is left out of these figures, as the model has seen the background.
        if (HeldOut(*planned[i].background, options.trainedOn) &&
            HeldOut(*planned[i].picture, options.trainedOn)) {
            Add(report.heldOut, outcomes[i]);
        }
        if (!misses[i].description.empty()) {
            report.misses.push_back(misses[i]);
        }
    }
    return report;
}

// The temporary strings whose c_str() is passed here live until the end of the full call, so the
// pointers hold while fprintf reads them; storing one in a variable first would leave it dangling.
void PrintReport(const EvaluationReport& report, std::FILE* out, bool listMisses) {
    const auto& o = report.options;
    std::fprintf(
        out, "finder evaluation: folds %s, model trained on %s, seed %llu, %d images a pair\n",
        o.fold < 0 ? "A and B" : std::string(FoldName(o.fold)).c_str(),
        o.trainedOn < 0 ? "neither fold (held-out: every family)"
        : o.trainedOn == kBothFolds
            ? (o.fold == kHeldOutFold ? "folds A and B (held-out: every family of fold C)"
                                      : "both folds (held-out: no family; training figures)")
            : ("fold " + std::string(FoldName(o.trainedOn))).c_str(),
        static_cast<unsigned long long>(o.seed), o.imagesPerPair);
    std::fprintf(out, "%-16s %-10s %4s %-8s %6s %6s %6s %6s %5s %9s\n", "family", "kind", "fold",
                 "set", "images", "near", "exact", "first", "none", "false/MiB");
    for (const FamilyFigures& row : report.families) {
        const Figures& f = row.figures;
        char falseText[32] = "";
        if (row.falseMiB > 0) {
            std::snprintf(falseText, sizeof falseText, "%9.2f", row.falseCandidates / row.falseMiB);
        }
        std::fprintf(out, "%-16s %-10s %4s %-8s %6d %6.3f %6.3f %6.3f %5d %9s\n",
                     std::string(row.family->name).c_str(),
                     row.family->kind == SourceKind::Picture ? "picture" : "background",
                     std::string(FoldName(row.family->fold)).c_str(),
                     row.heldOut ? "held-out" : "training", f.pictures, f.nearShare(),
                     f.exactShare(), f.firstShare(), f.none, falseText);
    }
    const Figures& a = report.all;
    std::fprintf(out, "%-16s %-10s %4s %-8s %6d %6.3f %6.3f %6.3f %5d %9.2f\n", "all", "", "", "",
                 a.pictures, a.nearShare(), a.exactShare(), a.firstShare(), a.none,
                 report.falsePerMiB());
    const Figures& h = report.heldOut;
    std::fprintf(out, "%-16s %-10s %4s %-8s %6d %6.3f %6.3f %6.3f %5d\n", "all held-out", "", "",
                 "", h.pictures, h.nearShare(), h.exactShare(), h.firstShare(), h.none);
    std::fprintf(out, "none: images that gave no candidate at all\n");
    std::fprintf(
        out, "false/MiB: candidates of score >= %.1f per MiB of picture-free families (%.0f MiB)\n",
        kCandidateScore, report.falseMiB);
    if (listMisses) {
        for (const Miss& m : report.misses) {
            std::fprintf(out, "miss: %s -> %s\n", m.description.c_str(), m.found.c_str());
        }
    }
}

void PrintCauses(const EvaluationReport& report, std::FILE* out) {
    std::fprintf(out,
                 "why the picture was not listed: seed %llu, %d images a pair, offers from %.2f "
                 "logits\n",
                 static_cast<unsigned long long>(report.options.seed), report.options.imagesPerPair,
                 report.options.offerLogits);
    std::fprintf(out, "%-16s %6s", "family", "images");
    for (int c = 0; c < kOfferCauses; ++c) {
        std::fprintf(out, " %12s", std::string(OfferCauseName(OfferCause(c))).c_str());
    }
    std::fprintf(
        out, "  below offer: >-1 -1..-3 <-3  rough rated  lost refused  aside: band page more\n");
    for (const EvaluationReport::Causes& row : report.causes) {
        // Each diagnosis adds one to exactly one cause, so the sum of the causes is the number of
        // images in the row, listed ones included.
        int images = 0;
        for (const int n : row.counts) {
            images += n;
        }
        std::fprintf(out, "%-16s %6d", row.family ? std::string(row.family->name).c_str() : "all",
                     images);
        for (const int n : row.counts) {
            std::fprintf(out, " %12d", n);
        }
        std::fprintf(out, "  %15d %5d %4d  %11d  %12d  %11d %4d %4d\n", row.belowByLogit[0],
                     row.belowByLogit[1], row.belowByLogit[2], row.roughButRated, row.lostRefused,
                     row.asideBy[0], row.asideBy[1], row.asideBy[2]);
    }
    std::fprintf(out,
                 "listed: near among the ten best; lost later: offered by the first stage, left "
                 "out by the verifier or the listing (refused: verifier below %.1f); picked "
                 "aside / long cluster: offered, the cluster (of 16 pages or less / more) took "
                 "other offsets; below offer: the detector's best near the picture; rough: its "
                 "blocks skipped (rated: the detector would offer it); blank: under %d pixels "
                 "of minority ink\n",
                 kCandidateScore, kLeastInk);
}

}  // namespace kestrow::sources
