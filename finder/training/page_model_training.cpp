// Learns the page scanner's two models from images of the project's own making and writes
// them as the file that the build compiles in, in two steps:
//   page_model_training PART OUTPUT        one model of each kind from part PART (0 to 3) of
//                                          the training images
//   page_model_training --average OUTPUT PART_OUTPUT...
//                                          their weights averaged, the file of the build
// scripts/train_page_model.sh builds it and runs the four parts side by side. The same parts
// give the same file.
//
// Models learned from different images differ by chance in where they place a picture, more
// than in how well they find one; the average of four is steadier than any one of them.
//
// The detector is a logistic regression of "this page is a planted picture" over the page's
// slots (page_model.h): the pictures' pages against pages of the backgrounds, pages shifted a
// little off the pictures, and the pages that the detector itself rated best but are none.
// The placer learns from pairs: a picture's page against the same picture's page shifted by a
// few bytes, so that its evidence is highest at the offset a picture starts at.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "page_corpus.h"
#include "page_evidence.h"
#include "page_model.h"

namespace {

using namespace kestrow;

// The training images' seeds, apart from those of the tests and the benchmarks: part k takes
// kTrainingImages of them from kTrainingSeed + k * kPartSeeds.
constexpr std::uint64_t kTrainingSeed = 0x3E57'0000;
constexpr std::uint64_t kPartSeeds = 0x1'0000;
constexpr int kParts = 4;
constexpr int kTrainingImages = 1000;
constexpr std::size_t kImageBytes = std::size_t{1} << 20;
constexpr int kPicturesPerImage = 6;

constexpr int kDetectorEpochs = 8;
constexpr int kMiningRounds = 3;
constexpr int kEpochsPerRound = 3;
constexpr int kPlacerEpochs = 12;
// A step moves a page's evidence by this share of its error, however many slots it has.
constexpr double kStep = 0.5;
constexpr double kPlacerStep = 0.3;
// The placer's pairs are to differ by this many logits at least.
constexpr double kPlacerMargin = 1;
constexpr double kDecay = 0.9995;
// Where the candidates' least score lies, in logits above the detector's even odds.
constexpr float kCandidateShift = 6;

struct Model {
    std::vector<float> weights = std::vector<float>(std::size_t(kSlots));
    float bias = 0;
};

struct Example {
    int image;
    std::int64_t offset;
    bool picture;
};

std::vector<corpus::CorpusImage> gImages;

std::span<const std::uint8_t> ImageBytes(int image) {
    return gImages[std::size_t(image)].bytes;
}

// The slots of a page without the silent ones, or none for a blank page.
void LiveSlots(const Example& x, std::int64_t offset, std::vector<int>& slots) {
    PageSlots(ImageBytes(x.image), offset, slots);
    std::erase_if(slots, IsSilentSlot);
}

double Evidence(const Model& m, const std::vector<int>& slots) {
    double sum = m.bias;
    for (const int s : slots) {
        sum += m.weights[std::size_t(s)];
    }
    return sum;
}

// Moves the evidence of a page by about step: the same amount on every slot, shared out by
// the square of the slots' counts, so that a page of many repeats moves no further.
void Move(Model& m, std::vector<int>& slots, double step, bool withBias) {
    std::sort(slots.begin(), slots.end());
    double norm = 1;
    for (std::size_t i = 0; i < slots.size();) {
        std::size_t j = i;
        while (j < slots.size() && slots[j] == slots[i]) {
            ++j;
        }
        norm += double(j - i) * double(j - i);
        i = j;
    }
    const auto share = float(step / norm);
    if (withBias) {
        m.bias += share;
    }
    for (const int s : slots) {
        m.weights[std::size_t(s)] += share;
    }
}

void Decay(Model& m) {
    for (float& w : m.weights) {
        w *= float(kDecay);
    }
}

void TrainDetector(Model& m, std::vector<Example>& examples, int epochs, std::mt19937_64& random) {
    std::vector<int> slots;
    for (int e = 0; e < epochs; ++e) {
        std::shuffle(examples.begin(), examples.end(), random);
        double loss = 0;
        for (const Example& x : examples) {
            LiveSlots(x, x.offset, slots);
            const double p = 1 / (1 + std::exp(-Evidence(m, slots)));
            loss += x.picture ? -std::log(p + 1e-12) : -std::log(1 - p + 1e-12);
            Move(m, slots, kStep * ((x.picture ? 1 : 0) - p), true);
        }
        Decay(m);
        std::fprintf(stderr, "detector: epoch %d, loss %.4f over %zu pages\n", e,
                     loss / double(examples.size()), examples.size());
    }
}

// One pair step of the placer: the picture's page at offset against the page at other.
void PlacePair(Model& m, const Example& x, std::int64_t other, double& loss) {
    static std::vector<int> at, off;
    LiveSlots(x, x.offset, at);
    LiveSlots(x, other, off);
    std::map<int, int> difference;
    for (const int s : at) {
        difference[s] += 1;
    }
    for (const int s : off) {
        difference[s] -= 1;
    }
    double d = 0;
    double norm = 1;
    for (const auto& [slot, count] : difference) {
        d += count * double(m.weights[std::size_t(slot)]);
        norm += double(count) * count;
    }
    const double p = 1 / (1 + std::exp(-(d - kPlacerMargin)));
    loss -= std::log(p + 1e-12);
    const auto share = float(kPlacerStep * (1 - p) / norm);
    for (const auto& [slot, count] : difference) {
        m.weights[std::size_t(slot)] += share * float(count);
    }
}

void TrainPlacer(Model& m, const std::vector<Example>& pictures, std::mt19937_64& random) {
    for (int e = 0; e < kPlacerEpochs; ++e) {
        double loss = 0;
        for (const Example& x : pictures) {
            const auto size = std::int64_t(ImageBytes(x.image).size());
            for (int pair = 0; pair < 4; ++pair) {
                // Half the pairs a few bytes apart, where placing is hardest; half up to a band.
                int shift =
                    std::uniform_int_distribution<int>(1, pair < 2 ? 6 : kBytesPerBand)(random);
                shift = random() % 2 ? shift : -shift;
                const std::int64_t other = x.offset + shift;
                if (other >= 0 && other + kPageBytes <= size) {
                    PlacePair(m, x, other, loss);
                }
            }
        }
        std::fprintf(stderr, "placer: epoch %d, loss %.1f\n", e, loss);
    }
}

PageModel Quantized(const Model& m) {
    PageModel q;
    q.bias = std::int32_t(std::lround(double(m.bias) * kWeightScale));
    for (int s = 0; s < kSlots; ++s) {
        const double w = IsSilentSlot(s) ? 0 : double(m.weights[std::size_t(s)]) * kWeightScale;
        q.weights[std::size_t(s)] = std::int16_t(std::clamp<long>(std::lround(w), -32767, 32767));
    }
    return q;
}

// The offsets of an image with the highest evidence, one per 504 bytes, best first.
std::vector<std::int64_t> BestOffsets(const EvidenceTables& tables, int image, std::size_t top) {
    const auto bytes = ImageBytes(image);
    std::vector<std::uint8_t> padded(std::size_t(kEvidenceBefore), 0);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    padded.resize(padded.size() + std::size_t(kEvidenceAfter), 0);
    std::vector<std::int32_t> evidence(std::size_t(EvidencePages(std::int64_t(padded.size()))));
    EvidenceWorkspace work;
    PageEvidences(tables, padded, evidence, work);
    std::vector<std::int64_t> order;
    for (std::size_t o = 0; o < evidence.size(); ++o) {
        if (evidence[o] != kBlankEvidence) {
            order.push_back(std::int64_t(o));
        }
    }
    const std::size_t keep = std::min<std::size_t>(order.size(), 20000);
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(keep), order.end(),
                      [&](std::int64_t a, std::int64_t b) {
                          return evidence[std::size_t(a)] > evidence[std::size_t(b)];
                      });
    std::vector<std::int64_t> best;
    for (std::size_t i = 0; i < keep && best.size() < top; ++i) {
        const std::int64_t o = order[i];
        const bool near = std::any_of(best.begin(), best.end(),
                                      [&](std::int64_t b) { return std::abs(b - o) < kPageBytes; });
        if (!near) {
            best.push_back(o);
        }
    }
    return best;
}

