#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "offer_diagnosis.h"
#include "page_scanner.h"
#include "source_families.h"
#include "source_files.h"

// The finder measured on real sources, family by family: pictures of each picture family
// planted in backgrounds of each background family, and candidates counted on real files
// that hold no picture.
namespace kestrow::sources {

// A scan to measure: the candidates of an image, best first. ScanImage unless told otherwise,
// so that a model in the making can be measured before it is compiled in.
using ScanFunction =
    std::function<std::vector<ScanCandidate>(std::span<const std::uint8_t> image, std::size_t top)>;

// A candidate this close to a page of the picture has found it: the picture shows whole,
// shifted by a few columns.
inline constexpr std::int64_t kNearBytes = 8;
// The score from which a candidate is shown to the user as one.
inline constexpr double kCandidateScore = 0.5;

struct EvaluationOptions {
    int fold = -1;       // the fold whose families are measured; -1 both of the rotation, A and B
    int trainedOn = -1;  // the fold the measured model learned from, kBothFolds, or -1 neither
    std::uint64_t seed = 1;
    int imagesPerPair = 2;  // images of each picture family in each background family
    std::size_t imageBytes = std::size_t{1} << 20;
    int falseMiB = 4;  // MiB of each picture-free family scanned for false candidates
    int threads = 4;
    ScanFunction scan;
    // Also tell, for each image, why the scan did not list its picture (DiagnoseOffer).
    bool diagnose = false;
    // The first stage's least evidence of an offer, in logits (ScanOptions::offerLogits): of
    // the scan measured unless options.scan is told, and of the diagnosis.
    double offerLogits = kOfferLogits;
};

struct Figures {
    int pictures = 0;
    int near = 0;   // a true page within kNearBytes among the ten best
    int exact = 0;  // a true page's offset among the ten best
    int first = 0;  // the best candidate near a true page
    int none = 0;   // no candidate at all

    double nearShare() const { return pictures ? double(near) / pictures : 0; }
    double exactShare() const { return pictures ? double(exact) / pictures : 0; }
    double firstShare() const { return pictures ? double(first) / pictures : 0; }
};

struct FamilyFigures {
    const SourceFamily* family = nullptr;
    Figures figures;
    bool heldOut = true;  // the family is not in the fold the model learned from
    double falseMiB = 0;  // picture-free MiB scanned for false candidates (0: not measured)
    int falseCandidates = 0;
};

struct Miss {
    std::string description;  // the image: picture, background, offset, what was drawn
    std::string found;        // the best candidates' offsets and scores
};

struct EvaluationReport {
    EvaluationOptions options;
    std::vector<FamilyFigures> families;  // in the table's order
    Figures all;
    Figures heldOut;  // the images whose picture and background families are both held out
    double falseMiB = 0;
    int falseCandidates = 0;
    std::vector<Miss> misses;
    // With options.diagnose: the causes by family, picture and background alike, and of all.
    struct Causes {
        const SourceFamily* family = nullptr;  // nullptr: all images
        std::array<int, kOfferCauses> counts{};
        int belowByLogit[3] = {};  // of BelowOffer: above -1, -1 to -3, below -3 logits
        int roughButRated = 0;
        int asideBy[3] = {};  // of PickedAside: the nearest pick within a band, a page, beyond
        int lostRefused = 0;  // of LostLater: the verifier's score below kCandidateScore
    };
    std::vector<Causes> causes;

    double falsePerMiB() const { return falseMiB > 0 ? falseCandidates / falseMiB : 0; }
};

// Runs work(i) for i in [0, count) on threads, the calling thread one of them, and throws the
// first failure here once every thread has stopped: after a failure no job is taken.
void InParallel(int count, int threads, const std::function<void(int)>& work);

// Whether a family's figures are held out for a model that learned from trainedOn: fold C's
// always are, since nothing learns from it.
bool HeldOut(const SourceFamily& family, int trainedOn);

// The MiB of a picture-free family, number mib of those that an evaluation of seed scans for
// false candidates.
Bytes PictureFreeMiB(const SourceFamily& family, std::uint64_t seed, int mib);
// How many candidates a MiB of picture-free bytes may show before the count stops: enough
// that a font's glyph table, the worst, is counted whole.
inline constexpr std::size_t kFalseTop = 1 << 14;

// Builds the images and scans them. Needs a QGuiApplication for drawing the pictures. Throws
// SourcesMissingError when a family's files are not installed.
EvaluationReport EvaluateFinder(const EvaluationOptions& options);

// The report as a table, a line per family, saying which figures are held out.
void PrintReport(const EvaluationReport& report, std::FILE* out, bool listMisses = false);

// The table of causes of a report made with options.diagnose.
void PrintCauses(const EvaluationReport& report, std::FILE* out);

}  // namespace kestrow::sources
