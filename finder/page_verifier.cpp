#include "page_verifier.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "cell_grid.h"
#include "page_evidence.h"
#include "page_model.h"
#include "page_roughness.h"

namespace kestrow {

namespace {

// The learned stumps, written by the trainer.
#include "page_verifier_model.inc"

static_assert(kVerifiedReach == 2 * kBytesPerBand + kFineReach);

// The least evidence of a candidate, in logits, from which the pages a band around it are
// tried, and how much more one of them must have to take its place. Trying them, with these
// two set by judgement and not tuned, raised the held-out figures of the real sources: framed
// text from 0.50 to 0.69 near (fold B), all of fold B from 0.65 to 0.69, and the false
// candidates per MiB from 2.14 to 0.82 (fold A) and 1.75 to 1.50 (fold B), as the verifier
// learned to tell a picture's own page from the pages a band off.
constexpr double kPlaceLeast = -3;
constexpr double kPlaceMargin = 0.5;

// Evidence below which a page is no picture whatever its costly features say: the verifier
// then gives that bound, below kPlaceLeast, and reads no more of the page. Set by judgement;
// the held-out figures of the real sources were the same to the last digit with it and
// without it, and it saves the costly features of most look-alikes.
constexpr double kHopeless = -6;
static_assert(kHopeless < kPlaceLeast);

// The least evidence of a candidate, in logits, from which the other offers of its cluster
// are read (VerifiedCandidate's alternatives): below it the candidate is taken for code or a
// table, whose clusters' offers cost the verifier's time and seldom hold a picture. Set on
// seed 1 of the real sources: reading them all gave 0.777 near at 40 % more processor time
// on code than none; from -4.5 logits the same at 15 %, from -4 0.775 at 8 %, from -3 0.770.
constexpr double kOthersLeast = -4;
// How much more likely another offer of the cluster must be to take a candidate's place. The
// verifier reads a picture shifted by a few columns much as it reads the picture: over the
// pages within 40 bytes of a drawing planted in a table its evidence wanders by a logit, so
// at half a logit a page 24 bytes off took the drawing's place (on the evaluation's seeds 2
// and 3 a logit finds one and two pictures fewer near of 440, and as many exact but one).
constexpr double kOthersMargin = 1;
static_assert(kHopeless < kOthersLeast);

// How far below its least a probe's page may be for the pages within kProbeReach of it to be
// read too, the best of which is the probe where it reaches the least: the first stage chose
// the probe as the best offer of a few bytes, and the verifier may find the picture's own page
// beside it, where a font's blank bytes tie its edge columns. Measured on the evaluation's
// seeds 1 and 2 (training figures), near / exact / first and false candidates per MiB: 0.839 /
// 0.714 / 0.832, 0.29 and 0.850 / 0.732 / 0.827, 0.17 without them; with a slack of 2 logits,
// 0.843 / 0.716 / 0.834, 0.29 and 0.852 / 0.732 / 0.830, 0.17 (column fonts, audio, data
// tables, frames; PSF fonts one exact fewer on each); 3 and 6 logits the same, 1 a picture
// fewer on seed 1; a reach of 16 bytes one more first on each seed at twice the pages read.
constexpr double kProbeSlack = 2;
constexpr std::int64_t kProbeReach = 8;

// A page with fewer pixels of ink than this shows nothing that anyone would take for a picture:
// padding with a byte or two of data in it. The fewest of any picture page that the verifier
// learns from (the real sources' training images) is 13; held out, a page of x86 .rodata with
// a single pixel of ink scored 0.97 (fold B of the rotation, seed 1). Its evidence is at most
// kHopeless, whatever the stumps say.
constexpr double kLeastInk = 8;

// Whether the page with these features shows too little ink to be a picture.
bool ShowsNothing(const VerifierFeatures& f) {
    return f[std::size_t(VerifierFeature::Ink)] * kCellCount < kLeastInk - 0.5;
}

constexpr std::string_view kFeatureNames[kVerifierFeatures] = {
    "detector",       "roughness",    "ink",
    "inverted",       "bands",        "columns",
    "rows",           "box fill",     "components",
    "largest shape",  "isolated",     "horizontal edges",
    "vertical edges", "seam edges",   "seam carry",
    "same beside",    "same at lag",  "periodic beyond",
    "ink period",     "kinds",        "repeated columns",
    "full columns",   "full rows",    "patterns 2x2",
    "patterns 3x3",   "context bits", "context bits/ink",
    "band spread",    "row phase",    "phase alike",
    "density smooth", "runs along",   "runs down",
    "solid",          "around ink",   "around alike",
    "phase blank",    "phase kinds",  "word steps",
    "word repeats",   "ends only",
};

// The page and the band on each side of it, with bytes outside the image as 0.
struct Window {
    std::array<std::uint8_t, kBytesPerBand + kPageBytes + kBytesPerBand> bytes{};

    Window(std::span<const std::uint8_t> image, std::int64_t offset) {
        const std::int64_t from = offset - kBytesPerBand;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::int64_t at = from + std::int64_t(i);
            if (at >= 0 && at < std::int64_t(image.size())) {
                bytes[i] = image[std::size_t(at)];
            }
        }
    }

    std::span<const std::uint8_t> page() const {
        return std::span(bytes).subspan(kBytesPerBand, kPageBytes);
    }
};

// The page's pixels, true for ink: the minority colour. Row y of column x is bit y % 8 of the
// byte of band y / 8 at column x.
class Ink {
  public:
    Ink(std::span<const std::uint8_t> page, bool inverted) {
        const std::uint8_t flip = inverted ? 0xFF : 0x00;
        // A row at a time, so that its pixels are set side by side.
        for (int band = 0; band < kBands; ++band) {
            const std::uint8_t* bytes = page.data() + band * kBytesPerBand;
            for (int r = 0; r < kRowsPerBand; ++r) {
                bool* row = pixels_.data() + index(0, band * kRowsPerBand + r);
                for (int x = 0; x < kColumns; ++x) {
                    row[x] = (((bytes[x] ^ flip) >> r) & 1) != 0;
                }
            }
        }
    }

    // Up to kMargin pixels outside the page, nothing is ink.
    bool at(int x, int y) const { return pixels_[index(x, y)]; }

    // The pixels with that margin, row after row, kWidth a row: pixel (x, y) at index(x, y).
    static constexpr int kMargin = 3;
    static constexpr int kWidth = kColumns + 2 * kMargin;
    using Pixels = std::array<bool, std::size_t(kWidth*(kRows + 2 * kMargin))>;
    const Pixels& pixels() const { return pixels_; }
    static std::size_t index(int x, int y) {
        return std::size_t((y + kMargin) * kWidth + x + kMargin);
    }

