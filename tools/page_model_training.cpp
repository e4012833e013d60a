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
constexpr int kTrainingPictures = 40000;

struct Counts {
    std::vector<std::array<double, 2>> pixel = std::vector<std::array<double, 2>>(kContexts);
    std::vector<std::array<double, 2>> edge = std::vector<std::array<double, 2>>(kEdgeContexts);
    std::vector<std::array<double, 2>> skip = std::vector<std::array<double, 2>>(kContexts);
    std::array<double, 2> seam{};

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
                seam[((page[std::size_t(p - kBytesPerBand)] >> 7) ^ b) & 1u] += 1;
            }
        }
    }
};

double Probability(const std::array<double, 2>& counts, int value) {
    return (counts[std::size_t(value)] + 0.5) / (counts[0] + counts[1] + 1);
}

// How much likelier a pixel of this value is in a picture than in other bytes, as the log of
// the ratio in 1/kWeightScale of a bit.
int Weight(const std::array<double, 2>& picture, const std::array<double, 2>& other, int value) {
    return int(std::lround(
        kWeightScale * std::log2(Probability(picture, value) * 2 + 0 * Probability(other, value))));
}

// A pixel of the colour of all its neighbours is no evidence (PrintTable keeps its weight
// at most 0): blank padding is as likely around a picture as anywhere, and a page of it is
// no picture.
// The weight of the column two to the left is what it adds to the pixel's own column:
// given in its context, less the weight in the own column's context (given), as the naive
// product of the two neighbours' evidence would count the own column twice.
void PrintTable(const std::vector<std::array<double, 2>>& picture,
                const std::vector<std::array<double, 2>>& other,
                const std::function<int(std::size_t, int)>& given = {}) {
    std::printf("{{\n");
    const std::size_t all = picture.size() - 1;  // every neighbour dark
    for (std::size_t c = 0; c < picture.size(); c += 8) {
        std::printf("   ");
        for (std::size_t i = c; i < c + 8 && i < picture.size(); ++i) {
            const int zero = Weight(picture[i], other[i], 0) - (given ? given(i, 0) : 0);
            const int one = Weight(picture[i], other[i], 1) - (given ? given(i, 1) : 0);
            std::printf(" %d, %d,", i == 0 ? std::min(zero, 0) : zero,
                        i == all ? std::min(one, 0) : one);
        }
        std::printf("\n");
    }
    std::printf("}},\n");
}

}  // namespace

int main() {
    corpus::Seeded random(kTrainingSeed);
    Counts counts;
    for (int n = 0; n < kTrainingPictures; ++n) {
        const auto drawing = corpus::kDrawings[std::size_t(n) % corpus::kDrawings.size()].kind;
        CellGrid cells = corpus::DrawPicture(drawing, random);
        counts.add(EncodePageBytes(cells));
        Invert(cells);
        counts.add(EncodePageBytes(cells));
    }
    // The other bytes: pages at unaligned offsets of every background kind alike.
    Counts other;
    std::vector<std::uint8_t> bytes(std::size_t{64} << 10);
    for (int n = 0; n < kTrainingPictures; ++n) {
        if (n % 64 == 0) {
            corpus::FillBackground(
                bytes, corpus::kBackgrounds[std::size_t(n / 64) % corpus::kBackgrounds.size()].kind,
                random);
        }
        const auto at =
            std::uniform_int_distribution<std::size_t>(0, bytes.size() - kPageBytes)(random);
        PageBytes page;
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), kPageBytes, page.begin());
        other.add(page);
        // The negative of a picture is a picture, and that of other bytes is none: the model
        // learns both alike, so that it favours neither dark nor light.
        for (std::uint8_t& byte : page) {
            byte = std::uint8_t(~byte);
        }
        other.add(page);
    }
    std::printf("// Made by tools/page_model_training.cpp from %d pictures; do not edit.\n",
                kTrainingPictures);
    PrintTable(counts.pixel, other.pixel);
    PrintTable(counts.edge, other.edge);
    PrintTable(counts.skip, other.skip, [&](std::size_t context, int value) {
        const std::size_t own = context >> 3;
        return Weight(counts.edge[own], other.edge[own], value);
    });
    std::printf("{{%d, %d}},\n", Weight(counts.seam, other.seam, 0),
                Weight(counts.seam, other.seam, 1));
    return 0;
}