// The pages that the detector rates best but are no picture, added to what it learns from.
void Mine(const Model& m, std::vector<Example>& examples) {
    const EvidenceTables tables(Quantized(m));
    std::vector<std::vector<std::int64_t>> best(gImages.size());
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < gImages.size(); i += count) {
                best[i] = BestOffsets(tables, int(i), 30);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    int added = 0;
    for (std::size_t i = 0; i < gImages.size(); ++i) {
        for (const std::int64_t o : best[i]) {
            const auto& pictures = gImages[i].pictures;
            const bool planted = std::any_of(pictures.begin(), pictures.end(),
                                             [&](const auto& p) { return p.offset == o; });
            if (!planted) {
                for (int copy = 0; copy < 3; ++copy) {
                    examples.push_back({int(i), o, false});
                }
                added += 1;
            }
        }
    }
    std::fprintf(stderr, "mined %d pages\n", added);
}

int MinorityInkAt(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    int ink = 0;
    for (int r = 0; r < kPageBytes; ++r) {
        ink += std::popcount(unsigned(bytes[std::size_t(offset + r)]));
    }
    return MinorityInk(ink);
}

bool WriteFile(const char* path, const LearnedModels& models) {
    const std::vector<std::uint8_t> bytes = WriteModels(models);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::perror(path);
        return false;
    }
    return true;
}

