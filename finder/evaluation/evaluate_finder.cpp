// Measures the finder on real sources, family by family, and prints the table.
//
//   evaluate_finder [--fold A|B|AB|C] [--trained-on A|B|AB] [--seed N] [--images N] [--false-mib N]
//                   [--threads N] [--offer-logits X] [--misses] [--causes]
//                   [--sheet PICTURE.png] [--image BACKGROUND PICTURE OUT.fls]
//
// Without --fold, the families of folds A and B are measured. Fold C's are measured only with
// --fold C: nothing learns from them and nothing is chosen by them, so that their figures,
// measured once, are the held-out ones of the model shipped (learned from A and B, as
// --fold C takes unless told otherwise).
// --offer-logits measures the scan with the first stage offering pages from X logits of the
// detector's evidence on, in place of the scan's own (kOfferLogits); the verifier is the one
// compiled in, which learned from the offers of the build's setting.
// --causes also tells, for each family, why the scan did not list its pictures: which stage
// of the first stage's lost them, or that the verifier or the listing did.
// --sheet draws eight pictures of every picture family of the folds (--fold), a row each,
// instead of measuring.
// --image writes one evaluation image of 1 MiB, a picture family's picture planted in a
// background family's bytes by --seed, and prints where the picture lies, for a look at it
// with kestrow-cli.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "evaluation_image.h"
#include "finder_evaluation.h"
#include "picture_sources.h"

namespace {

using namespace kestrow;
using namespace kestrow::sources;

[[noreturn]] void Usage(const char* why) {
    std::fprintf(
        stderr,
        "evaluate_finder: %s\n"
        "usage: evaluate_finder [--fold A|B|AB|C] [--trained-on A|B|AB] [--seed N] [--images N]\n"
        "                       [--false-mib N] [--threads N] [--offer-logits X] [--misses]\n"
        "                       [--causes] [--sheet FILE.png]\n",
        why);
    std::exit(2);
}

long Number(const char* text, const char* option) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) {
        Usage((std::string(option) + " takes a whole number of 0 or more").c_str());
    }
    return value;
}

// A seed: any 64-bit number, as the seeds of the evaluation's own images are (SeedFor), so
// that --image can write one of them.
std::uint64_t Seed(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull takes a sign and white space before the digits, and "-1" as the largest seed.
    if (!(text[0] >= '0' && text[0] <= '9') || *end != '\0' || errno == ERANGE) {
        Usage("--seed takes a whole number from 0 to 18446744073709551615");
    }
    return std::uint64_t(value);
}

double Logits(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        Usage((std::string(option) + " takes a number of logits").c_str());
    }
    return value;
}

// Eight pictures of each picture family at three times their size, a row a family, the
// first frame of a run.
QImage PictureSheet(std::uint64_t seed, int fold) {
    constexpr int kScale = 3;
    constexpr int kGap = 4;
    const auto families = FamiliesOf(SourceKind::Picture, fold);
    QImage sheet(8 * (kColumns * kScale + kGap), int(families.size()) * (kRows * kScale + kGap),
                 QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    for (std::size_t row = 0; row < families.size(); ++row) {
        for (int i = 0; i < 8; ++i) {
            const SourcePicture picture =
                DrawSourcePicture(*families[row], seed + std::uint64_t(i));
            const PageBytes& page = picture.frames.front();
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < kColumns; ++x) {
                    const bool ink = (page[std::size_t(y / 8 * kColumns + x)] >> (y % 8)) & 1;
                    const QRgb colour = ink ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                    for (int dy = 0; dy < kScale; ++dy) {
                        for (int dx = 0; dx < kScale; ++dx) {
                            sheet.setPixel(i * (kColumns * kScale + kGap) + x * kScale + dx,
                                           int(row) * (kRows * kScale + kGap) + y * kScale + dy,
                                           colour);
                        }
                    }
                }
            }
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Some installed icons carry a colour profile that libpng calls wrong; they draw right.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio.warning=false");
    EvaluationOptions options;
    bool misses = false;
    bool trainedOnTold = false;
    std::string sheet;
    std::vector<std::string> image;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage((arg + " needs a value").c_str());
            }
            return argv[++i];
        };
        if (arg == "--fold") {
            options.fold = FoldNamed(value());
            if (options.fold < 0) {
                Usage("--fold is A, B, AB or C");
            }
            if (options.fold == kBothFolds) {
                options.fold = -1;
            }
        } else if (arg == "--trained-on") {
            options.trainedOn = FoldNamed(value());
            if (options.trainedOn < 0 || options.trainedOn == kHeldOutFold) {
                Usage("--trained-on is A, B or AB");
            }
            trainedOnTold = true;
        } else if (arg == "--seed") {
            options.seed = Seed(value());
        } else if (arg == "--images") {
            options.imagesPerPair = int(Number(value(), "--images"));
        } else if (arg == "--false-mib") {
            options.falseMiB = int(Number(value(), "--false-mib"));
        } else if (arg == "--threads") {
            options.threads = std::max(1, int(Number(value(), "--threads")));
        } else if (arg == "--offer-logits") {
            options.offerLogits = Logits(value(), "--offer-logits");
        } else if (arg == "--sheet") {
            sheet = value();
        } else if (arg == "--image") {
            for (int k = 0; k < 3; ++k) {
                image.push_back(value());
            }
        } else if (arg == "--misses") {
            misses = true;
        } else if (arg == "--causes") {
            options.diagnose = true;
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    if (options.fold == kHeldOutFold && !trainedOnTold) {
        options.trainedOn = kBothFolds;  // the model compiled in
    }
    QGuiApplication app(argc, argv);
    try {
        if (!sheet.empty()) {
            if (!PictureSheet(options.seed, options.fold).save(QString::fromStdString(sheet))) {
                std::fprintf(stderr, "evaluate_finder: could not write %s\n", sheet.c_str());
                return 1;
            }
            return 0;
        }
        if (!image.empty()) {
            const SourceFamily* background = FamilyNamed(image[0]);
            const SourceFamily* picture = FamilyNamed(image[1]);
            if (background == nullptr || background->kind != SourceKind::Background ||
                picture == nullptr || picture->kind != SourceKind::Picture) {
                Usage("--image takes a background family, a picture family and a file");
            }
            const EvaluationImage made = MakeEvaluationImage(*background, *picture, options.seed);
            std::FILE* out = std::fopen(image[2].c_str(), "wb");
            if (out == nullptr ||
                std::fwrite(made.bytes.data(), 1, made.bytes.size(), out) != made.bytes.size() ||
                std::fclose(out) != 0) {
                std::fprintf(stderr, "evaluate_finder: could not write %s\n", image[2].c_str());
                return 1;
            }
            std::printf("%s\n", made.description.c_str());
            for (const std::int64_t at : made.truth) {
                std::printf("page at %lld\n", static_cast<long long>(at));
            }
            return 0;
        }
        const EvaluationReport report = EvaluateFinder(options);
        PrintReport(report, stdout, misses);
        if (options.diagnose) {
            PrintCauses(report, stdout);
        }
    } catch (const kestrow::Error& e) {
        std::fprintf(stderr, "evaluate_finder: %s\n", e.what());
        return 1;
    }
    return 0;
}
