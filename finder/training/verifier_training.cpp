// Learns the page verifier and measures it on families that it did not learn from.
//
//   verifier_training [--offer-logits X] MODEL.inc REPORT
//
// --offer-logits learns from, and measures, a first stage that offers pages from X logits of
// the detector's evidence on, in place of the scan's own (kOfferLogits), for choosing it.
// The pictures and the backgrounds are the real sources of finder/sources, family by family
// (scripts/finder_sources.sh installs them): a picture planted in background bytes, by seed,
// and picture-free bytes alone. The first stage of the scan picks its candidates in each
// image, and every candidate is a sample: a picture where it lies within a band of a page of
// the picture, a look-alike where it lies a page or more from every one. A verifier learned
// from the families of one fold is measured by the finder's evaluation on the other fold's,
// both ways, and the report gives each family's figures, held out; the first stage alone is
// measured the same way. The model written is learned from both folds. Numbers that the
// trainer makes itself (NumberBytes) are look-alikes that every fold learns and none is
// measured on. The seeds lie apart from the evaluation's.

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>

#include "background_sources.h"
#include "boosted_stumps.h"
#include "candidate_choice.h"
#include "evaluation_image.h"
#include "finder_evaluation.h"
#include "page_scanner.h"
#include "page_verifier.h"
#include "picture_sources.h"

namespace {

using namespace kestrow;
using namespace kestrow::sources;
using training::BoostedStumps;
using training::Sample;

// The files that the trainer writes, opened and closed so that a file it cannot write, or
// writes only in part (a full disk), stops it with the file's name and the reason, where a
// model or a report cut short would pass for a whole one.
std::FILE* Opened(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    return file;
}

void Closed(std::FILE* file, const std::string& path) {
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        throw std::runtime_error("could not write all of " + path);
    }
}

// A candidate within this of a page of the picture shows it where it is; one between this and
// a page from it shows part of it, and teaches nothing sure.
constexpr std::int64_t kShowsPicture = kNearBytes;
// Images of each picture family in each background family of a fold, and MiB of each
// picture-free family.
constexpr int kImagesPerPair = 4;
constexpr int kFreeMiB = 4;
constexpr std::size_t kImageBytes = std::size_t{1} << 20;
constexpr std::uint64_t kPictureSeeds = 0x7E51'0000'0000;
constexpr std::uint64_t kFreeSeeds = 0x7E52'0000'0000;
constexpr unsigned kTrainingThreads = 6;
// Candidates kept from each image: all that the first stage chooses, in practice.
constexpr std::size_t kAllCandidates = 1 << 16;
// How far before and after a picture's page, outside padding, lie the other pages that it
// learns to prefer the picture's to: a few columns off, and part of a page off.
constexpr std::int64_t kColumnsOff[] = {12, 24, 48, 150, 300};

// The first stage's least evidence of an offer, in logits, of every scan here.
double offerLogits = kOfferLogits;

// A candidate of the first stage, with what the verifier reads of it.
struct Candidate {
    std::int64_t offset;
    VerifierFeatures features;
    bool chosen = true;  // chosen by the first stage, not one of the others read beside one
};

struct Offer {
    std::int64_t offset;
    bool chosen;
};

// The first stage's candidates and the other offers near them that the verifier reads, in
// increasing order of offset, once each.
std::vector<Offer> FirstStageOffers(std::span<const std::uint8_t> image) {
    ScanOptions options;
    options.top = kAllCandidates;
    options.threads = 1;
    options.stages = ScanStages::First;
    options.offerLogits = offerLogits;
    std::vector<Offer> offers;
    options.othersRead = [&](std::int64_t offset) { offers.push_back({offset, false}); };
    for (const ScanCandidate& c : ScanImage(image, options).candidates) {
        offers.push_back({c.offset, true});
    }
    // Chosen first among those at one offset.
    std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.chosen > b.chosen;
    });
    offers.erase(std::unique(offers.begin(), offers.end(),
                             [](const Offer& a, const Offer& b) { return a.offset == b.offset; }),
                 offers.end());
    return offers;
}