  private:
    Pixels pixels_{};
};

// The dark pixels of a byte.
int InkOf(std::uint8_t byte) {
    static const std::array<std::uint8_t, 256> kInk = [] {
        std::array<std::uint8_t, 256> ink{};
        for (int b = 0; b < 256; ++b) {
            ink[std::size_t(b)] = std::uint8_t(std::popcount(unsigned(b)));
        }
        return ink;
    }();
    return kInk[byte];
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(KESTROW_PORTABLE_PASSES)
#define KESTROW_WITH_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define KESTROW_WITH_POPCOUNT
#endif

// The bits set in a word, without the popcount instruction that the build does not ask for:
// the compiler gives the functions that KESTROW_WITH_POPCOUNT marks that instruction in their
// version for the processors that have it, the same count.
int BitsOf(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555'5555'5555'5555);
    v = (v & 0x3333'3333'3333'3333) + ((v >> 2) & 0x3333'3333'3333'3333);
    v = (v + (v >> 4)) & 0x0F0F'0F0F'0F0F'0F0F;
    return int((v * 0x0101'0101'0101'0101) >> 56);
}

// A byte's bits spread one to a byte: bit r of it as byte r, 0 or 1.
std::uint64_t RowsSpread(std::uint8_t byte) {
    static const std::array<std::uint64_t, 256> kSpread = [] {
        std::array<std::uint64_t, 256> spread{};
        for (int b = 0; b < 256; ++b) {
            for (int r = 0; r < 8; ++r) {
                spread[std::size_t(b)] |= std::uint64_t((b >> r) & 1) << (8 * r);
            }
        }
        return spread;
    }();
    return kSpread[byte];
}

// log2 of the counts that the context model keeps, which stay below kMostCount.
constexpr int kMostCount = 2 * kCellCount + 4;
// A table made once, before any page is read: the coder reads it at every pixel.
const std::vector<double> kLog2 = [] {
    std::vector<double> values(std::size_t{kMostCount});
    for (int i = 1; i < kMostCount; ++i) {
        values[std::size_t(i)] = std::log2(double(i));
    }
    return values;
}();
inline double Log2(int count) {
    return kLog2[std::size_t(count)];
}

double Entropy(const std::vector<int>& counts) {
    double total = 0;
    for (const int c : counts) {
        total += c;
    }
    double bits = 0;
    for (const int c : counts) {
        if (c > 0) {
            const double p = c / total;
            bits -= p * std::log2(p);
        }
    }
    return bits;
}

// The shapes of ink, 8-connected: how many, and the size of the largest.
std::pair<int, int> Shapes(const Ink& ink) {
    // The ink not yet reached, with the blank margin around the page, so that the eight
    // neighbours of a pixel lie each a fixed step from it.
    Ink::Pixels left = ink.pixels();
    constexpr int W = Ink::kWidth;
    constexpr std::array<int, 8> kSteps = {-W - 1, -W, -W + 1, -1, 1, W - 1, W, W + 1};
    // Each pixel is put on the stack once at most.
    std::array<int, kCellCount> stack;
    std::size_t depth = 0;
    int shapes = 0;
    int largest = 0;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const auto start = int(Ink::index(x, y));
            if (!left[std::size_t(start)]) {
                continue;
            }
            shapes += 1;
            int size = 0;
            stack[depth++] = start;
            left[std::size_t(start)] = false;
            while (depth > 0) {
                const int p = stack[--depth];
                size += 1;
                for (const int step : kSteps) {
                    const auto q = std::size_t(p + step);
                    if (left[q]) {
                        left[q] = false;
                        stack[depth++] = int(q);
                    }
                }
            }
            largest = std::max(largest, size);
        }
    }
    return {shapes, largest};
}

// The length in bits of the page under an adaptive model that predicts each pixel from ten
// neighbours already seen, as a one-bit picture coder does: pictures are short, bytes of code
// and data long.
double ContextBits(const Ink& ink) {
    std::vector<std::array<std::uint16_t, 2>> counts(std::size_t{1} << 10, {1, 1});
    double bits = 0;
    const auto at = [&](int x, int y) { return unsigned(ink.at(x, y)); };
    for (int y = 0; y < kRows; ++y) {
        // The context's pixels of each row, moved along a pixel at a step: of row y those at
        // x - 1, x - 2 and x - 3 as bits 0 to 2; of row y - 1 those from x - 2 to x + 2 as
        // bits 0 to 4; of row y - 2 those at x and x - 1 as bits 0 and 1. The same contexts as
        // read pixel by pixel, in the same order, so the same sum of the same terms.
        unsigned here = 0;
        unsigned above = at(0, y - 1) << 2 | at(1, y - 1) << 3 | at(2, y - 1) << 4;
        unsigned twoAbove = at(0, y - 2);
        for (int x = 0; x < kColumns; ++x) {
            const unsigned context = here | above << 3 | twoAbove << 8;
            auto& c = counts[context];
            const bool pixel = ink.at(x, y);
            bits -= Log2(c[pixel]) - Log2(c[0] + c[1]);
            c[pixel] += 2;
            here = (here << 1 | unsigned(pixel)) & 7;
            above = above >> 1 | at(x + 3, y - 1) << 4;
            twoAbove = (twoAbove << 1 | at(x + 1, y - 2)) & 3;
        }
    }
    return bits;
}

// The 2 x 2 patterns of sixteen rows of pixels given as two bands of bytes (each byte a column
// of eight), normalised; for the surroundings of a page.
KESTROW_WITH_POPCOUNT std::array<double, 16> BandPatterns(std::span<const std::uint8_t> bands,
                                                          bool inverted) {
    // Each column's sixteen pixels as a mask, bit y for row y, and the patterns whose top left
    // pixel lies in a row with the row below it in the same band counted a pair of columns at
    // a time: the same whole-number counts as pixel by pixel.
    const unsigned flip = inverted ? 0xFFFFu : 0u;
    constexpr unsigned kTops = 0x7F7F;  // rows 0 to 6 and 8 to 14
    const auto column = [&](int x) {
        return (unsigned(bands[std::size_t(x)]) | unsigned(bands[std::size_t(kBytesPerBand + x)])
                                                      << kRowsPerBand) ^
               flip;
    };
    std::array<int, 16> counted{};
    int total = 0;
    for (int x = 0; x + 1 < kColumns; ++x) {
        const unsigned here = column(x), after = column(x + 1);
        const unsigned below = here >> 1, afterBelow = after >> 1;
        const std::array<unsigned, 4> tops = {~here & ~after, here & ~after, ~here & after,
                                              here & after};
        const std::array<unsigned, 4> bottoms = {~below & ~afterBelow, below & ~afterBelow,
                                                 ~below & afterBelow, below & afterBelow};
        for (std::size_t p = 0; p < 16; ++p) {
            const int n = BitsOf(tops[p & 3] & bottoms[p >> 2] & kTops);
            counted[p] += n;
            total += n;
        }
    }
    std::array<double, 16> counts{};
    for (std::size_t p = 0; p < 16; ++p) {
        counts[p] = double(counted[p]) / double(total);
    }
    return counts;
}

}  // namespace

std::string_view VerifierFeatureName(VerifierFeature feature) {
    return kFeatureNames[int(feature)];
}

namespace {

// The parts of a page's features, read apart so that a page that the first of them already
// rule out is read no further.
enum FeatureParts : unsigned {
    // The cheap features, in the order in which they are read where their stumps may bring a
    // page below a bound before all are read, as the costly ones after them: the first tell
    // most for the least time.
    kByteParts = 1,       // those that one look at each byte tells, without the pixels
    kPixelParts = 2,      // those over the page's pixels
    kDetectorPart = 4,    // the detector's evidence
    kWordsPart = 8,       // the steps and repeats of words
    kRoughnessPart = 16,  // the roughness
    // The costly features (IsCostly).
    kDensityPart = 32,     // how smoothly the density changes
    kRepeatPart = 64,      // how the bytes repeat and the period of their ink
    kShapesPart = 128,     // the shapes of ink
    kPatterns3Part = 256,  // the 3 x 3 patterns
    kCoderPart = 512,      // the length under the coder
    kCheapParts = kByteParts | kPixelParts | kDetectorPart | kWordsPart | kRoughnessPart,
    kCostlyParts = kDensityPart | kRepeatPart | kShapesPart | kPatterns3Part | kCoderPart,
};

constexpr std::array<unsigned, 5> kCheapInTurn = {kByteParts, kPixelParts, kDetectorPart,
                                                  kWordsPart, kRoughnessPart};
constexpr std::array<unsigned, 5> kCostlyInTurn = {kDensityPart, kRepeatPart, kShapesPart,
                                                   kPatterns3Part, kCoderPart};

// The features that cost most, of a page and its ink: its shapes, how its bytes repeat, its
// 3 x 3 patterns, its length under the coder and how smoothly its density changes.
KESTROW_WITH_POPCOUNT void SetCostlyFeatures(VerifierFeatures& f,
                                             std::span<const std::uint8_t> page, bool inverted,
                                             double perInk, unsigned parts) {
    const auto set = [&f](VerifierFeature which, double value) {
        f[std::size_t(which)] = float(value);
    };
    const auto solid = [](std::uint8_t b) { return b == 0x00 || b == 0xFF; };
    // The pixels one by one, for the shapes and the coder.
    std::optional<Ink> ink;
    if ((parts & (kShapesPart | kCoderPart)) != 0) {
        ink.emplace(page, inverted);
    }
    if ((parts & kShapesPart) != 0) {
        const auto [shapes, largest] = Shapes(*ink);
        set(VerifierFeature::Components, std::log1p(shapes));
        set(VerifierFeature::LargestShape, largest * perInk);
    }

    if ((parts & kRepeatPart) != 0) {
        // The share of bytes equal to the byte lag before, of all and of those not solid; in
        // plain arrays of bytes, so that the compiler takes them in vectors.
        std::array<std::uint8_t, kPageBytes> textured{};
        std::array<int, kPageBytes + 1> texturedBefore{};  // of bytes [0, i)
        for (int i = 0; i < kPageBytes; ++i) {
            textured[std::size_t(i)] = solid(page[std::size_t(i)]) ? 0 : 1;
            texturedBefore[std::size_t(i + 1)] =
                texturedBefore[std::size_t(i)] + textured[std::size_t(i)];
        }
        const std::uint8_t* bytes = page.data();
        const auto sameAt = [&](int lag) {
            // Counts of at most kPageBytes, in 16 bits, which the compiler sums more of at a
            // time.
            std::uint16_t same = 0, sameTextured = 0;
            for (int i = lag; i < kPageBytes; ++i) {
                const std::uint8_t equal = bytes[i] == bytes[i - lag] ? 1 : 0;
                same = std::uint16_t(same + equal);
                sameTextured = std::uint16_t(sameTextured + (equal & textured[std::size_t(i)]));
            }
            const int texturedAfter = texturedBefore[kPageBytes] - texturedBefore[std::size_t(lag)];
            return std::pair{double(same) / (kPageBytes - lag),
                             texturedAfter == 0 ? 0.0 : double(sameTextured) / texturedAfter};
        };
        const auto [besideAll, besideTextured] = sameAt(1);
        double mostTextured = 0, mostAll = 0;
        for (int lag = 2; lag <= 64; ++lag) {
            const auto [all, texturedSame] = sameAt(lag);
            mostTextured = std::max(mostTextured, texturedSame);
            mostAll = std::max(mostAll, all);
        }
        set(VerifierFeature::SameBeside, besideTextured);
        set(VerifierFeature::SameAtLag, mostTextured);
        set(VerifierFeature::PeriodicBeyond, mostAll - besideAll);

        // The autocorrelation of the bytes' ink about its mean m, from whole-number sums: over
        // i from lag on, the sum of (a(i) - m)(a(i - lag) - m).
        // Small enough for 16 bits, in which the compiler multiplies more of them at a time:
        // their products over a page sum to at most 8 * 8 * kPageBytes.
        std::array<std::int16_t, kPageBytes> byteInk{};
        static_assert(8 * 8 * kPageBytes <= std::numeric_limits<std::int16_t>::max());
        std::array<int, kPageBytes + 1> inkBefore{};
        for (int i = 0; i < kPageBytes; ++i) {
            byteInk[std::size_t(i)] = std::int16_t(InkOf(page[std::size_t(i)]));
            inkBefore[std::size_t(i + 1)] = inkBefore[std::size_t(i)] + byteInk[std::size_t(i)];
        }
        const double meanInk = double(inkBefore[kPageBytes]) / kPageBytes;
        double variance = 0;
        for (const int v : byteInk) {
            variance += (v - meanInk) * (v - meanInk);
        }
        double strongest = 0;
        if (variance > 0) {
            for (int lag = 2; lag <= 32; ++lag) {
                int products = 0;
                for (int i = lag; i < kPageBytes; ++i) {
                    products += byteInk[std::size_t(i)] * byteInk[std::size_t(i - lag)];
                }
                const double later = inkBefore[kPageBytes] - inkBefore[std::size_t(lag)];
                const double earlier = inkBefore[std::size_t(kPageBytes - lag)];
                const double sum = products - meanInk * (later + earlier) +
                                   double(kPageBytes - lag) * meanInk * meanInk;
                strongest = std::max(strongest, sum / variance);
            }
        }
        set(VerifierFeature::InkPeriod, strongest);
    }

    // The ink of each column as a mask, bit y for row y: the pixels that ink holds.
    std::array<std::uint64_t, kColumns> inked{};
    const std::uint8_t flip = inverted ? 0xFF : 0x00;
    for (int x = 0; x < kColumns; ++x) {
        for (int band = 0; band < kBands; ++band) {
            inked[std::size_t(x)] |=
                std::uint64_t(page[std::size_t(band * kBytesPerBand + x)] ^ flip)
                << (band * kRowsPerBand);
        }
    }
    if ((parts & kPatterns3Part) != 0) {
        std::vector<int> patterns3(512);
        for (int y = 0; y + 2 < kRows; ++y) {
            std::array<unsigned, kColumns> column{};  // three pixels down from row y
            for (int x = 0; x < kColumns; ++x) {
                column[std::size_t(x)] = unsigned(inked[std::size_t(x)] >> y) & 7u;
            }
            for (std::size_t x = 0; x + 2 < std::size_t(kColumns); ++x) {
                patterns3[column[x] | column[x + 1] << 3 | column[x + 2] << 6] += 1;
            }
        }
        set(VerifierFeature::Patterns3, Entropy(patterns3));
    }
    if ((parts & kCoderPart) != 0) {
        const double bits = ContextBits(*ink);
        set(VerifierFeature::ContextBits, bits / kCellCount);
        set(VerifierFeature::ContextBitsInk, bits * perInk);
    }

    if ((parts & kDensityPart) != 0) {
        // The ink of each block of 4 x 4 pixels, counted from the columns' masks: the same
        // whole numbers as pixel by pixel.
        constexpr int kBlock = 4;
        constexpr int kBlocksAcross = kColumns / kBlock, kBlocksDown = kRows / kBlock;
        std::array<double, kBlocksAcross * kBlocksDown> density{};
        for (int by = 0; by < kBlocksDown; ++by) {
            for (int bx = 0; bx < kBlocksAcross; ++bx) {
                int n = 0;
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    n += BitsOf((inked[std::size_t(x)] >> (by * kBlock)) & 0xF);
                }
                density[std::size_t(by * kBlocksAcross + bx)] = n;
            }
        }
        double densityMean = 0;
        for (const double d : density) {
            densityMean += d;
        }
        densityMean /= double(density.size());
        double spread = 0, steps = 0;
        int stepCount = 0;
        for (int by = 0; by < kBlocksDown; ++by) {
            for (int bx = 0; bx < kBlocksAcross; ++bx) {
                const double d = density[std::size_t(by * kBlocksAcross + bx)];
                spread += std::abs(d - densityMean);
                if (bx + 1 < kBlocksAcross) {
                    steps += std::abs(d - density[std::size_t(by * kBlocksAcross + bx + 1)]);
                    stepCount += 1;
                }
                if (by + 1 < kBlocksDown) {
                    steps += std::abs(d - density[std::size_t((by + 1) * kBlocksAcross + bx)]);
                    stepCount += 1;
                }
            }
        }
        spread /= double(density.size());
        set(VerifierFeature::DensitySmooth, (steps / stepCount + 0.1) / (spread + 0.1));
    }
}

// Of each byte of a page, the eight bytes from it on as a little-endian number, bytes past the
// page as 0: each is the next one moved up a byte, with its own byte below.
std::array<std::uint64_t, kPageBytes> LittleEndianWords(std::span<const std::uint8_t> page) {
    std::array<std::uint64_t, kPageBytes> words{};
    std::uint64_t value = 0;
    for (int i = kPageBytes - 1; i >= 0; --i) {
        value = value << 8 | page[std::size_t(i)];
        words[std::size_t(i)] = value;
    }
    return words;
}

constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101;

// What a page's bytes show of words: numbers of 2, 4 or 8 bytes, as sound, tables of integers
// and pointers and fonts of 16-bit rows keep them, have halves that behave apart, high bytes
// blank and low bytes varied, where a picture's columns behave alike whatever their place. A
// stretch of padding with data beginning at its end holds its few bytes at one end.
void SetPhaseFeatures(VerifierFeatures& f, std::span<const std::uint8_t> page) {
    const auto set = [&f](VerifierFeature which, double value) {
        f[std::size_t(which)] = float(value);
    };
    const auto blank = [](std::uint8_t b) { return b == 0x00 || b == 0xFF; };
    // By phase of 8 bytes: the bytes neither 0x00 nor 0xFF, and the kinds of them.
    std::array<int, 8> told{};
    std::array<std::array<std::uint64_t, 4>, 8> kindsSeen{};
    int allTold = 0, atEnds = 0;
    constexpr int kHalfBand = kBytesPerBand / 2;
    for (int i = 0; i < kPageBytes; ++i) {
        const std::uint8_t b = page[std::size_t(i)];
        if (blank(b)) {
            continue;
        }
        told[std::size_t(i % 8)] += 1;
        kindsSeen[std::size_t(i % 8)][b / 64] |= std::uint64_t{1} << (b % 64);
        allTold += 1;
        atEnds += i < kHalfBand || i >= kPageBytes - kHalfBand;
    }
    double uneven = 0, kindsApart = 0;
    for (const int stride : {2, 4, 8}) {
        int most = 0, least = kPageBytes;
        int mostKinds = 0, leastKinds = kPageBytes;
        for (int phase = 0; phase < stride; ++phase) {
            int n = 0, kinds = 0;
            for (int p = phase; p < 8; p += stride) {
                n += told[std::size_t(p)];
            }
            for (int word = 0; word < 4; ++word) {
                std::uint64_t seen = 0;
                for (int p = phase; p < 8; p += stride) {
                    seen |= kindsSeen[std::size_t(p)][std::size_t(word)];
                }
                kinds += std::popcount(seen);
            }
            most = std::max(most, n);
            least = std::min(least, n);
            mostKinds = std::max(mostKinds, kinds);
            leastKinds = std::min(leastKinds, kinds);
        }
        // A few bytes told fall unevenly by chance; the constant keeps them from counting.
        uneven = std::max(uneven, double(most - least) / (most + least + 8));
        kindsApart = std::max(kindsApart, std::log(double(mostKinds + 1) / (leastKinds + 1)));
    }
    set(VerifierFeature::PhaseBlank, uneven);
    set(VerifierFeature::PhaseKinds, kindsApart);
    set(VerifierFeature::EndsOnly, allTold == 0 ? 0.0 : double(atEnds) / allTold);
}

// Of the words of a page, how many step a little from the word before and how many repeat it.
void SetWordFeatures(VerifierFeatures& f, std::span<const std::uint8_t> page) {
    const auto set = [&f](VerifierFeature which, double value) {
        f[std::size_t(which)] = float(value);
    };
    // Little-endian words of 2, 4 and 8 bytes at every alignment: samples of a sound and
    // entries of a sorted table step a little from one to the next, across zero too, so a step
    // is the shorter way round; a picture's columns, read as numbers, jump. A table of one
    // entry again and again repeats its words, which a run of one byte does too, as a
    // picture's blank or filled stretches are.
    double steps = 0, repeats = 0;
    const std::array<std::uint64_t, kPageBytes> littleEndian = LittleEndianWords(page);
    for (const int width : {2, 4, 8}) {
        const int bits = 8 * width;
        const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        const std::uint64_t small = std::uint64_t{1} << (bits / 2 - 2);
        for (int align = 0; align < width; ++align) {
            int words = 0, near = 0, again = 0;
            std::uint64_t before = 0;
            for (int i = align; i + width <= kPageBytes; i += width) {
                const std::uint64_t value = littleEndian[std::size_t(i)] & mask;
                const bool oneByte = value == ((value & 0xFF) * kEveryByte & mask);
                if (i > align) {
                    words += 1;
                    const std::uint64_t up = (value - before) & mask;
                    const std::uint64_t step = std::min(up, (before - value) & mask);
                    near += step != 0 && step <= small;
                    again += step == 0 && !oneByte;
                }
                before = value;
            }
            steps = std::max(steps, double(near) / std::max(words, 1));
            repeats = std::max(repeats, double(again) / std::max(words, 1));
        }
    }
    set(VerifierFeature::WordSteps, steps);
    set(VerifierFeature::WordRepeats, repeats);
}

// The part that a cheap feature is of.
unsigned CheapPartOf(VerifierFeature feature) {
    switch (feature) {
        case VerifierFeature::Detector:
            return kDetectorPart;
        case VerifierFeature::Roughness:
            return kRoughnessPart;
        case VerifierFeature::WordSteps:
        case VerifierFeature::WordRepeats:
            return kWordsPart;
        case VerifierFeature::Ink:
        case VerifierFeature::Inverted:
        case VerifierFeature::Kinds:
        case VerifierFeature::Solid:
        case VerifierFeature::RepeatedColumns:
        case VerifierFeature::AroundInk:
        case VerifierFeature::PhaseBlank:
        case VerifierFeature::PhaseKinds:
        case VerifierFeature::EndsOnly:
            return kByteParts;
        default:
            return kPixelParts;
    }
}

// The part that a costly feature is of.
unsigned CostlyPartOf(VerifierFeature feature) {
    switch (feature) {
        case VerifierFeature::DensitySmooth:
            return kDensityPart;
        case VerifierFeature::SameBeside:
        case VerifierFeature::SameAtLag:
        case VerifierFeature::PeriodicBeyond:
        case VerifierFeature::InkPeriod:
            return kRepeatPart;
        case VerifierFeature::Components:
        case VerifierFeature::LargestShape:
            return kShapesPart;
        case VerifierFeature::Patterns3:
            return kPatterns3Part;
        default:
            return kCoderPart;
    }
}

// The features of the page in window of these parts.
KESTROW_WITH_POPCOUNT void SetFeatures(VerifierFeatures& f, const Window& window, unsigned parts) {
    const auto set = [&f](VerifierFeature which, double value) {
        f[std::size_t(which)] = float(value);
    };
    const auto countIf = [](const auto& values, auto predicate) {
        return double(std::count_if(values.begin(), values.end(), predicate));
    };
    const std::span<const std::uint8_t> page = window.page();
    // The dark pixels of bytes, eight bytes at a time.
    const auto darkOf = [](const std::uint8_t* bytes, std::size_t count) {
        int n = 0;
        for (std::size_t i = 0; i < count; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            n += BitsOf(word);
        }
        return n;
    };
    static_assert(kPageBytes % 8 == 0 && (2 * kBytesPerBand) % 8 == 0);
    const int dark = darkOf(page.data(), kPageBytes);
    const bool inverted = dark > kCellCount / 2;
    const int inkPixels = inverted ? kCellCount - dark : dark;
    const double perInk = 1.0 / std::max(inkPixels, 1);
    // The band before the page and the band after it.
    std::array<std::uint8_t, 2 * kBytesPerBand> around{};
    std::copy_n(window.bytes.begin(), kBytesPerBand, around.begin());
    std::copy_n(window.bytes.end() - kBytesPerBand, kBytesPerBand, around.begin() + kBytesPerBand);

    if ((parts & kDetectorPart) != 0) {
        // The same evidence as PageEvidence gives, from the tables that the scan reads.
        const std::int32_t evidence = OnePageEvidence(DetectorTables(), window.bytes);
        set(VerifierFeature::Detector,
            evidence == kBlankEvidence ? -30.0
                                       : std::clamp(double(evidence) / kWeightScale, -30.0, 30.0));
    }
    if ((parts & kRoughnessPart) != 0) {
        set(VerifierFeature::Roughness, PageRoughness(window.bytes, kBytesPerBand) / 100.0);
    }
    if ((parts & kWordsPart) != 0) {
        SetWordFeatures(f, page);
    }
    if ((parts & kByteParts) != 0) {
        set(VerifierFeature::Ink, double(inkPixels) / kCellCount);
        set(VerifierFeature::Inverted, inverted ? 1 : 0);

        // Repetition in the bytes themselves: tables, stripes and rows of dots are one short
        // pattern of bytes again and again.
        const auto solid = [](std::uint8_t b) { return b == 0x00 || b == 0xFF; };
        std::array<bool, 256> kinds{};
        int solidBytes = 0;
        for (const std::uint8_t b : page) {
            kinds[b] = true;
            solidBytes += solid(b);
        }
        set(VerifierFeature::Kinds, std::log(countIf(kinds, [](bool k) { return k; })));
        set(VerifierFeature::Solid, double(solidBytes) / kPageBytes);
        int repeated = 0, inkedColumns = 0;
        for (int x = 0; x < kColumns; ++x) {
            bool same = x > 0, empty = true;
            for (int band = 0; band < kBands; ++band) {
                const std::uint8_t b = page[std::size_t(band * kBytesPerBand + x)];
                empty = empty && b == (inverted ? 0xFF : 0x00);
                same = same && b == page[std::size_t(band * kBytesPerBand + x - 1)];
            }
            inkedColumns += !empty;
            repeated += same && !empty;
        }
        set(VerifierFeature::RepeatedColumns, double(repeated) / std::max(inkedColumns, 1));

        // The surroundings: a picture differs from the bytes around it, a page inside a table
        // or a font is like them.
        const int aroundDark = darkOf(around.data(), around.size());
        const int aroundInk = inverted ? 2 * kCellsPerBand - aroundDark : aroundDark;
        set(VerifierFeature::AroundInk, double(aroundInk) / (2 * kCellsPerBand));
        SetPhaseFeatures(f, page);
    }
    if ((parts & (kPixelParts | kCostlyParts)) == 0) {
        return;
    }
    if ((parts & kCostlyParts) != 0) {
        SetCostlyFeatures(f, page, inverted, perInk, parts);
    }
    if ((parts & kPixelParts) == 0) {
        return;
    }

    // The page's columns as masks of their ink, bit y for row y, with a blank column on each
    // side: the cheap features over the pixels count them a whole column at a time, the same
    // counts as pixel by pixel.
    const std::uint8_t flip = inverted ? 0xFF : 0x00;
    std::array<std::uint64_t, kColumns + 2> inked{};  // column x at x + 1
    for (int x = 0; x < kColumns; ++x) {
        std::uint64_t column = 0;
        for (int band = 0; band < kBands; ++band) {
            column |= std::uint64_t(page[std::size_t(band * kBytesPerBand + x)] ^ flip)
                      << (band * kRowsPerBand);
        }
        inked[std::size_t(x + 1)] = column;
    }

    // Where the ink lies.
    std::array<int, kBands> bandInk{};
    std::array<int, kColumns> columnInk{};
    std::array<int, kRows> rowInk{};
    int left = kColumns, right = -1;
    std::uint64_t inkedRows = 0;
    for (int x = 0; x < kColumns; ++x) {
        const std::uint64_t column = inked[std::size_t(x + 1)];
        columnInk[std::size_t(x)] = BitsOf(column);
        inkedRows |= column;
        if (column != 0) {
            left = std::min(left, x);
            right = x;
        }
    }
    for (int band = 0; band < kBands; ++band) {
        // Eight counters of a byte each, one a row: a band's 84 columns fit.
        std::uint64_t counts = 0;
        for (int x = 0; x < kColumns; ++x) {
            counts += RowsSpread(std::uint8_t(page[std::size_t(band * kBytesPerBand + x)] ^ flip));
        }
        for (int r = 0; r < kRowsPerBand; ++r) {
            const int n = int((counts >> (8 * r)) & 0xFF);
            rowInk[std::size_t(band * kRowsPerBand + r)] = n;
            bandInk[std::size_t(band)] += n;
        }
    }
    const int top = inkedRows == 0 ? kRows : std::countr_zero(inkedRows);
    const int bottom = inkedRows == 0 ? -1 : 63 - std::countl_zero(inkedRows);
    set(VerifierFeature::Bands, countIf(bandInk, [](int n) { return n > 0; }) / kBands);
    set(VerifierFeature::Columns, countIf(columnInk, [](int n) { return n > 0; }) / kColumns);
    set(VerifierFeature::Rows, countIf(rowInk, [](int n) { return n > 0; }) / kRows);
    set(VerifierFeature::FullColumns,
        countIf(columnInk, [](int n) { return n == kRows; }) / kColumns);
    set(VerifierFeature::FullRows, countIf(rowInk, [](int n) { return n == kColumns; }) / kRows);
    const double box = right < 0 ? 1.0 : double((right - left + 1) * (bottom - top + 1));
    set(VerifierFeature::BoxFill, inkPixels / box);

    // Edges: changes of colour between neighbours, along rows, down columns inside a band and
    // across the seams between bands; ink without neighbours; runs of ink. Of a column's mask,
    // bit y of mask >> 1 is the row below y, of mask << 1 the row above.
    constexpr std::uint64_t kWithBelow = (std::uint64_t{1} << (kRows - 1)) - 1;
    constexpr std::uint64_t kSeamRows = [] {
        std::uint64_t rows = 0;
        for (int y = kRowsPerBand - 1; y + 1 < kRows; y += kRowsPerBand) {
            rows |= std::uint64_t{1} << y;
        }
        return rows;
    }();
    constexpr std::uint64_t kInsideRows = kWithBelow & ~kSeamRows;
    int isolated = 0, along = 0, inside = 0, seam = 0;
    int insideInk = 0, insideCarry = 0, seamInk = 0, seamCarry = 0;
    int runsAlong = 0, runsDown = 0;
    std::vector<int> patterns2(16);
    for (int x = 0; x < kColumns; ++x) {
        const std::uint64_t before = inked[std::size_t(x)];
        const std::uint64_t here = inked[std::size_t(x + 1)];
        const std::uint64_t after = inked[std::size_t(x + 2)];
        const std::uint64_t below = here >> 1;
        if (x + 1 < kColumns) {
            along += BitsOf(here ^ after);
        }
        runsAlong += BitsOf(here & ~before);
        runsDown += BitsOf(here & ~(here << 1));
        seam += BitsOf((here ^ below) & kSeamRows);
        inside += BitsOf((here ^ below) & kInsideRows);
        seamInk += BitsOf(here & kSeamRows);
        insideInk += BitsOf(here & kInsideRows);
        seamCarry += BitsOf(here & below & kSeamRows);
        insideCarry += BitsOf(here & below & kInsideRows);
        const std::uint64_t beside = before | after;
        const std::uint64_t neighbours = beside | beside << 1 | beside >> 1 | here << 1 | below;
        isolated += BitsOf(here & ~neighbours);
        // Patterns of neighbouring pixels: the 2 x 2 squares whose top left pixel is in this
        // column, pattern bit 0 the top left, 1 the top right, 2 and 3 those below them.
        if (x + 1 < kColumns) {
            const std::uint64_t afterBelow = after >> 1;
            const std::array<std::uint64_t, 4> tops = {~here & ~after, here & ~after, ~here & after,
                                                       here & after};
            const std::array<std::uint64_t, 4> bottoms = {~below & ~afterBelow, below & ~afterBelow,
                                                          ~below & afterBelow, below & afterBelow};
            for (std::size_t p = 0; p < 16; ++p) {
                patterns2[p] += BitsOf(tops[p & 3] & bottoms[p >> 2] & kWithBelow);
            }
        }
    }
    set(VerifierFeature::Isolated, isolated * perInk);
    set(VerifierFeature::HorizontalEdges, along * perInk);
    set(VerifierFeature::VerticalEdges, inside * perInk);
    constexpr double kInsidePairs = double(kBands * (kRowsPerBand - 1) * kColumns);
    constexpr double kSeamPairs = double((kBands - 1) * kColumns);
    set(VerifierFeature::SeamEdges,
        std::log((seam / kSeamPairs + 1e-3) / (inside / kInsidePairs + 1e-3)));
    set(VerifierFeature::SeamCarry,
        double(seamCarry) / std::max(seamInk, 1) - double(insideCarry) / std::max(insideInk, 1));
    set(VerifierFeature::RunsAlong, inkPixels / double(std::max(runsAlong, 1)));
    set(VerifierFeature::RunsDown, inkPixels / double(std::max(runsDown, 1)));

    set(VerifierFeature::Patterns2, Entropy(patterns2));
    // How the ink is spread: over the bands, over the eight rows of a band (a table of glyphs
    // eight rows high puts its ink in the same rows of every band), and from block to block.
    double bandMean = inkPixels / double(kBands), bandVariance = 0;
    for (const int n : bandInk) {
        bandVariance += (n - bandMean) * (n - bandMean);
    }
    set(VerifierFeature::BandSpread, std::sqrt(bandVariance / kBands) / std::max(bandMean, 1.0));
    std::array<double, kRowsPerBand> phase{};
    for (int y = 0; y < kRows; ++y) {
        phase[std::size_t(y % kRowsPerBand)] += rowInk[std::size_t(y)] * perInk;
    }
    double uneven = 0;
    for (const double p : phase) {
        uneven += std::abs(p - 1.0 / kRowsPerBand);
    }
    set(VerifierFeature::RowPhase, uneven);
    double alike = 0;
    int inkedBands = 0;
    for (int band = 0; band < kBands; ++band) {
        if (bandInk[std::size_t(band)] == 0) {
            continue;
        }
        inkedBands += 1;
        double overlap = 0;
        for (int r = 0; r < kRowsPerBand; ++r) {
            overlap += std::min(
                double(rowInk[std::size_t(band * kRowsPerBand + r)]) / bandInk[std::size_t(band)],
                phase[std::size_t(r)]);
        }
        alike += overlap;
    }
    set(VerifierFeature::PhaseAlike, inkedBands == 0 ? 0 : alike / inkedBands);

    // How unlike the 2 x 2 patterns around the page are to the page's.
    const std::array<double, 16> outside = BandPatterns(around, inverted);
    double total2 = 0;
    for (const int c : patterns2) {
        total2 += c;
    }
    double distance = 0;
    for (std::size_t p = 0; p < 16; ++p) {
        distance += std::abs(outside[p] - patterns2[p] / total2);
    }
    set(VerifierFeature::AroundAlike, distance);
}

}  // namespace

