// Learns the page scanner's picture model from pictures that Kestrow draws itself, and writes
// it as the table that core/page_model.cpp includes:
//   page_model_training > core/page_model_table.inc
// scripts/train_page_model.sh builds and runs it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "page_corpus.h"
#include "page_model.h"
#include "picture_operations.h"

namespace {

using namespace kestrow;

// The training pictures' seed, apart from those of the tests and the benchmarks.
constexpr std::uint64_t kTrainingSeed = 0x7EA1'2018;
constexpr std::size_t kTrainingPictures = 30000;

struct Counts {
    std::vector<std::array<double, 2>> pixel = std::vector<std::array<double, 2>>(kContexts);
    std::vector<std::array<double, 2>> edge = std::vector<std::array<double, 2>>(kEdgeContexts);
    std::vector<std::array<double, 2>> skip = std::vector<std::array<double, 2>>(kContexts);
    std::array<double, kSeamPatterns> seam{};

    void add(const PageBytes& page) {
        for (int p = 0; p < kPageBytes; ++p) {
            const unsigned b = page[std::size_t(p)];
            const bool left = p % kBytesPerBand != 0;
            for (int k = 0; k < 8; ++k) {
                const int v = int((b >> k) & 1u);
                edge[std::size_t(EdgeContext(b, k))][std::size_t(v)] += 1;
                if (left) {
                    const unsigned a = page[std::size_t(p - 1)];
                    pixel[std::size_t(PixelContext(a, b, k))][std::size_t(v)] += 1;
                }
                if (p % kBytesPerBand >= 2) {
                    const unsigned a2 = page[std::size_t(p - 2)];
                    skip[std::size_t(PixelContext(a2, b, k))][std::size_t(v)] += 1;
                }
            }
            if (p >= kBytesPerBand) {
                seam[std::size_t(SeamPattern(page[std::size_t(p - kBytesPerBand)], b))] += 1;
            }
        }
    }
};

// What a pixel of this value saves, in 1/kWeightScale of a bit, where the picture model
// predicts it, against a coin toss: every byte that is no picture looks like noise to a model
// of pictures, so that the sum over a page is the evidence that it is one.
int Weight(const std::array<double, 2>& counts, int value) {
    const double p = (counts[std::size_t(value)] + 0.5) / (counts[0] + counts[1] + 1);
    return int(std::lround(kWeightScale * (1 + std::log2(p))));
}

// Prints a table of weights at 2 * context + value, less given(context, value) where given.
// A pixel of the colour of all its neighbours is no evidence, so that its weight is at most 0:
// blank padding is as likely around a picture as anywhere, and a page of it is no picture.
void PrintTable(const std::vector<std::array<double, 2>>& counts,
                const std::function<int(std::size_t, int)>& given = {}) {
    std::printf("{{\n");
    const std::size_t all = counts.size() - 1;  // every neighbour dark
    for (std::size_t c = 0; c < counts.size(); c += 8) {
        std::printf("   ");
        for (std::size_t i = c; i < c + 8 && i < counts.size(); ++i) {
            const int zero = Weight(counts[i], 0) - (given ? given(i, 0) : 0);
            const int one = Weight(counts[i], 1) - (given ? given(i, 1) : 0);
            std::printf(" %d, %d,", i == 0 ? std::min(zero, 0) : zero,
                        i == all ? std::min(one, 0) : one);
        }
        std::printf("\n");
    }
    std::printf("}},\n");
}

// How much likelier each pattern of the four pixels across a seam is in pictures than if the
// two bands had nothing to do with each other: the product of the chances of its upper and
// its lower two pixels. Bytes whose bands do not join up, such as a font's or a table's, show
// no more continuity across seams than that. Flat patterns are no evidence, as above.
void PrintSeams(const std::array<double, kSeamPatterns>& counts) {
    double total = 0;
    std::array<double, 4> upper{};
    std::array<double, 4> lower{};
    for (int pattern = 0; pattern < kSeamPatterns; ++pattern) {
        total += counts[std::size_t(pattern)];
        upper[std::size_t(pattern >> 2)] += counts[std::size_t(pattern)];
        lower[std::size_t(pattern & 3)] += counts[std::size_t(pattern)];
    }
    std::printf("{{");
    for (int pattern = 0; pattern < kSeamPatterns; ++pattern) {
        const double joint = (counts[std::size_t(pattern)] + 0.5) / (total + 8);
        const double apart = (upper[std::size_t(pattern >> 2)] + 0.5) / (total + 2) *
                             (lower[std::size_t(pattern & 3)] + 0.5) / (total + 2);
        const int weight = int(std::lround(kWeightScale * std::log2(joint / apart)));
        const bool flat = pattern == 0 || pattern == kSeamPatterns - 1;
        std::printf("%s%d", pattern ? ", " : "", flat ? std::min(weight, 0) : weight);
    }
    std::printf("}},\n");
}

}  // namespace

// The kinds of picture that each model learns: line drawings, and grey shading, whose
// pixels follow other rules.
bool LearnsFrom(int model, corpus::Drawing drawing) {
    return (drawing == corpus::Drawing::Dithered) == (model == 1);
}

int main() {
    std::printf(
        "// Made by tools/page_model_training.cpp from %zu pictures a model; do not edit.\n",
        kTrainingPictures);
    for (int model = 0; model < kPageModels; ++model) {
        corpus::Seeded random(kTrainingSeed + std::uint64_t(model));
        Counts counts;
        for (std::size_t i = 0, learned = 0; learned < kTrainingPictures; ++i) {
            const auto drawing = corpus::kDrawings[i % corpus::kDrawings.size()].kind;
            if (!LearnsFrom(model, drawing)) {
                continue;
            }
            CellGrid cells = corpus::DrawPicture(drawing, random);
            counts.add(EncodePageBytes(cells));
            // The negative of a picture is as much a picture: the model favours neither colour.
            Invert(cells);
            counts.add(EncodePageBytes(cells));
            ++learned;
        }
        std::printf("{\n");
        PrintTable(counts.pixel);
        PrintTable(counts.edge);
        // The column two to the left adds what it tells beyond the pixel's own column: its
        // weight less that of the own column alone, which the left column's weight already
        // counts.
        PrintTable(counts.skip, [&](std::size_t context, int value) {
            return Weight(counts.edge[context >> 3], value);
        });
        PrintSeams(counts.seam);
        std::printf("},\n");
    }
    return 0;
}