// The parts' weights averaged, rounded half to even.
int Average(const char* output, const std::vector<const char*>& parts) {
    std::vector<LearnedModels> models;
    for (const char* path : parts) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.eof() && !in) {
            std::perror(path);
            return 1;
        }
        models.push_back(ReadModels(bytes));
    }
    const auto n = double(models.size());
    LearnedModels average;
    for (PageModel LearnedModels::*kind : {&LearnedModels::detector, &LearnedModels::placer}) {
        double bias = 0;
        for (const LearnedModels& m : models) {
            bias += (m.*kind).bias;
        }
        (average.*kind).bias = std::int32_t(std::nearbyint(bias / n));
        for (std::size_t slot = 0; slot < std::size_t(kSlots); ++slot) {
            double sum = 0;
            for (const LearnedModels& m : models) {
                sum += (m.*kind).weights[slot];
            }
            (average.*kind).weights[slot] = std::int16_t(std::nearbyint(sum / n));
        }
    }
    return WriteFile(output, average) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--average") {
        return Average(argv[2], std::vector<const char*>(argv + 3, argv + argc));
    }
    const int part = argc == 3 ? std::atoi(argv[1]) : -1;
    if (part < 0 || part >= kParts) {
        std::fprintf(stderr,
                     "usage: page_model_training PART OUTPUT (PART 0 to %d)\n"
                     "       page_model_training --average OUTPUT PART_OUTPUT...\n",
                     kParts - 1);
        return 2;
    }
    const std::uint64_t seed = kTrainingSeed + std::uint64_t(part) * kPartSeeds;
    std::mt19937_64 random(seed);
    for (int i = 0; i < kTrainingImages; ++i) {
        gImages.push_back(
            corpus::MakeCorpusImage(kImageBytes, kPicturesPerImage, seed + std::uint64_t(i)));
    }
    std::vector<Example> examples;
    std::vector<Example> pictures;
    for (int i = 0; i < kTrainingImages; ++i) {
        const auto bytes = ImageBytes(i);
        const auto size = std::int64_t(bytes.size());
        const auto add = [&](std::int64_t o, bool picture) {
            if (o >= 0 && o + kPageBytes <= size && MinorityInkAt(bytes, o) >= kLeastInk) {
                examples.push_back({i, o, picture});
            }
        };
        for (const auto& p : gImages[std::size_t(i)].pictures) {
            pictures.push_back({i, p.offset, true});
            for (int copy = 0; copy < 8; ++copy) {
                add(p.offset, true);
            }
            for (int k = 1; k <= 8; ++k) {
                add(p.offset + k, false);
                add(p.offset - k, false);
            }
            for (int r = 0; r < 16; ++r) {
                const int k = std::uniform_int_distribution<int>(9, kPageBytes - 1)(random);
                add(p.offset + (r % 2 ? k : -k), false);
            }
        }
        const auto& planted = gImages[std::size_t(i)].pictures;
        for (int r = 0; r < 200; ++r) {
            const std::int64_t o =
                std::uniform_int_distribution<std::int64_t>(0, size - kPageBytes)(random);
            const bool near = std::any_of(planted.begin(), planted.end(), [&](const auto& p) {
                return std::abs(p.offset - o) < kPageBytes;
            });
            if (!near) {
                add(o, false);
            }
        }
    }
    Model detector;
    TrainDetector(detector, examples, kDetectorEpochs, random);
    for (int round = 0; round < kMiningRounds; ++round) {
        Mine(detector, examples);
        TrainDetector(detector, examples, kEpochsPerRound, random);
    }
    Model placer;
    TrainPlacer(placer, pictures, random);

    // The detector learns from many more pages that are no picture than pictures, so that its
    // even odds lie above most pictures; the candidates' least score, one half, is put where
    // images of the backgrounds alone still give none.
    detector.bias += kCandidateShift;
    return WriteFile(argv[2], {Quantized(detector), Quantized(placer)}) ? 0 : 1;
}