VerifierFeatures PageFeatures(std::span<const std::uint8_t> image, std::int64_t offset,
                              bool costly) {
    VerifierFeatures f{};
    SetFeatures(f, Window(image, offset), costly ? kCheapParts | kCostlyParts : kCheapParts);
    return f;
}

namespace {

bool Blank(std::uint8_t byte) {
    return byte == 0x00 || byte == 0xFF;
}

// The bytes of a page that are not blank.
int NotBlank(std::span<const std::uint8_t> page) {
    return int(std::count_if(page.begin(), page.end(), [](std::uint8_t b) { return !Blank(b); }));
}

// ShowTheSame of two pages with toldA and toldB bytes not blank.
bool SameShown(std::span<const std::uint8_t> pageA, int toldA, std::span<const std::uint8_t> pageB,
               int toldB) {
    // The same bytes, at the same place in the page or a few columns along: of the bytes that
    // are not blank in either, nearly all equal.
    constexpr int kShift = 8;
    constexpr int kLeastTold = 32;
    constexpr double kSameShare = 0.9;
    const auto blank = Blank;
    // At any shift, the bytes told apart are at least the more of the two pages' bytes that
    // are not blank, less those shifted out, and the bytes alike at most the fewer: pages
    // whose counts differ more than that are not the same, which most pairs show at once.
    if (std::min(toldA, toldB) < kSameShare * (std::max(toldA, toldB) - kShift)) {
        return false;
    }
    for (int shift = -kShift; shift <= kShift; ++shift) {
        int told = 0, same = 0;
        for (int i = std::max(0, -shift); i < std::min(kPageBytes, kPageBytes - shift); ++i) {
            const std::uint8_t x = pageA[std::size_t(i)];
            const std::uint8_t y = pageB[std::size_t(i + shift)];
            if (!blank(x) || !blank(y)) {
                told += 1;
                same += x == y;
            }
        }
        if (told >= kLeastTold && same >= kSameShare * told) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ShowTheSame(std::span<const std::uint8_t> pageA, std::span<const std::uint8_t> pageB) {
    return SameShown(pageA, NotBlank(pageA), pageB, NotBlank(pageB));
}

namespace {

// Whether two offsets lie a whole number of pages apart, up to kRunPages, as the frames of a
// run do: a run may show one drawing moved along, or again, and each frame is a picture.
bool FramesApart(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t kFrameSlack = 8;
    constexpr std::int64_t kRunPages = 16;
    const std::int64_t apart = std::abs(a - b);
    const std::int64_t pages = (apart + kFrameSlack) / kPageBytes;
    return pages >= 1 && pages <= kRunPages && std::abs(apart - pages * kPageBytes) <= kFrameSlack;
}

}  // namespace

std::vector<ScanCandidate> ListedOnce(std::vector<ScanCandidate> bestFirst,
                                      const std::function<PageBytes(std::int64_t)>& pageAt) {
    std::vector<ScanCandidate> listed;
    std::vector<PageBytes> pages;
    std::vector<int> told;  // of each page, its bytes not blank
    for (const ScanCandidate& c : bestFirst) {
        const PageBytes page = pageAt(c.offset);
        const int toldHere = NotBlank(page);
        bool same = false;
        for (std::size_t i = 0; i < listed.size() && !same; ++i) {
            same = !FramesApart(listed[i].offset, c.offset) &&
                   SameShown(pages[i], told[i], page, toldHere);
        }
        if (!same) {
            listed.push_back(c);
            pages.push_back(page);
            told.push_back(toldHere);
        }
    }
    return listed;
}

namespace {

// The learned stumps gathered by feature, so that what the stumps of a feature add for its value
// is one search among its thresholds rather than a pass over all of them. Their sums are the
// same to the bit as those taken stump by stump in order: every weight and the bias are whole
// multiples of one power of two, few enough of them in all that a double holds any sum of some
// of them exactly, so that no sum rounds, whatever its order. For a model where that is not so,
// Of gives nothing and the sums are taken stump by stump.
class FeatureSums {
  public:
    static std::optional<FeatureSums> Of(float bias, std::span<const VerifierStump> stumps) {
        FeatureSums sums;
        sums.bias_ = bias;
        // The finest power of two of which every weight is a multiple, and the most that any
        // sum of them can come to.
        int finest = 0;
        double largest = std::abs(double(bias));
        const auto note = [&finest](float weight) {
            if (weight == 0) {
                return true;
            }
            if (!std::isfinite(weight)) {
                return false;
            }
            int exponent = 0;
            const float mantissa = std::frexp(weight, &exponent);  // in [0.5, 1)
            auto whole = std::int64_t(std::ldexp(double(mantissa), 24));
            int bits = 24 - exponent;
            while (whole % 2 == 0) {
                whole /= 2;
                bits -= 1;
            }
            finest = std::max(finest, bits);
            return true;
        };
        if (!note(bias)) {
            return std::nullopt;
        }
        for (const VerifierStump& s : stumps) {
            if (s.feature < 0 || s.feature >= kVerifierFeatures || std::isnan(s.threshold) ||
                !note(s.below) || !note(s.above)) {
                return std::nullopt;
            }
            largest += std::max(std::abs(double(s.below)), std::abs(double(s.above)));
        }
        if (std::ldexp(largest, finest) >=
            std::ldexp(1.0, std::numeric_limits<double>::digits - 1)) {
            return std::nullopt;
        }
        for (int f = 0; f < kVerifierFeatures; ++f) {
            std::vector<const VerifierStump*> own;
            for (const VerifierStump& s : stumps) {
                if (s.feature == f) {
                    own.push_back(&s);
                }
            }
            std::sort(own.begin(), own.end(), [](const VerifierStump* a, const VerifierStump* b) {
                return a->threshold < b->threshold;
            });
            Feature& feature = sums.features_[std::size_t(f)];
            // With k thresholds at or below the value, the first k stumps add above and the
            // rest below.
            feature.added.assign(own.size() + 1, 0.0);
            for (std::size_t k = 0; k <= own.size(); ++k) {
                for (std::size_t i = 0; i < own.size(); ++i) {
                    feature.added[k] += i < k ? own[i]->above : own[i]->below;
                }
            }
            for (const VerifierStump* s : own) {
                feature.thresholds.push_back(s->threshold);
                feature.most += std::max(s->below, s->above);
            }
        }
        return sums;
    }

    double bias() const { return bias_; }

    // What the stumps of feature f add where it has value: below a threshold, its below; at it,
    // above it or not a number, its above.
    double added(int f, float value) const {
        const Feature& feature = features_[std::size_t(f)];
        const auto k =
            std::upper_bound(feature.thresholds.begin(), feature.thresholds.end(), value) -
            feature.thresholds.begin();
        return feature.added[std::size_t(k)];
    }

    // The most that they add whatever its value.
    double most(int f) const { return features_[std::size_t(f)].most; }

  private:
    struct Feature {
        std::vector<float> thresholds;  // in increasing order
        std::vector<double> added;      // by how many of them lie at or below the value
        double most = 0;
    };
    float bias_ = 0;
    std::array<Feature, kVerifierFeatures> features_;
};

// The sums of these stumps gathered by feature, where they are the learned ones and their sums
// gathered so are the same as stump by stump; nothing otherwise.
const FeatureSums* SumsOf(float bias, std::span<const VerifierStump> stumps) {
    static const std::optional<FeatureSums> learned = FeatureSums::Of(kLearnedBias, kLearnedStumps);
    const bool isLearned = stumps.data() == std::data(kLearnedStumps) &&
                           stumps.size() == std::size(kLearnedStumps) && bias == kLearnedBias;
    return isLearned && learned ? &*learned : nullptr;
}

}  // namespace

double VerifierEvidence(const VerifierFeatures& features, float bias,
                        std::span<const VerifierStump> stumps) {
    double sum = 0;
    if (const FeatureSums* sums = SumsOf(bias, stumps)) {
        sum = sums->bias();
        for (int f = 0; f < kVerifierFeatures; ++f) {
            sum += sums->added(f, features[std::size_t(f)]);
        }
    } else {
        sum = bias;
        for (const VerifierStump& s : stumps) {
            sum += features[std::size_t(s.feature)] < s.threshold ? s.below : s.above;
        }
    }
    return ShowsNothing(features) ? std::min(sum, kHopeless) : sum;
}

double VerifierEvidence(const VerifierFeatures& features) {
    return VerifierEvidence(features, kLearnedBias, kLearnedStumps);
}

bool IsCostly(VerifierFeature feature) {
    switch (feature) {
        case VerifierFeature::Components:
        case VerifierFeature::LargestShape:
        case VerifierFeature::SameBeside:
        case VerifierFeature::SameAtLag:
        case VerifierFeature::PeriodicBeyond:
        case VerifierFeature::InkPeriod:
        case VerifierFeature::Patterns3:
        case VerifierFeature::ContextBits:
        case VerifierFeature::ContextBitsInk:
        case VerifierFeature::DensitySmooth:
            return true;
        default:
            return false;
    }
}

namespace {

// The features of the pages that this thread's verifier read last, each kept with the bytes
// that it read them from: a scan reads many pages more than once (a candidate, the other
// offers of its cluster, the pages a band around it, the probes around its cluster's picks,
// which overlap, and tables and padding that hold the same page again), and a page's features
// depend on those bytes alone, so that a page read again gives the same features to the bit
// without reading them again. A slot holds the last page whose bytes hash to it.
class ReadPages {
  public:
    struct Read {
        decltype(Window::bytes) bytes{};
        VerifierFeatures features{};
        unsigned parts = 0;  // the FeatureParts read
    };

    // The slot of the page in window, emptied where it held another.
    Read& of(const Window& window) {
        if (reads_.empty()) {
            reads_.resize(kSlots);
        }
        std::uint64_t hash = 0x9E37'79B9'7F4A'7C15;
        for (std::size_t i = 0; i < window.bytes.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, window.bytes.data() + i, 8);
            hash = (std::rotl(hash, 23) ^ word) * 0xFF51'AFD7'ED55'8CCD;
        }
        Read& read = reads_[std::size_t(hash >> 56) % kSlots];
        if (read.bytes != window.bytes) {
            read.bytes = window.bytes;
            read.parts = 0;
        }
        return read;
    }

  private:
    // Slots enough for the pages that the verifier reads around a cluster's picture, and
    // little memory for each thread: about 200 KiB.
    static constexpr std::size_t kSlots = 256;
    std::vector<Read> reads_;
};

static_assert(sizeof(Window::bytes) % 8 == 0);

// VerifierEvidenceAt, or where the cheap features alone hold the page below least whatever the
// costly ones say, that bound, found without reading the costly ones. Where least or dropped is
// above kHopeless and the parts of the features read so far hold the page below the higher of
// them, the bound that they give, found without reading the rest: callers that tell a least
// above kHopeless only ask whether the page reaches it, and those that tell a dropped drop
// every page below it.
double EvidenceFrom(std::span<const std::uint8_t> image, std::int64_t offset, float bias,
                    std::span<const VerifierStump> stumps, double least,
                    double dropped = -std::numeric_limits<double>::infinity()) {
    // The part that each feature is of.
    static const std::array<unsigned, kVerifierFeatures> kPartOf = [] {
        std::array<unsigned, kVerifierFeatures> parts{};
        for (int i = 0; i < kVerifierFeatures; ++i) {
            const auto feature = VerifierFeature(i);
            parts[std::size_t(i)] =
                IsCostly(feature) ? CostlyPartOf(feature) : CheapPartOf(feature);
        }
        return parts;
    }();
    thread_local ReadPages readPages;
    const Window window(image, offset);
    ReadPages::Read& read = readPages.of(window);
    const auto readParts = [&](unsigned parts) {
        if ((read.parts & parts) != parts) {
            SetFeatures(read.features, window, parts & ~read.parts);
            read.parts |= parts;
        }
    };
    // The most that the stumps on the features not of these parts can add to what those of
    // them say.
    const FeatureSums* sums = SumsOf(bias, stumps);
    const auto mostWith = [&](unsigned parts) {
        if (sums != nullptr) {
            double most = sums->bias();
            for (int f = 0; f < kVerifierFeatures; ++f) {
                most += (kPartOf[std::size_t(f)] & parts) == 0
                            ? sums->most(f)
                            : sums->added(f, read.features[std::size_t(f)]);
            }
            return most;
        }
        double most = bias;
        for (const VerifierStump& s : stumps) {
            most += (kPartOf[std::size_t(s.feature)] & parts) == 0
                        ? std::max(s.below, s.above)
                        : (read.features[std::size_t(s.feature)] < s.threshold ? s.below : s.above);
        }
        return most;
    };
    // Where only whether the page reaches some bound matters (a least above kHopeless, or a
    // page that its caller drops below some evidence), the features read so far may hold it
    // below: then a bound below is the answer, found a part at a time. Otherwise, below
    // kHopeless the answer is the bound of all the cheap features, and above it the evidence of
    // them all: the same as PageFeatures.
    const double enough = std::max(least, dropped);
    const bool bounded = enough > kHopeless;
    unsigned parts = 0;
    for (const unsigned part : kCheapInTurn) {
        parts |= part;
        readParts(parts);
        // A page of too little ink is told by its bytes.
        if (part == kByteParts && ShowsNothing(read.features)) {
            return std::min(mostWith(parts), kHopeless);
        }
        if (bounded && part != kCheapInTurn.back()) {
            const double bound = mostWith(parts);
            if (bound < enough) {
                return bound;
            }
        }
    }
    const double most = mostWith(kCheapParts);
    if (most < std::max(kHopeless, enough)) {
        return most;
    }
    for (const unsigned part : kCostlyInTurn) {
        parts |= part;
        readParts(parts);
        if (bounded && part != kCostlyInTurn.back()) {
            const double bound = mostWith(parts);
            if (bound < enough) {
                return bound;
            }
        }
    }
    return VerifierEvidence(read.features, bias, stumps);
}

}  // namespace

double VerifierEvidenceAt(std::span<const std::uint8_t> image, std::int64_t offset, float bias,
                          std::span<const VerifierStump> stumps) {
    return EvidenceFrom(image, offset, bias, stumps, kHopeless);
}

double PageCodedBits(std::span<const std::uint8_t> image, std::int64_t offset) {
    const Window window(image, offset);
    return ContextBits(Ink(window.page(), false));
}

const VerifierModel& TheLearnedVerifier() {
    static const VerifierModel model{kLearnedBias, kLearnedStumps};
    return model;
}

double VerifiedScore(std::span<const std::uint8_t> image, std::int64_t offset) {
    return 1 / (1 + std::exp(-VerifierEvidenceAt(image, offset, kLearnedBias, kLearnedStumps)));
}

ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                const FreeOffset& free, float bias,
                                std::span<const VerifierStump> stumps) {
    return VerifiedCandidate(image, offset, std::span<const std::int64_t>{}, free, {bias, stumps});
}

ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                std::span<const std::int64_t> alternatives, const FreeOffset& free,
                                const VerifierModel& model, double dropped) {
    return VerifiedCandidate(
        image, offset,
        [&] { return std::vector<std::int64_t>(alternatives.begin(), alternatives.end()); }, free,
        model, dropped);
}

