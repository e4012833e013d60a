// The finder on real sources (finder/sources): pictures of every picture family planted in
// backgrounds of every background family, cut from installed Debian packages, and false
// candidates on picture-free real files. Five seeds, each building its own images; every
// figure is the median of the five. Only the families that the model measured did not learn
// from count. The compiled-in first stage learned from the project's corpus, none of these
// families, but the verifier after it learned from all of them, on images of other seeds: by
// default the figures are printed as training figures, named "-trained", as with
// --trained-on AB. The verifier's held-out figures are those of
// finder/training/verifier_report.md, which scripts/train_page_verifier.sh writes from a
// verifier learned on one fold and measured on the other. A model trained on fold A is
// measured here with --fold B --trained-on A, and the other way round. Without --fold, folds
// A and B are measured; fold C, which nothing learns from, only with --fold C.

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "finder_evaluation.h"
#include "ratio_report.h"

namespace {

using namespace kestrow;
using namespace kestrow::sources;

constexpr int kSeeds = 5;
constexpr int kImagesPerPair = 3;
constexpr int kFalseMiB = 2;

// The figures that the finder must reach on every family, not only on average.
constexpr double kNearGoal = 0.97;
constexpr double kExactGoal = 0.90;
constexpr double kFirstGoal = 0.85;
constexpr double kFalsePerMiBGoal = 0.2;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double MedianOf(const std::vector<EvaluationReport>& reports,
                const std::function<double(const EvaluationReport&)>& figure) {
    std::vector<double> values;
    for (const auto& r : reports) {
        values.push_back(figure(r));
    }
    return Median(values);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Some installed icons carry a colour profile that libpng calls wrong; they draw right.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio.warning=false");
    QGuiApplication app(argc, argv);
    EvaluationOptions options;
    // The compiled-in verifier learned from both folds.
    options.trainedOn = kBothFolds;
    // Other options are the other benchmarks' (bench.sh gives every one the same).
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--fold" && arg != "--trained-on") {
            continue;
        }
        const int fold = i + 1 < argc ? FoldNamed(argv[++i]) : -1;
        if (arg == "--fold" && fold >= 0) {
            options.fold = fold == kBothFolds ? -1 : fold;
        } else if (arg == "--trained-on" && fold >= 0 && fold != kHeldOutFold) {
            options.trainedOn = fold;
        } else {
            // Else the figures of another fold than asked would pass for the ones asked.
            std::fprintf(stderr,
                         "usage: source_scan_bench [--fold A|B|AB|C] [--trained-on A|B|AB]\n");
            return 2;
        }
    }
    options.imagesPerPair = kImagesPerPair;
    options.falseMiB = kFalseMiB;
    options.threads = 6;

    std::vector<EvaluationReport> reports;
    try {
        for (int seed = 1; seed <= kSeeds; ++seed) {
            options.seed = std::uint64_t(seed);
            reports.push_back(EvaluateFinder(options));
        }
    } catch (const Error& e) {
        std::printf("real sources not measured: %s\n", e.what());
        return 0;
    }
    PrintReport(reports.front(), stdout);

    // A line per family, then the worst family and all together: of the held-out families
    // only, or, where the model learned from every family, of all as training figures.
    const auto& rows = reports.front().families;
    const bool anyHeldOut =
        std::any_of(rows.begin(), rows.end(), [](const FamilyFigures& r) { return r.heldOut; });
    const std::string suffix = anyHeldOut ? "" : "-trained";
    double worstNear = 1;
    double worstExact = 1;
    double worstFirst = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].heldOut != anyHeldOut) {
            continue;
        }
        const auto share = [&](double (Figures::*of)() const) {
            return MedianOf(
                reports, [&](const EvaluationReport& r) { return (r.families[i].figures.*of)(); });
        };
        const double near = share(&Figures::nearShare);
        const double exact = share(&Figures::exactShare);
        const double first = share(&Figures::firstShare);
        worstNear = std::min(worstNear, near);
        worstExact = std::min(worstExact, exact);
        worstFirst = std::min(worstFirst, first);
        std::printf(
            "family %-16s fold %s %s: near %.2f exact %.2f first %.2f"
            " goal >= %.2f %.2f %.2f",
            std::string(rows[i].family->name).c_str(),
            std::string(FoldName(rows[i].family->fold)).c_str(),
            rows[i].heldOut ? "held-out" : "training", near, exact, first, kNearGoal, kExactGoal,
            kFirstGoal);
        if (rows[i].falseMiB > 0) {
            std::printf(", false per MiB %.2f", MedianOf(reports, [&](const EvaluationReport& r) {
                            return r.families[i].falseCandidates / r.families[i].falseMiB;
                        }));
        }
        std::printf("\n");
    }
    const auto overall = [&](double (Figures::*of)() const) {
        return MedianOf(reports, [&](const EvaluationReport& r) {
            return ((anyHeldOut ? r.heldOut : r.all).*of)();
        });
    };
    bench::PrintAtLeast("scan-recall" + suffix, overall(&Figures::nearShare), kNearGoal);
    bench::PrintAtLeast("scan-exact" + suffix, overall(&Figures::exactShare), kExactGoal);
    bench::PrintAtLeast("scan-first" + suffix, overall(&Figures::firstShare), kFirstGoal);
    bench::PrintAtLeast("scan-recall-worst-family" + suffix, worstNear, kNearGoal);
    bench::PrintAtLeast("scan-exact-worst-family" + suffix, worstExact, kExactGoal);
    bench::PrintAtLeast("scan-first-worst-family" + suffix, worstFirst, kFirstGoal);
    // False candidates count over the held-out picture-free families, or all where none is.
    bench::PrintRatio("scan-false-per-mib" + suffix,
                      MedianOf(reports,
                               [&](const EvaluationReport& r) {
                                   double mib = 0;
                                   int found = 0;
                                   for (const FamilyFigures& row : r.families) {
                                       if (row.heldOut == anyHeldOut) {
                                           mib += row.falseMiB;
                                           found += row.falseCandidates;
                                       }
                                   }
                                   return mib > 0 ? found / mib : 0;
                               }),
                      kFalsePerMiBGoal);
    return 0;
}
