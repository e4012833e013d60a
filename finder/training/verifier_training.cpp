// Learns the page verifier and measures it on families that it did not learn from.
//
//   verifier_training SOURCES MODEL.inc REPORT
//
// SOURCES holds a folder per family of real picture-free bytes (as scripts/train_page_verifier.sh
// lays it out). Images are cut from those bytes by seed, with pictures planted in them; the
// first stage of the scan picks its candidates in each, and every candidate is a sample: a
// picture where it lies within a band of a planted one, a look-alike where it lies a page or
// more from every one. The families of pictures and of backgrounds are split into two folds:
// the verifier learned on one is measured on the other, both ways, and the report gives each
// family's figures apart. The model written is learned from both folds.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "boosted_stumps.h"
#include "cell_grid.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_scanner.h"
#include "page_verifier.h"
#include "picture_operations.h"

namespace {

using namespace kestrow;
using training::BoostedStumps;
using training::Sample;

// How far from a picture a candidate has found it: the picture shows, shifted by less than a
// band.
constexpr std::int64_t kNear = kBytesPerBand;
constexpr std::size_t kImageBytes = std::size_t{1} << 20;
constexpr int kPicturesPerImage = 3;
constexpr int kImagesPerFamily = 32;
// Candidates kept from each image: all that the first stage chooses, in practice.
constexpr std::size_t kAllCandidates = 1 << 16;
// The most bytes of a family read, for its images without pictures.
constexpr std::size_t kMostFamilyBytes = std::size_t{8} << 20;
constexpr std::uint64_t kFirstSeed = 0x7E51'0000;
constexpr unsigned kTrainingThreads = 6;
// Shifts of the verifier's evidence measured held out, for choosing the scan's.
constexpr double kShifts[] = {-2, -1, 0, 1};

struct Family {
    std::string name;
    int fold;
};

// A candidate of the first stage, with what the verifier reads of it.
struct Candidate {
    std::int64_t offset;
    VerifierFeatures features;
};

struct ScannedImage {
    int backgroundFamily;
    int pictureFamily;  // -1 for an image with no picture
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> pictures;
    std::vector<Candidate> candidates;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a family: its files in order of name, one after another.
std::vector<std::uint8_t> FamilyBytes(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> bytes;
    for (const auto& file : files) {
        const auto more = ReadFile(file);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

std::vector<Candidate> FirstStage(std::span<const std::uint8_t> image) {
    std::vector<Candidate> candidates;
    ScanOptions options;
    options.top = kAllCandidates;
    options.threads = 1;
    options.stages = ScanStages::First;
    for (const ScanCandidate& c : ScanImage(image, options).candidates) {
        candidates.push_back({c.offset, PageFeatures(image, c.offset)});
    }
    return candidates;
}

// Glyph tables as firmware keeps them: a console font's glyphs turned into column bytes, one
// byte for each column of eight rows, glyph after glyph.
std::vector<std::uint8_t> ColumnFont(std::span<const std::uint8_t> psf) {
    std::size_t header = 0, glyphs = 0, height = 0, width = 8, rowBytes = 1;
    if (psf.size() > 4 && psf[0] == 0x36 && psf[1] == 0x04) {
        header = 4;
        glyphs = psf[2] & 1 ? 512 : 256;
        height = psf[3];
    } else if (psf.size() > 32 && psf[0] == 0x72 && psf[1] == 0xB5 && psf[2] == 0x4A &&
               psf[3] == 0x86) {
        const auto word = [&](std::size_t at) {
            return std::size_t(psf[at]) | std::size_t(psf[at + 1]) << 8 |
                   std::size_t(psf[at + 2]) << 16 | std::size_t(psf[at + 3]) << 24;
        };
        header = word(8);
        glyphs = word(16);
        height = word(24);
        width = word(28);
        rowBytes = (width + 7) / 8;
    } else {
        return {};
    }
    std::vector<std::uint8_t> columns;
    const std::size_t glyphBytes = height * rowBytes;
    for (std::size_t g = 0; g < glyphs && header + (g + 1) * glyphBytes <= psf.size(); ++g) {
        const std::uint8_t* glyph = psf.data() + header + g * glyphBytes;
        for (std::size_t band = 0; band * 8 < height; ++band) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t byte = 0;
                for (std::size_t r = 0; r < 8 && band * 8 + r < height; ++r) {
                    const std::uint8_t row = glyph[(band * 8 + r) * rowBytes + x / 8];
                    byte = std::uint8_t(byte | ((row >> (7 - x % 8)) & 1) << r);
                }
                columns.push_back(byte);
            }
        }
    }
    return columns;
}

struct BackgroundFamily {
    std::string name;  // and its folder's
    int fold;
    bool columnFont;  // its files are console fonts, turned into column bytes
};

const std::vector<BackgroundFamily> kBackgroundFamilies = {
    {"arm-linux-gnueabihf", 0, false}, {"arm-linux-gnueabi", 1, false},
    {"thumb-newlib", 1, false},        {"x86-64", 0, false},
    {"font-columns", 0, true},         {"pcf-fonts", 1, false},
    {"compressed", 1, false},          {"psf-fonts", 0, false},
};

struct PictureFamily {
    std::string name;
    int fold;
    corpus::Drawing drawing;
    bool frames;
};

const std::vector<PictureFamily> kPictureFamilies = {
    {"strokes", 0, corpus::Drawing::Strokes, false},
    {"shapes", 1, corpus::Drawing::Shapes, false},
    {"text", 0, corpus::Drawing::Text, false},
    {"dithered", 1, corpus::Drawing::Dithered, false},
    {"frames of shapes", 1, corpus::Drawing::Shapes, true},
    {"frames of strokes", 0, corpus::Drawing::Strokes, true},
};

// An image cut from a family's bytes at a place chosen by seed, with pictures of one family
// planted at offsets aligned to nothing, each clear of the others by a page.
ScannedImage MakeImage(const std::vector<std::uint8_t>& background, int backgroundFamily,
                       int pictureFamily, std::uint64_t seed) {
    corpus::Seeded random(seed);
    std::vector<std::uint8_t> bytes(kImageBytes);
    const std::size_t start =
        background.size() > kImageBytes
            ? std::uniform_int_distribution<std::size_t>(0, background.size() - kImageBytes)(random)
            : 0;
    for (std::size_t i = 0; i < kImageBytes; ++i) {
        bytes[i] = background[(start + i) % background.size()];
    }
    ScannedImage image{backgroundFamily, pictureFamily, {}, {}, {}};
    const PictureFamily& family = kPictureFamilies[std::size_t(pictureFamily)];
    std::vector<std::pair<std::int64_t, std::int64_t>> taken;
    for (int planted = 0, tries = 0; planted < kPicturesPerImage && tries < 1000; ++tries) {
        const int frames = family.frames ? std::uniform_int_distribution<int>(2, 4)(random) : 1;
        const std::int64_t length = std::int64_t(frames) * kPageBytes;
        const std::int64_t offset = std::uniform_int_distribution<std::int64_t>(
            0, std::int64_t(kImageBytes) - length)(random);
        const bool clear = std::none_of(taken.begin(), taken.end(), [&](const auto& t) {
            return offset < t.second + kPageBytes && t.first < offset + length + kPageBytes;
        });
        if (!clear) {
            continue;
        }
        taken.emplace_back(offset, offset + length);
        const bool inverted = std::bernoulli_distribution(0.25)(random);
        auto cells = corpus::DrawFrames(family.drawing, frames, random);
        for (int i = 0; i < frames; ++i) {
            if (inverted) {
                Invert(cells[std::size_t(i)]);
            }
            corpus::Plant(bytes, offset + i * kPageBytes, EncodePageBytes(cells[std::size_t(i)]));
            image.pictures.push_back(offset + i * kPageBytes);
        }
        planted += 1;
    }
    std::sort(image.pictures.begin(), image.pictures.end());
    image.candidates = FirstStage(bytes);
    image.bytes = std::move(bytes);
    return image;
}

// The distance from offset to the nearest picture of an image.
std::int64_t Distance(const ScannedImage& image, std::int64_t offset) {
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t p : image.pictures) {
        least = std::min(least, std::abs(p - offset));
    }
    return least;
}

struct Model {
    BoostedStumps stumps;
    double evidence(const VerifierFeatures& f) const {
        return VerifierEvidence(f, stumps.bias, stumps.stumps);
    }
};

// The samples of images: candidates near a picture are pictures, those a page or more from
// every picture look-alikes; those between show part of a picture and teach nothing sure.
std::vector<Sample> SamplesOf(const std::vector<const ScannedImage*>& images) {
    std::vector<Sample> samples;
    double pictures = 0, others = 0;
    for (const ScannedImage* image : images) {
        for (const Candidate& c : image->candidates) {
            const std::int64_t d = Distance(*image, c.offset);
            if (d <= kNear || d >= kPageBytes) {
                samples.push_back({c.features, d <= kNear, 1.0});
                (d <= kNear ? pictures : others) += 1;
            }
        }
    }
    // Both kinds weigh the same in sum.
    for (Sample& s : samples) {
        s.weight = s.picture ? 0.5 * double(samples.size()) / pictures
                             : 0.5 * double(samples.size()) / others;
    }
    return samples;
}

struct Figures {
    int pictures = 0, near = 0, exact = 0;
    int images = 0, firstRight = 0;
    double mib = 0;
    int falseBefore = 0, falseAfter = 0;
};

void Add(Figures& sum, const Figures& f) {
    sum.pictures += f.pictures;
    sum.near += f.near;
    sum.exact += f.exact;
    sum.images += f.images;
    sum.firstRight += f.firstRight;
    sum.mib += f.mib;
    sum.falseBefore += f.falseBefore;
    sum.falseAfter += f.falseAfter;
}

// What a scan with the verifier lists of an image: every candidate by its score, best first,
// each that shows the same as a better one left out.
void Measure(const ScannedImage& image, const Model* model, double shift, Figures& figures) {
    const std::vector<std::uint8_t>& bytes = image.bytes;
    std::vector<std::pair<double, std::int64_t>> ranked;
    for (const Candidate& c : image.candidates) {
        ranked.emplace_back(model ? model->evidence(c.features) + shift : 1.0, c.offset);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Only the ten best and those of score 0.5 or more are listed: the others do not count.
    std::vector<std::pair<double, std::int64_t>> listed;
    const auto pageAt = [&](std::int64_t offset) {
        PageBytes page{};
        for (std::size_t i = 0; i < page.size() && std::size_t(offset) + i < bytes.size(); ++i) {
            page[i] = bytes[std::size_t(offset) + i];
        }
        return page;
    };
    for (const auto& r : ranked) {
        if (listed.size() >= kDefaultScanTop && r.first < 0) {
            break;
        }
        const bool same =
            model && std::any_of(listed.begin(), listed.end(), [&](const auto& l) {
                return ShowTheSame(pageAt(l.second), l.second, pageAt(r.second), r.second);
            });
        if (!same) {
            listed.push_back(r);
        }
    }
    const std::size_t top = std::min(listed.size(), kDefaultScanTop);
    for (const std::int64_t p : image.pictures) {
        bool near = false, exact = false;
        for (std::size_t i = 0; i < top; ++i) {
            near = near || std::abs(listed[i].second - p) <= kNear;
            exact = exact || listed[i].second == p;
        }
        figures.pictures += 1;
        figures.near += near;
        figures.exact += exact;
    }
    if (!image.pictures.empty()) {
        figures.images += 1;
        figures.firstRight += !listed.empty() && Distance(image, listed[0].second) <= kNear;
    } else {
        figures.mib += double(bytes.size()) / double(1 << 20);
        figures.falseBefore += int(image.candidates.size());
        for (const auto& l : listed) {
            figures.falseAfter += l.first >= 0;
        }
    }
}

// The bytes of a background family, a console font's turned into column bytes.
std::vector<std::uint8_t> BackgroundBytes(const std::filesystem::path& sources,
                                          const BackgroundFamily& family) {
    if (!family.columnFont) {
        return FamilyBytes(sources / family.name);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(sources / family.name)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> columns;
    for (const auto& file : files) {
        const auto more = ColumnFont(ReadFile(file));
        columns.insert(columns.end(), more.begin(), more.end());
    }
    return columns;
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

void PrintFigures(std::FILE* out, const std::string& name, const Figures& f) {
    if (f.pictures > 0) {
        std::fprintf(out, "| %-24s | %4d | %.3f | %.3f | %.3f |", name.c_str(), f.pictures,
                     double(f.near) / f.pictures, double(f.exact) / f.pictures,
                     double(f.firstRight) / f.images);
    } else {
        std::fprintf(out, "| %-24s |      |       |       |       |", name.c_str());
    }
    if (f.mib > 0) {
        std::fprintf(out, " %6.1f | %7.2f | %6.3f |\n", f.mib, f.falseBefore / f.mib,
                     f.falseAfter / f.mib);
    } else {
        std::fprintf(out, "        |         |        |\n");
    }
}

const char* const kTableHead =
    "| family                   | pics | near  | exact | first | MiB    | false before | after  |\n"
    "|---|---|---|---|---|---|---|---|\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: verifier_training SOURCES MODEL.inc REPORT\n");
        return 2;
    }
    const std::filesystem::path sources = argv[1];
    std::vector<std::vector<std::uint8_t>> backgrounds;
    for (const BackgroundFamily& family : kBackgroundFamilies) {
        auto bytes = BackgroundBytes(sources, family);
        if (bytes.size() < kImageBytes) {
            std::fprintf(stderr, "%s: only %zu bytes\n", family.name.c_str(), bytes.size());
            return 1;
        }
        bytes.resize(std::min(bytes.size(), kMostFamilyBytes));
        backgrounds.push_back(std::move(bytes));
    }

    // The images: of each background family, images with pictures of the families of its
    // fold, and its bytes without pictures in images of the same size.
    struct Job {
        int background;
        int picture;         // -1: none
        std::uint64_t seed;  // or the image's place in the family's bytes
    };
    std::vector<Job> jobs;
    for (int b = 0; b < int(kBackgroundFamilies.size()); ++b) {
        std::vector<int> sameFold;
        for (int p = 0; p < int(kPictureFamilies.size()); ++p) {
            if (kPictureFamilies[std::size_t(p)].fold == kBackgroundFamilies[std::size_t(b)].fold) {
                sameFold.push_back(p);
            }
        }
        for (int i = 0; i < kImagesPerFamily; ++i) {
            jobs.push_back({b, sameFold[std::size_t(i) % sameFold.size()],
                            kFirstSeed + std::uint64_t(b) * 1000 + std::uint64_t(i)});
        }
        for (std::size_t at = 0; at + kImageBytes <= backgrounds[std::size_t(b)].size();
             at += kImageBytes) {
            jobs.push_back({b, -1, at});
        }
    }
    const std::vector<ScannedImage> images = RunAll<ScannedImage>(jobs.size(), [&](std::size_t i) {
        const Job& job = jobs[i];
        const auto& background = backgrounds[std::size_t(job.background)];
        if (job.picture >= 0) {
            return MakeImage(background, job.background, job.picture, job.seed);
        }
        ScannedImage image{job.background, -1, {}, {}, {}};
        image.bytes.assign(background.begin() + std::ptrdiff_t(job.seed),
                           background.begin() + std::ptrdiff_t(job.seed + kImageBytes));
        image.candidates = FirstStage(image.bytes);
        return image;
    });
    std::size_t candidates = 0;
    for (const ScannedImage& image : images) {
        candidates += image.candidates.size();
    }
    std::fprintf(stderr, "%zu images, %zu candidates\n", images.size(), candidates);
    const auto foldOf = [](const ScannedImage& image) {
        return kBackgroundFamilies[std::size_t(image.backgroundFamily)].fold;
    };

    std::FILE* report = std::fopen(argv[3], "w");
    // Each fold measured with the model learned from the other.
    std::fprintf(
        report,
        "Held out: each family measured with the verifier learned from the other fold.\n\n");
    for (const double shift : kShifts) {
        std::map<std::string, Figures> byFamily;
        Figures all;
        for (int fold = 0; fold < 2; ++fold) {
            std::vector<const ScannedImage*> learned;
            for (const ScannedImage& image : images) {
                if (foldOf(image) != fold) {
                    learned.push_back(&image);
                }
            }
            const Model model{training::Boost(SamplesOf(learned), {})};
            for (const ScannedImage& image : images) {
                if (foldOf(image) != fold) {
                    continue;
                }
                Figures f;
                Measure(image, &model, shift, f);
                const std::string background =
                    "in " + kBackgroundFamilies[std::size_t(image.backgroundFamily)].name;
                Add(byFamily[background], f);
                if (image.pictureFamily >= 0) {
                    Add(byFamily[kPictureFamilies[std::size_t(image.pictureFamily)].name], f);
                }
                Add(all, f);
            }
        }
        std::fprintf(report, "shift %+.1f\n\n%s", shift, kTableHead);
        for (const auto& [name, f] : byFamily) {
            PrintFigures(report, name, f);
        }
        PrintFigures(report, "all", all);
        std::fprintf(report, "\n");
    }
    // The first stage alone, for comparison.
    {
        std::map<std::string, Figures> byFamily;
        Figures all;
        for (const ScannedImage& image : images) {
            Figures f;
            Measure(image, nullptr, 0, f);
            Add(byFamily["in " + kBackgroundFamilies[std::size_t(image.backgroundFamily)].name], f);
            if (image.pictureFamily >= 0) {
                Add(byFamily[kPictureFamilies[std::size_t(image.pictureFamily)].name], f);
            }
            Add(all, f);
        }
        std::fprintf(report, "The first stage alone\n\n%s", kTableHead);
        for (const auto& [name, f] : byFamily) {
            PrintFigures(report, name, f);
        }
        PrintFigures(report, "all", all);
        std::fprintf(report, "\n");
    }

    // The model shipped: learned from every family.
    std::vector<const ScannedImage*> every;
    for (const ScannedImage& image : images) {
        every.push_back(&image);
    }
    const Model shipped{training::Boost(SamplesOf(every), {})};
    {
        Figures all;
        for (const ScannedImage& image : images) {
            Measure(image, &shipped, 0, all);
        }
        std::fprintf(report, "Training figures of the model shipped (learned from all)\n\n%s",
                     kTableHead);
        PrintFigures(report, "all", all);
    }
    std::fclose(report);

    std::FILE* model = std::fopen(argv[2], "w");
    std::fprintf(
        model,
        "// Written by finder/training/verifier_training.cpp: the verifier's learned stumps.\n");
    std::fprintf(model, "constexpr float kLearnedBias = %a;\n", double(shipped.stumps.bias));
    std::fprintf(model, "constexpr VerifierStump kLearnedStumps[] = {\n");
    for (const VerifierStump& s : shipped.stumps.stumps) {
        std::fprintf(model, "    {%d, %a, %a, %a},\n", int(s.feature), double(s.threshold),
                     double(s.below), double(s.above));
    }
    std::fprintf(model, "};\n");
    std::fclose(model);
    return 0;
}