ScanCandidate VerifiedCandidate(std::span<const std::uint8_t> image, std::int64_t offset,
                                const Alternatives& alternativesOf, const FreeOffset& free,
                                const VerifierModel& model, double dropped) {
    // Below kOthersLeast the candidate is read no further, and a page a band off or placed
    // finely below it takes no candidate's place: so that what it reads and where it moves
    // stay the same, only a page below both that and dropped may get any evidence below.
    const double below = std::min(dropped, kOthersLeast);
    const auto evidence = [&](std::int64_t at) {
        return EvidenceFrom(image, at, model.bias, model.stumps, kHopeless, below);
    };
    double best = evidence(offset);
    // In padding of its own background, the first stage has placed a drawing where the page
    // holds it whole.
    const auto bandOf = [&](std::int64_t from) {
        std::array<std::uint8_t, kBytesPerBand> band{};
        for (std::size_t i = 0; i < band.size(); ++i) {
            const std::int64_t b = from + std::int64_t(i);
            band[i] = b >= 0 && b < std::int64_t(image.size()) ? image[std::size_t(b)] : 0;
        }
        return band;
    };
    const auto inPadding = [&](std::int64_t page) {
        const auto before = bandOf(page - kBytesPerBand);
        const auto after = bandOf(page + kPageBytes);
        return std::all_of(before.begin(), before.end(),
                           [&](std::uint8_t b) { return b == before[0]; }) &&
               (before[0] == 0x00 || before[0] == 0xFF) &&
               std::all_of(after.begin(), after.end(),
                           [&](std::uint8_t b) { return b == before[0]; });
    };
    const bool padded = inPadding(offset);
    bool moved = false;
    const auto within = [&](std::int64_t page) {
        return page >= 0 && page + kPageBytes <= std::int64_t(image.size());
    };
    const std::vector<std::int64_t> alternatives =
        !padded && best >= kOthersLeast ? alternativesOf() : std::vector<std::int64_t>{};
    if (!alternatives.empty()) {
        // Only an offer that the verifier prefers by kOthersMargin, and to those read before it,
        // can take the candidate's place: of one that its cheap features already hold below
        // that, the costly ones are not read.
        double most = best;
        std::int64_t preferred = offset;
        for (const std::int64_t other : alternatives) {
            if (!within(other)) {
                continue;
            }
            const double e = EvidenceFrom(image, other, model.bias, model.stumps,
                                          std::max(best + kOthersMargin, most));
            if (e > most) {
                most = e;
                preferred = other;
            }
        }
        if (most > best + kOthersMargin) {
            best = most;
            offset = preferred;
            moved = true;
        }
    }
    // The score is the evidence of the page the candidate ends at, but the move to where its
    // edge columns say the picture starts never raises it: pages of tables moved so came to
    // 0.5 where they had not (seed 1's data tables went from none to 1.5 false candidates per
    // MiB with the moved page's score alone).
    double score = best;
    std::int64_t at = offset;
    if (best >= kPlaceLeast && !padded && !(moved && inPadding(offset))) {
        for (const std::int64_t shift :
             {-std::int64_t{kBytesPerBand}, std::int64_t{kBytesPerBand}}) {
            if (offset + shift < 0 || offset + shift + kPageBytes > std::int64_t(image.size()) ||
                !free(offset + shift)) {
                continue;
            }
            const double e = evidence(offset + shift);
            if (e > best + kPlaceMargin) {
                best = e;
                score = e;
                at = offset + shift;
            }
        }
        // Then to the byte where the picture starts, as its edge columns tell: the first stage
        // often places a drawing with blank margins a few columns off, and a page a few bytes
        // off looks much the same to the verifier too. Where its edge columns hold ink, as a
        // photograph's do, its rows tell instead (SmoothlyPlaced).
        std::int64_t placed = FinelyPlaced(image, at, free);
        placed = SmoothlyPlaced(image, placed, free, PageCodedBits);
        // Where pages a few bytes off show the same drawing, the one that centres it.
        placed = CentredPlaced(image, placed, free);
        if (placed != at) {
            at = placed;
            score = std::min(score, evidence(at));
        }
    }
    return {at, 1 / (1 + std::exp(-score))};
}