// Numbers as any program keeps them, made here rather than cut from a family, so that each
// fold learns them without learning another fold's files: sound as samples of 8 or 16 bits,
// one channel or two, loud or quiet; tables of integers of 2, 4 or 8 bytes that climb by small
// steps, as offsets and pointers do; glyphs of 9 to 16 pixels wide, a row of two bytes each, as
// wide console fonts keep them; tables of a few 16-bit flags or codes, each in runs, as
// character classes are; records of a few bytes again and again with fields that count or
// vary; words of small numbers or flags, as tables of options and classes keep them; and
// pointers and offsets in no order; in blocks of 1-8 KiB between stretches of 0x00 or 0xFF
// padding. Every choice comes from a generator of our own, so the same seed gives the same
// bytes anywhere. The small numbers and pointers, with 1200 rounds (the fold rotation, seed 1
// of the real sources): 0.00 and 0.50 false candidates per MiB (folds A and B) then 0.03 and
// 0.47, near 0.908 and 0.800 then 0.900 and 0.820; the model shipped 0.18 and 0.11 (seeds 1
// and 2) then 0.25 and 0.14, near 0.839 and 0.834 then 0.832 and 0.845. Against the 600
// rounds before, over seeds 1 and 2 and the rotation (near, exact and first, each image
// counted in its picture's family and its background's), they lost 45 finds and made 37, where
// the rounds alone lost 35 and made 21; other seeds of the made numbers gave the same (0.00
// and 0.44, 0.25 and 0.18). Strings and big-endian tables came with a worse rotation (0.28
// and 1.03 with 600 rounds) and are not made.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : state_(seed * 0x9E37'79B9'7F4A'7C15 + 1) {}
    std::uint64_t next() {
        state_ += 0x9E37'79B9'7F4A'7C15;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to n - 1.
    std::int64_t below(std::int64_t n) { return std::int64_t(next() % std::uint64_t(n)); }

  private:
    std::uint64_t state_;
};

void PutLittleEndian(Bytes& bytes, std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) {
        bytes.push_back(std::uint8_t(value >> (8 * k)));
    }
}

