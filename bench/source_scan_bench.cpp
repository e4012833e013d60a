// The finder on real sources (finder/sources): pictures of every picture family planted in
// backgrounds of every background family, cut from installed Debian packages, and false
// candidates on picture-free real files. Five seeds, each building its own images; every
// figure is the median of the five. Only the families that the model measured did not learn
// from count. The compiled-in first stage learned from the project's corpus, none of these
// families, but the verifier after it learned from all of them, on images of other seeds: a
// run without --trained-on marks every family held out, and its figures are the verifier's
// training figures. The held-out figures of the verifier are those of
// finder/training/verifier_report.md, which scripts/train_page_verifier.sh writes from a
// verifier learned on one fold and measured on the other; a model trained on fold A is
// measured here with --fold B --trained-on A, and the other way round.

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
constexpr int kImagesPerPair = 2;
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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--fold") {
            options.fold = FoldNamed(argv[i + 1]);
        } else if (arg == "--trained-on") {
            options.trainedOn = FoldNamed(argv[i + 1]);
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

    // A line per family, held-out ones only, then the worst of them and all together.
    double worstNear = 1;
    double worstExact = 1;
    double worstFirst = 1;
    const auto& rows = reports.front().families;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].heldOut) {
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
            "family %-16s fold %s held-out: near %.2f exact %.2f first %.2f"
            " goal >= %.2f %.2f %.2f",
            std::string(rows[i].family->name).c_str(),
            std::string(FoldName(rows[i].family->fold)).c_str(), near, exact, first, kNearGoal,
            kExactGoal, kFirstGoal);
        if (rows[i].falseMiB > 0) {
            std::printf(", false per MiB %.2f", MedianOf(reports, [&](const EvaluationReport& r) {
                            return r.families[i].falseCandidates / r.families[i].falseMiB;
                        }));
        }
        std::printf("\n");
    }
    bench::PrintAtLeast(
        "scan-recall",
        MedianOf(reports, [](const EvaluationReport& r) { return r.heldOut.nearShare(); }),
        kNearGoal);
    bench::PrintAtLeast(
        "scan-exact",
        MedianOf(reports, [](const EvaluationReport& r) { return r.heldOut.exactShare(); }),
        kExactGoal);
    bench::PrintAtLeast(
        "scan-first",
        MedianOf(reports, [](const EvaluationReport& r) { return r.heldOut.firstShare(); }),
        kFirstGoal);
    bench::PrintAtLeast("scan-recall-worst-family", worstNear, kNearGoal);
    bench::PrintAtLeast("scan-exact-worst-family", worstExact, kExactGoal);
    bench::PrintAtLeast("scan-first-worst-family", worstFirst, kFirstGoal);
    bench::PrintRatio("scan-false-per-mib",
                      MedianOf(reports, [](const EvaluationReport& r) { return r.falsePerMiB(); }),
                      kFalsePerMiBGoal);
    return 0;
}