std::optional<ScanCandidate> AcceptedCandidate(std::span<const std::uint8_t> image,
                                               std::int64_t offset, const FreeOffset& free,
                                               double least, float bias,
                                               std::span<const VerifierStump> stumps,
                                               double dropped) {
    // A probe is the best offer of a few bytes, which may cut a picture a few columns off:
    // the page is judged where its edge columns say it starts.
    std::int64_t placed = FinelyPlaced(image, offset, free);
    // Read as far as tells whether it comes within the slack: below it, the value is a bound.
    const double evidence = EvidenceFrom(image, placed, bias, stumps, least - kProbeSlack);
    if (evidence < least - kProbeSlack) {
        return std::nullopt;
    }
    if (evidence < least) {
        // Nearly there: the probe is the first stage's best of a few bytes, not the verifier's,
        // and the picture's own page may lie beside it, where its edge columns did not tell.
        double most = evidence;
        std::int64_t best = placed;
        for (std::int64_t s = 1; s <= kProbeReach; ++s) {
            for (const std::int64_t at : {placed - s, placed + s}) {
                if (at < 0 || at + kPageBytes > std::int64_t(image.size()) || !free(at)) {
                    continue;
                }
                const double e = EvidenceFrom(image, at, bias, stumps, std::max(least, most));
                if (e > most) {
                    most = e;
                    best = at;
                }
            }
        }
        if (most < least) {
            return std::nullopt;
        }
        placed = best;
    }
    const ScanCandidate c = VerifiedCandidate(image, placed, std::span<const std::int64_t>{}, free,
                                              {bias, stumps}, dropped);
    return c.score >= 1 / (1 + std::exp(-least)) ? std::optional(c) : std::nullopt;
}

}  // namespace kestrow