Bytes NumberBytes(std::uint64_t seed, std::size_t size) {
    Generator g(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        if (g.below(3) == 0) {
            // One choice a statement: the order in which a call's arguments are worked out is
            // the compiler's.
            const std::uint8_t padding = g.below(2) ? 0xFF : 0x00;
            const std::size_t length = std::size_t(64 + g.below(2048));
            bytes.insert(bytes.end(), length, padding);
        }
        const std::size_t end = bytes.size() + std::size_t(1024 + g.below(7 * 1024));
        switch (g.below(7)) {
            case 0: {  // sound
                const int width = g.below(2) ? 2 : 1;
                const int channels = g.below(2) ? 2 : 1;
                const std::int64_t loud = std::int64_t{1} << (2 + g.below(width == 2 ? 12 : 6));
                std::vector<std::int64_t> level(std::size_t(channels), 0), speed(level);
                while (bytes.size() < end) {
                    for (int c = 0; c < channels; ++c) {
                        auto& v = level[std::size_t(c)];
                        auto& dv = speed[std::size_t(c)];
                        dv += g.below(2 * loud / 8 + 1) - loud / 8 - v / 32;
                        dv = std::clamp(dv, -loud / 2, loud / 2);
                        v = std::clamp(v + dv, -loud, loud);
                        PutLittleEndian(bytes, std::uint64_t(width == 2 ? v : v + 128), width);
                    }
                }
                break;
            }
            case 1: {  // integers that climb
                const int width = 2 << g.below(3);
                std::uint64_t value = g.next() >> (64 - 8 * width + g.below(8 * width - 4));
                const std::int64_t step = std::int64_t{1} << g.below(8);
                while (bytes.size() < end) {
                    value += std::uint64_t(g.below(step + 1));
                    PutLittleEndian(bytes, value, width);
                }
                break;
            }
            case 3: {  // glyphs 9 to 16 pixels wide, a row of two bytes each, left pixel high
                const int width = int(9 + g.below(8));
                const int height = int(12 + g.below(21));
                // Half as long as the other blocks: at their length the verifier learns to
                // refuse pictures planted in real console fonts too.
                const std::size_t stop = bytes.size() + (end - bytes.size()) / 2;
                while (bytes.size() < stop) {
                    std::vector<std::uint16_t> rows(std::size_t(height), 0);
                    const int top = int(g.below(height / 4 + 1));
                    const int bottom = height - 1 - int(g.below(height / 4 + 1));
                    for (int stroke = int(g.below(5)); stroke > 0; --stroke) {
                        const int x0 = int(g.below(width - 1)), x1 = int(x0 + g.below(width - x0));
                        const int y0 = int(top + g.below(bottom - top + 1));
                        const int y1 = int(y0 + g.below(bottom - y0 + 1));
                        const int thick = int(1 + g.below(2));
                        const bool across = g.below(2) == 0;
                        for (int y = y0; y <= (across ? std::min(y0 + thick - 1, bottom) : y1);
                             ++y) {
                            for (int x = x0;
                                 x <= (across ? x1 : std::min(x0 + thick - 1, width - 1)); ++x) {
                                rows[std::size_t(y)] |= std::uint16_t(0x8000 >> x);
                            }
                        }
                    }
                    for (const std::uint16_t row : rows) {
                        bytes.push_back(std::uint8_t(row >> 8));
                        bytes.push_back(std::uint8_t(row));
                    }
                }
                break;
            }
            case 4: {  // a table of 16-bit flags or codes: a few entries, each in runs
                const int kinds = int(2 + g.below(4));
                std::vector<std::uint64_t> entries;
                for (int k = 0; k < kinds; ++k) {
                    // Mostly one byte of flags, low or high, the other clear.
                    const bool wide = g.below(3) == 0;
                    const std::int64_t value = wide ? g.below(65536) : g.below(256);
                    const int shift = wide ? 0 : 8 * int(g.below(2));
                    entries.push_back(std::uint64_t(value) << shift);
                }
                const std::int64_t longest = 1 + g.below(48);
                while (bytes.size() < end) {
                    const std::uint64_t entry = entries[std::size_t(g.below(kinds))];
                    for (std::int64_t n = 1 + g.below(longest); n > 0; --n) {
                        PutLittleEndian(bytes, entry, 2);
                    }
                }
                break;
            }
            case 5: {  // words of 4 or 8 bytes holding small numbers or one flag each
                const int width = 4 << g.below(2);
                const bool flags = g.below(2) == 0;
                const int most = int(2 + g.below(30));
                const int zeros = int(g.below(4));  // in four words, at most this many are 0
                while (bytes.size() < end) {
                    std::uint64_t value = 0;
                    if (g.below(4) >= zeros) {
                        value = flags ? std::uint64_t{1} << g.below(8 + 8 * g.below(2))
                                      : std::uint64_t(g.below(most));
                    }
                    PutLittleEndian(bytes, value, width);
                }
                break;
            }
            case 6: {  // pointers or offsets in no order: tables of methods, jumps and cases
                const int width = 4 << g.below(2);
                const int high = int(16 + g.below(24));
                const std::uint64_t base = width == 8 ? g.next() >> high : 0;
                const std::int64_t spread = std::int64_t{1} << (8 + g.below(16));
                const bool negative = g.below(2) == 0;  // offsets back from the table
                while (bytes.size() < end) {
                    const std::int64_t offset = g.below(spread);
                    PutLittleEndian(bytes, base + std::uint64_t(negative ? -offset : offset),
                                    width);
                }
                break;
            }
            default: {  // records
                const std::size_t length = std::size_t(2 + g.below(31));
                Bytes record(length);
                for (auto& b : record) {
                    b = std::uint8_t(g.below(4) == 0 ? g.below(256) : g.below(16));
                }
                const std::size_t counter = std::size_t(g.below(std::int64_t(length)));
                const std::size_t varying = std::size_t(g.below(std::int64_t(length)));
                while (bytes.size() < end) {
                    record[counter] += 1;
                    if (g.below(2) == 0) {
                        record[varying] = std::uint8_t(g.below(256));
                    }
                    bytes.insert(bytes.end(), record.begin(), record.end());
                }
                break;
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

// The fold of the made numbers: learned by every fold, measured in none.
constexpr int kEveryFold = -2;
constexpr int kNumberMiB = 24;
constexpr std::uint64_t kNumberSeeds = 0x7E53'0000'0000;

struct Scanned {
    int fold;
    std::vector<std::int64_t> truth;  // empty for picture-free bytes
    std::vector<Candidate> candidates;
    // The pages of the picture, and those a band before and after each, which show nearly the
    // same: the verifier learns to prefer the picture's own, as it tries the pages a band
    // around a candidate. Outside padding, also pages a few columns and part of a page off,
    // which show much of it: the verifier learns to prefer the picture's own to the other
    // offers of its cluster that it reads.
    std::vector<Candidate> truePages, bandOff;
};

Scanned ScanOf(std::span<const std::uint8_t> bytes, int fold, std::vector<std::int64_t> truth) {
    Scanned scanned{fold, std::move(truth), {}, {}, {}};
    for (const Offer& o : FirstStageOffers(bytes)) {
        scanned.candidates.push_back({o.offset, PageFeatures(bytes, o.offset), o.chosen});
    }
    // Whether the bytes from offset on, length of them, are all one padding byte.
    const auto padding = [&](std::int64_t offset, std::int64_t length) {
        if (offset < 0 || offset + length > std::int64_t(bytes.size())) {
            return false;
        }
        const std::uint8_t first = bytes[std::size_t(offset)];
        return (first == 0x00 || first == 0xFF) &&
               std::all_of(bytes.begin() + offset, bytes.begin() + offset + length,
                           [&](std::uint8_t b) { return b == first; });
    };
    for (const std::int64_t t : scanned.truth) {
        scanned.truePages.push_back({t, PageFeatures(bytes, t)});
        std::vector<std::int64_t> off = {t - kBytesPerBand, t + kBytesPerBand};
        if (!padding(t - kBytesPerBand, kBytesPerBand) || !padding(t + kPageBytes, kBytesPerBand)) {
            for (const std::int64_t shift : kColumnsOff) {
                off.push_back(t - shift);
                off.push_back(t + shift);
            }
        }
        for (const std::int64_t o : off) {
            const bool onTruth =
                std::any_of(scanned.truth.begin(), scanned.truth.end(),
                            [&](std::int64_t p) { return std::abs(p - o) <= kNearBytes; });
            if (o >= 0 && o + kPageBytes <= std::int64_t(bytes.size()) && !onTruth) {
                scanned.bandOff.push_back({o, PageFeatures(bytes, o)});
            }
        }
    }
    return scanned;
}

// Runs jobs on a few threads; the results come in the jobs' order whatever the timing. A job
// that throws (a source's files missing) is told by the trainer, as InParallel throws it on
// this thread: thrown on a job's own thread, it would end the program with no word of why.
template <typename Result>
std::vector<Result> RunAll(std::size_t count, const std::function<Result(std::size_t)>& job) {
    std::vector<Result> results(count);
    InParallel(int(count), int(kTrainingThreads),
               [&](int i) { results[std::size_t(i)] = job(std::size_t(i)); });
    return results;
}

// The samples of the images of a fold (-1: of both). Candidates that show part of a picture
// teach nothing sure and are left out. Pictures and look-alikes weigh the same in sum.
std::vector<Sample> SamplesOf(const std::vector<Scanned>& images, int fold) {
    std::vector<Sample> samples;
    double pictures = 0, others = 0;
    for (const Scanned& image : images) {
        if (fold >= 0 && image.fold != fold && image.fold != kEveryFold) {
            continue;
        }
        for (const Candidate& c : image.candidates) {
            std::int64_t d = std::numeric_limits<std::int64_t>::max();
            for (const std::int64_t t : image.truth) {
                d = std::min(d, std::abs(t - c.offset));
            }
            // The others read beside a candidate are not samples: learned from, they made the
            // held-out figures worse (fold A 0.83 to 0.81 near, fold B 3.7 to 7.1 false per MiB).
            if (!c.chosen) {
                continue;
            }
            if (d <= kShowsPicture || d >= kPageBytes) {
                samples.push_back({c.features, d <= kShowsPicture, 1.0});
                (d <= kShowsPicture ? pictures : others) += 1;
            }
        }
        for (const Candidate& c : image.truePages) {
            samples.push_back({c.features, true, 1.0});
            pictures += 1;
        }
        for (const Candidate& c : image.bandOff) {
            samples.push_back({c.features, false, 1.0});
            others += 1;
        }
    }
    for (Sample& s : samples) {
        s.weight = 0.5 * double(samples.size()) / (s.picture ? pictures : others);
    }
    return samples;
}

// The scan with a verifier in the making in place of the one compiled in: every stage as
// ScanImage runs them, on one thread.
ScanFunction ScanWith(const BoostedStumps& model) {
    return [verifier = VerifierModel{model.bias, model.stumps}](std::span<const std::uint8_t> image,
                                                                std::size_t top) {
        ScanOptions options;
        options.top = top;
        options.threads = 1;
        options.verifier = &verifier;
        options.offerLogits = offerLogits;
        return ScanImage(image, options).candidates;
    };
}

ScanFunction FirstStageScan() {
    return [](std::span<const std::uint8_t> image, std::size_t top) {
        ScanOptions options;
        options.top = top;
        options.threads = 1;
        options.stages = ScanStages::First;
        options.offerLogits = offerLogits;
        return ScanImage(image, options).candidates;
    };
}

// The false candidates that a scan lists in the picture-free MiB of a fold's families that
// the evaluation of seed 1 scans, for a look at what they show: PREFIX.png, a row each, the
// page between the band before it and the band after it (grey), and PREFIX.txt, each one's
// family, offset, score and features, and its bytes a band a line. The verifier that it is
// measured with goes to PREFIX.inc.
void WriteFalseSheet(const ScanFunction& scan, int fold, const std::string& prefix) {
    struct False {
        std::string family;
        int mib;
        std::array<std::uint8_t, kBytesPerBand + kPageBytes + kBytesPerBand> window;
        ScanCandidate candidate;
        VerifierFeatures features;
    };
    std::vector<const SourceFamily*> families;
    for (const SourceFamily* b : FamiliesOf(SourceKind::Background, fold)) {
        if (b->pictureFree) {
            families.push_back(b);
        }
    }
    constexpr int kMiB = 4;
    const auto found = RunAll<std::vector<False>>(families.size() * kMiB, [&](std::size_t i) {
        const SourceFamily& family = *families[i / kMiB];
        const Bytes bytes = PictureFreeMiB(family, 1, int(i % kMiB));
        std::vector<False> out;
        for (const ScanCandidate& c : scan(bytes, kFalseTop)) {
            if (c.score < kCandidateScore) {
                continue;
            }
            False f{std::string(family.name), int(i % kMiB), {}, c, PageFeatures(bytes, c.offset)};
            for (std::size_t k = 0; k < f.window.size(); ++k) {
                const std::int64_t at = c.offset - kBytesPerBand + std::int64_t(k);
                f.window[k] =
                    at >= 0 && at < std::int64_t(bytes.size()) ? bytes[std::size_t(at)] : 0;
            }
            out.push_back(f);
        }
        return out;
    });
    std::vector<False> all;
    for (const auto& f : found) {
        all.insert(all.end(), f.begin(), f.end());
    }
    constexpr int kScale = 3;
    constexpr int kGap = 4;
    constexpr int kWindowRows = kRows + 2 * kRowsPerBand;
    constexpr int kAcross = 6;
    const int down = std::max<int>(1, int(all.size() + kAcross - 1) / kAcross);
    QImage sheet(kAcross * (kColumns * kScale + kGap), down * (kWindowRows * kScale + kGap),
                 QImage::Format_RGB32);
    sheet.fill(qRgb(255, 0, 0));
    std::FILE* text = Opened(prefix + ".txt", "w");
    for (std::size_t n = 0; n < all.size(); ++n) {
        const False& f = all[n];
        const int left = int(n % kAcross) * (kColumns * kScale + kGap);
        const int top = int(n / kAcross) * (kWindowRows * kScale + kGap);
        for (int y = 0; y < kWindowRows; ++y) {
            const bool page = y >= kRowsPerBand && y < kRowsPerBand + kRows;
            for (int x = 0; x < kColumns; ++x) {
                const bool ink = (f.window[std::size_t(y / 8 * kColumns + x)] >> (y % 8)) & 1;
                const QRgb colour = ink ? (page ? qRgb(0, 0, 0) : qRgb(90, 90, 90))
                                        : (page ? qRgb(255, 255, 255) : qRgb(200, 200, 200));
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        sheet.setPixel(left + x * kScale + dx, top + y * kScale + dy, colour);
                    }
                }
            }
        }
        std::fprintf(text, "%zu %s mib %d offset %lld score %.3f", n, f.family.c_str(), f.mib,
                     static_cast<long long>(f.candidate.offset), f.candidate.score);
        for (int k = 0; k < kVerifierFeatures; ++k) {
            std::fprintf(text, " %s=%.3f",
                         std::string(VerifierFeatureName(VerifierFeature(k))).c_str(),
                         double(f.features[std::size_t(k)]));
        }
        std::fprintf(text, "\n");
        for (std::size_t k = 0; k < f.window.size(); ++k) {
            std::fprintf(text, "%02x%s", f.window[k], (k + 1) % kColumns == 0 ? "\n" : " ");
        }
    }
    Closed(text, prefix + ".txt");
    if (!sheet.save(QString::fromStdString(prefix + ".png"))) {
        throw std::runtime_error("cannot write " + prefix + ".png");
    }
}

void WriteModel(const BoostedStumps& model, std::FILE* out) {
    std::fprintf(out,
                 "// Written by finder/training/verifier_training.cpp: the verifier's learned "
                 "stumps.\n");
    std::fprintf(out, "constexpr float kLearnedBias = %a;\n", double(model.bias));
    std::fprintf(out, "constexpr VerifierStump kLearnedStumps[] = {\n");
    for (const VerifierStump& s : model.stumps) {
        std::fprintf(out, "    {%d, %a, %a, %a},\n", int(s.feature), double(s.threshold),
                     double(s.below), double(s.above));
    }
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string falseSheets;
    while (argc >= 5 && std::string(argv[1]).rfind("--", 0) == 0) {
        const std::string option = argv[1];
        if (option == "--offer-logits") {
            char* end = nullptr;
            offerLogits = std::strtod(argv[2], &end);
            if (end == argv[2] || *end != '\0' || !std::isfinite(offerLogits)) {
                std::fprintf(stderr,
                             "verifier_training: --offer-logits takes a number of logits\n");
                return 2;
            }
        } else if (option == "--false-sheets") {
            falseSheets = argv[2];
        } else {
            break;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: verifier_training [--offer-logits X] [--false-sheets PREFIX] "
                     "MODEL.inc REPORT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        // The pictures are drawn on this thread, which owns the fonts.
        struct Planned {
            const SourceFamily* background;
            const SourceFamily* picture;
            std::uint64_t seed;
            SourcePicture drawn;
        };
        std::vector<Planned> planned;
        std::uint64_t seed = kPictureSeeds;
        for (int fold = 0; fold < kFolds; ++fold) {
            for (const SourceFamily* b : FamiliesOf(SourceKind::Background, fold)) {
                for (const SourceFamily* p : FamiliesOf(SourceKind::Picture, fold)) {
                    for (int i = 0; i < kImagesPerPair; ++i, ++seed) {
                        planned.push_back({b, p, seed, DrawSourcePicture(*p, seed)});
                    }
                }
            }
        }
        std::vector<const SourceFamily*> free;
        for (const SourceFamily* b : FamiliesOf(SourceKind::Background)) {
            if (b->pictureFree) {
                free.push_back(b);
            }
        }
        const std::size_t freeImages = free.size() * kFreeMiB;
        std::fprintf(stderr, "%zu images with a picture, %zu MiB without\n", planned.size(),
                     freeImages);
        const std::vector<Scanned> images =
            RunAll<Scanned>(planned.size() + freeImages + kNumberMiB, [&](std::size_t i) {
                if (i < planned.size()) {
                    const Planned& plan = planned[i];
                    const EvaluationImage image = MakeEvaluationImage(
                        *plan.background, *plan.picture, plan.drawn, plan.seed, kImageBytes);
                    return ScanOf(image.bytes, plan.background->fold, image.truth);
                }
                const std::size_t k = i - planned.size();
                if (k >= freeImages) {
                    const std::size_t n = k - freeImages;
                    return ScanOf(NumberBytes(kNumberSeeds + n, kImageBytes), kEveryFold, {});
                }
                const SourceFamily& family = *free[k / kFreeMiB];
                const Bytes bytes = BackgroundBytes(family, kFreeSeeds + k, kImageBytes);
                return ScanOf(bytes, family.fold, {});
            });

        // How often the first stage offers a candidate near the picture at all: what the
        // verifier can rank first at best.
        std::map<std::string, std::array<int, 4>> reach;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            bool near = false, shows = false, read = false;
            for (const Candidate& c : images[i].candidates) {
                for (const std::int64_t t : images[i].truth) {
                    const std::int64_t d = std::abs(t - c.offset);
                    near = near || (c.chosen && d <= kNearBytes);
                    shows = shows || (c.chosen && d <= kBytesPerBand);
                    read = read || d <= kNearBytes;
                }
            }
            for (const SourceFamily* f : {planned[i].picture, planned[i].background}) {
                auto& r = reach[std::string(f->name)];
                r[0] += 1;
                r[1] += near;
                r[2] += shows;
                r[3] += read;
            }
        }
        std::FILE* report = Opened(argv[2], "w");
        std::fprintf(report,
                     "The first stage's candidates near the picture anywhere in the list "
                     "(training images), and with the other offers that the verifier reads "
                     "beside them:\n\n");
        for (const auto& [name, r] : reach) {
            std::fprintf(report,
                         "%-16s %4d images: %.3f within %d bytes, %.3f within a band; %.3f "
                         "within %d bytes with the others read\n",
                         name.c_str(), r[0], double(r[1]) / r[0], int(kNearBytes),
                         double(r[2]) / r[0], double(r[3]) / r[0], int(kNearBytes));
        }
        std::fprintf(report, "\n");
        std::fprintf(report,
                     "Written by scripts/train_page_verifier.sh. Each fold's families measured "
                     "with the verifier learned from the other fold's: held out. The first stage "
                     "offers pages from %.2f logits of the detector's evidence on.\n\n",
                     offerLogits);
        std::vector<BoostedStumps> foldModels;
        for (int fold = 0; fold < kFolds; ++fold) {
            foldModels.push_back(training::Joined(training::Boost(SamplesOf(images, fold), {})));
        }
        for (int fold = 0; fold < kFolds; ++fold) {
            EvaluationOptions options;
            options.fold = fold;
            options.trainedOn = 1 - fold;
            options.threads = int(kTrainingThreads);
            options.scan = ScanWith(foldModels[std::size_t(1 - fold)]);
            PrintReport(EvaluateFinder(options), report);
            std::fprintf(report, "\n");
        }
        if (!falseSheets.empty()) {
            for (int fold = 0; fold < kFolds; ++fold) {
                const std::string prefix = falseSheets + "-" + std::string(FoldName(fold));
                WriteFalseSheet(ScanWith(foldModels[std::size_t(1 - fold)]), fold, prefix);
                std::FILE* foldModel = Opened(prefix + ".inc", "w");
                WriteModel(foldModels[std::size_t(1 - fold)], foldModel);
                Closed(foldModel, prefix + ".inc");
            }
        }
        std::fprintf(report, "The first stage alone, learned from none of these families:\n\n");
        for (int fold = 0; fold < kFolds; ++fold) {
            EvaluationOptions options;
            options.fold = fold;
            options.threads = int(kTrainingThreads);
            options.scan = FirstStageScan();
            PrintReport(EvaluateFinder(options), report);
            std::fprintf(report, "\n");
        }
        Closed(report, argv[2]);

        const BoostedStumps shipped = training::Joined(training::Boost(SamplesOf(images, -1), {}));
        // Which features the model shipped reads, by its stumps.
        std::array<int, kVerifierFeatures> uses{};
        for (const VerifierStump& s : shipped.stumps) {
            uses[std::size_t(s.feature)] += 1;
        }
        report = Opened(argv[2], "a");
        std::fprintf(report,
                     "The model shipped, learned from both folds: stumps by feature, those of one "
                     "feature and threshold joined\n\n");
        for (int f = 0; f < kVerifierFeatures; ++f) {
            std::fprintf(report, "%-18s %3d\n",
                         std::string(VerifierFeatureName(VerifierFeature(f))).c_str(),
                         uses[std::size_t(f)]);
        }
        Closed(report, argv[2]);
        std::FILE* model = Opened(argv[1], "w");
        WriteModel(shipped, model);
        Closed(model, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verifier_training: %s\n", e.what());
        return 1;
    }
    return 0;
}
