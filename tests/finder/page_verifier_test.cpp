#include "page_verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "corpus_bytes.h"
#include "drawing.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_scanner.h"
#include "picture_operations.h"
#include "recent_bytes.h"

namespace kestrow {
namespace {

using corpus::Background;

CellGrid Drawn(int shift = 0) {
    CellGrid cells;
    Clear(cells);
    Paint(cells, EllipsePixels({10 + shift, 6}, {40 + shift, 36}), CellColor::Black);
    Paint(cells, LinePixels({50, 40}, {78, 5}), CellColor::Black);
    Paint(cells, FilledRectanglePixels({60 - shift, 30}, {70 - shift, 42}), CellColor::Black);
    return cells;
}

using testing::Filled;

// Pages of the kinds that the verifier weighs: 8 KiB each of tables, code and a font, with a
// drawing in the code.
std::vector<std::uint8_t> TablesCodeAndFont() {
    auto bytes = Filled(24 << 10, Background::Tables);
    const auto code = Filled(8 << 10, Background::Code);
    const auto font = Filled(8 << 10, Background::Font);
    std::copy(code.begin(), code.end(), bytes.begin() + (8 << 10));
    std::copy(font.begin(), font.end(), bytes.begin() + (16 << 10));
    corpus::Plant(bytes, 9001, EncodePageBytes(Drawn()));
    return bytes;
}

// Pages that no one takes for a picture, however their byte pairs look: one short pattern of
// bytes again and again.
std::vector<std::uint8_t> Repeated(std::vector<std::uint8_t> pattern, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = pattern[i % pattern.size()];
    }
    return bytes;
}

TEST(PageVerifier, AcceptsDrawingsAndRefusesRepeatedPatterns) {
    auto withPicture = Filled(8 << 10, Background::Code);
    corpus::Plant(withPicture, 3001, EncodePageBytes(Drawn()));
    EXPECT_GE(VerifiedScore(withPicture, 3001), 0.5);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case refused[] = {
        {"rows of dots", Repeated({0x11, 0x00}, 4096)},
        {"solid stripes", Repeated({0x0F}, 4096)},
        {"vertical bars", Repeated({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, 4096)},
        {"a checkerboard", Repeated({0x55, 0xAA}, 4096)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(VerifiedScore(c.bytes, 1000), 0.5);
    }
}

// Numbers as files keep them, little-endian, with a generator's jitter so that no two pages
// are alike: 64-bit pointers into one library, each a few dozen bytes past the one before, and a
// quiet sound of 16-bit samples, its high bytes 0x00 or 0xFF.
std::vector<std::uint8_t> PointerTable(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t pointer = 0x0000'7F3A'1234'0000;
    std::uint32_t jitter = 12345;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        jitter = jitter * 1'103'515'245 + 12'345;
        pointer += 16 + (jitter >> 16) % 48;
        for (std::size_t k = 0; k < 8; ++k) {
            bytes[i + k] = std::uint8_t(pointer >> (8 * k));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> QuietSound(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t noise = 777;
    for (std::size_t i = 0; i + 2 <= size; i += 2) {
        noise = noise * 1'103'515'245 + 12'345;
        const int sample =
            int(std::lround(60 * std::sin(double(i) * 0.031))) + int((noise >> 16) % 21) - 10;
        bytes[i] = std::uint8_t(sample & 0xFF);
        bytes[i + 1] = std::uint8_t((sample >> 8) & 0xFF);
    }
    return bytes;
}

TEST(PageVerifier, ReadsWordsInTheBytes) {
    auto withPicture = Filled(8 << 10, Background::Code);
    corpus::Plant(withPicture, 3001, EncodePageBytes(Drawn()));
    const VerifierFeatures picture = PageFeatures(withPicture, 3001);
    const VerifierFeatures pointers = PageFeatures(PointerTable(4096), 1000);
    const VerifierFeatures sound = PageFeatures(QuietSound(4096), 1001);
    const auto feature = [](const VerifierFeatures& f, VerifierFeature which) {
        return f[std::size_t(which)];
    };
    // The high bytes of words are blank and of few kinds where the low bytes vary; a picture's
    // columns do not care which phase they lie in.
    for (const auto* words : {&pointers, &sound}) {
        EXPECT_GT(feature(*words, VerifierFeature::PhaseBlank), 0.5);
        EXPECT_GT(feature(*words, VerifierFeature::PhaseKinds), 1.0);
        EXPECT_GT(feature(*words, VerifierFeature::WordSteps), 0.5);
    }
    EXPECT_LT(feature(picture, VerifierFeature::PhaseBlank), 0.25);
    EXPECT_LT(feature(picture, VerifierFeature::WordSteps), 0.25);

    // Padding with data beginning in the page's last bytes.
    std::vector<std::uint8_t> padded(4096);
    const auto code = Filled(2048, Background::Code);
    std::copy(code.begin(), code.end(), padded.begin() + 2048);
    EXPECT_EQ(feature(PageFeatures(padded, 2048 + 20 - kPageBytes), VerifierFeature::EndsOnly),
              1.0f);
    EXPECT_LT(feature(picture, VerifierFeature::EndsOnly), 0.3);

    // A table of the same two 16-bit words again and again, not a run of one byte.
    const VerifierFeatures table = PageFeatures(Repeated({0x60, 0x08, 0x40, 0x09}, 4096), 1000);
    EXPECT_GT(feature(table, VerifierFeature::WordRepeats), 0.9);
    EXPECT_EQ(feature(PageFeatures(Repeated({0x0F}, 4096), 1000), VerifierFeature::WordRepeats),
              0.0f);
}

// The verifier keeps what it read of the pages it read last: a page reads the same wherever it
// lies and whatever was read before it, and where its evidence is no bound, the same as its
// features read at once.
TEST(PageVerifier, APageReadsTheSameWhateverWasReadBefore) {
    auto bytes = TablesCodeAndFont();
    corpus::Plant(bytes, 17003, EncodePageBytes(Drawn(3)));
    const VerifierModel& model = TheLearnedVerifier();
    const auto evidenceAt = [&](std::span<const std::uint8_t> image, std::int64_t at) {
        return VerifierEvidenceAt(image, at, model.bias, model.stumps);
    };
    std::vector<std::int64_t> offsets;
    for (std::int64_t at = 0; at + kPageBytes <= std::int64_t(bytes.size()); at += 37) {
        offsets.push_back(at);
    }
    std::vector<double> first;
    for (const std::int64_t at : offsets) {
        first.push_back(evidenceAt(bytes, at));
    }
    // Moved along in a larger image with blank bytes before it, as those outside an image read,
    // and read in the other order: the same to the bit.
    std::vector<std::uint8_t> moved(bytes.size() + 1000);
    std::copy(bytes.begin(), bytes.end(), moved.begin() + 1000);
    for (std::size_t i = offsets.size(); i-- > 0;) {
        SCOPED_TRACE(offsets[i]);
        EXPECT_EQ(evidenceAt(moved, offsets[i] + 1000), first[i]);
        EXPECT_EQ(evidenceAt(bytes, offsets[i]), first[i]);
    }
    int read = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const double whole = VerifierEvidence(PageFeatures(bytes, offsets[i]));
        if (whole >= -6) {  // above the bound at which the costly features are left unread
            EXPECT_EQ(first[i], whole) << offsets[i];
            read += 1;
        } else {
            EXPECT_GE(first[i], whole) << offsets[i];
        }
    }
    EXPECT_GT(read, 0);
}

// The learned stumps are summed gathered by feature; the same stumps elsewhere in memory are
// summed one by one in order, as any model is: the two give the same evidence and the same
// bounds to the bit, on features of every kind of page and on features at the thresholds, not
// a number or infinite.
TEST(PageVerifier, TheLearnedStumpsSumTheSameGatheredByFeature) {
    const VerifierModel& learned = TheLearnedVerifier();
    const std::vector<VerifierStump> copy(learned.stumps.begin(), learned.stumps.end());
    auto bytes = TablesCodeAndFont();
    int pages = 0;
    for (std::int64_t at = 0; at + kPageBytes <= std::int64_t(bytes.size()); at += 101) {
        SCOPED_TRACE(at);
        VerifierFeatures f = PageFeatures(bytes, at);
        EXPECT_EQ(VerifierEvidence(f), VerifierEvidence(f, learned.bias, copy));
        EXPECT_EQ(VerifierEvidenceAt(bytes, at, learned.bias, learned.stumps),
                  VerifierEvidenceAt(bytes, at, learned.bias, copy));
        // Each feature in turn at a threshold of its stumps, and beyond every threshold.
        const VerifierStump& s = copy[std::size_t(at / 101) % copy.size()];
        for (const float value :
             {s.threshold, std::nextafter(s.threshold, -1e30f),
              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity()}) {
            f[std::size_t(s.feature)] = value;
            EXPECT_EQ(VerifierEvidence(f), VerifierEvidence(f, learned.bias, copy)) << value;
        }
        pages += 1;
    }
    EXPECT_GT(pages, 200);
}

TEST(PageVerifier, RefusesNumbersAndKeepsTheDrawingBesideThem) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"a table of pointers", PointerTable(16 << 10)},
        {"a quiet sound", QuietSound(16 << 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::int64_t at : {1000, 5003, 9006}) {
            EXPECT_LT(VerifiedScore(c.bytes, at), 0.5) << at;
        }
        auto withPicture = c.bytes;
        corpus::Plant(withPicture, 5003, EncodePageBytes(Drawn()));
        EXPECT_GE(VerifiedScore(withPicture, 5003), 0.5);
    }
}

// A page of padding between data with a byte or two in it shows nothing, however the stumps
// read its few pixels: as a .rodata section keeps it, a page of 0x00 with one pixel of ink
// scored 0.97 between strings. A small drawing in the same padding is read as ever.
TEST(PageVerifier, RefusesPaddingWithAPixelOrTwo) {
    const auto code = Filled(2048, Background::Code);
    const auto padded = [&](std::uint8_t padding, std::vector<std::pair<int, std::uint8_t>> bytes) {
        std::vector<std::uint8_t> image(code.begin(), code.end());
        image.insert(image.end(), kPageBytes, padding);
        image.insert(image.end(), code.begin(), code.end());
        for (const auto& [at, value] : bytes) {
            image[std::size_t(2048 + at)] = value;
        }
        return image;
    };
    const VerifierModel& model = TheLearnedVerifier();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    const Case nothing[] = {
        {"one pixel", padded(0x00, {{300, 0x10}})},
        {"one pixel at the page's edge", padded(0x00, {{0, 0x01}})},
        {"seven pixels in three bytes", padded(0x00, {{90, 0x07}, {91, 0x03}, {400, 0xC0}})},
        {"one pixel in 0xFF", padded(0xFF, {{250, 0xEF}})},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(VerifierEvidence(PageFeatures(c.image, 2048)), -6);
        EXPECT_LE(VerifierEvidenceAt(c.image, 2048, model.bias, model.stumps), -6);
        EXPECT_LT(VerifiedScore(c.image, 2048), 0.5);
    }
    // Eight pixels are read by the stumps alone.
    const auto square = padded(0x00, {{200, 0x0F}, {201, 0x0F}});
    const VerifierFeatures f = PageFeatures(square, 2048);
    double sum = model.bias;
    for (const VerifierStump& s : model.stumps) {
        sum += f[std::size_t(s.feature)] < s.threshold ? s.below : s.above;
    }
    EXPECT_EQ(VerifierEvidence(f), sum);
}

TEST(PageVerifier, TheSameThingShiftedIsTheSame) {
    const PageBytes picture = EncodePageBytes(Drawn());
    PageBytes shifted{};  // three columns along
    std::copy(picture.begin(), picture.end() - 3, shifted.begin() + 3);
    const PageBytes other = EncodePageBytes(Drawn(12));
    PageBytes blank{};
    struct Case {
        const char* name;
        const PageBytes& a;
        const PageBytes& b;
        bool same;
    };
    const Case cases[] = {
        {"the same page", picture, picture, true},
        {"shifted by three columns", picture, shifted, true},
        {"another drawing", picture, other, false},
        // Blank pages tell nothing, and are never candidates.
        {"blank pages", blank, blank, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShowTheSame(c.a, c.b), c.same);
        EXPECT_EQ(ShowTheSame(c.b, c.a), c.same);
    }
}

TEST(PageVerifier, AScanListsAPictureFoundTwiceOnce) {
    auto bytes = Filled(256 << 10, Background::Random);
    const PageBytes picture = EncodePageBytes(Drawn());
    corpus::Plant(bytes, 10'007, picture);
    corpus::Plant(bytes, 150'011, picture);
    corpus::Plant(bytes, 200'003, EncodePageBytes(Drawn(12)));
    std::vector<std::int64_t> found;
    for (const ScanCandidate& c : ScanImage(bytes)) {
        found.push_back(c.offset);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::int64_t>{10'007, 200'003}));
    ScanOptions first;
    first.stages = ScanStages::First;
    EXPECT_EQ(ScanImage(bytes, first).candidates.size(), 3u);
}

// A page that straddles a picture and the bytes beside it can look more like a picture to the
// first stage than the picture's own page, which is then left out when it lies within reach of
// the page taken. The verifier, given the other offers of the cluster, takes the picture's.
TEST(PageVerifier, TakesThePicturesOwnPageFromTheOtherOffersOfItsCluster) {
    constexpr std::int64_t kAt = 3001;
    const PageBytes picture = EncodePageBytes(Drawn());
    const auto anywhere = [](std::int64_t) { return true; };
    struct Case {
        const char* name;
        Background background;
        std::int64_t chosen;
        std::vector<std::int64_t> others;
        std::int64_t taken;
    };
    const Case cases[] = {
        {"straddling code, the picture among the others",
         Background::Code,
         kAt + 40,
         {kAt + 300, kAt, kAt - 200},
         kAt},
        {"others of code only", Background::Code, kAt, {kAt + 250, kAt - 250}, kAt},
        // In padding of its own background the drawing shows whole a few columns off, and the
        // first stage's choice of the page in the middle stands.
        {"in padding", Background::ZeroPadding, kAt + 9, {kAt}, kAt + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Filled(8 << 10, c.background);
        corpus::Plant(bytes, std::size_t(kAt), picture);
        const ScanCandidate taken =
            VerifiedCandidate(bytes, c.chosen, c.others, anywhere, TheLearnedVerifier());
        EXPECT_EQ(taken.offset, c.taken);
    }
    // Alone, the verifier does not reach the picture's page: the code at the page's end fills
    // its last column, and its rows draw it nearer the picture, where fewer bytes of code make
    // it shorter, but not onto it.
    auto bytes = Filled(8 << 10, Background::Code);
    corpus::Plant(bytes, std::size_t(kAt), picture);
    const std::int64_t alone = VerifiedCandidate(bytes, kAt + 40, std::span<const std::int64_t>{},
                                                 anywhere, TheLearnedVerifier())
                                   .offset;
    EXPECT_GT(alone, kAt);
    EXPECT_LE(alone, kAt + 40);
}

// A candidate that its caller drops below some evidence is verified as without it where it
// reaches that evidence, and where it does not, it lands where it would have and scores below;
// pages of code, tables and a font around a drawing, each with the pages beside it as others.
TEST(PageVerifier, ACandidateDroppedBelowSomeEvidenceMovesAsItWouldAndScoresBelow) {
    auto bytes = TablesCodeAndFont();
    const auto anywhere = [](std::int64_t) { return true; };
    const VerifierModel& model = TheLearnedVerifier();
    int below = 0, reached = 0;
    for (std::int64_t at = 600; at + 2 * kPageBytes <= std::int64_t(bytes.size()); at += 53) {
        const std::vector<std::int64_t> others = {at - 40, at + 17, at + 300};
        const ScanCandidate whole = VerifiedCandidate(bytes, at, others, anywhere, model);
        for (const double dropped : {-8.0, -5.0, -4.5, -3.0, 0.0}) {
            SCOPED_TRACE(::testing::Message() << at << " from " << dropped);
            const ScanCandidate c = VerifiedCandidate(bytes, at, others, anywhere, model, dropped);
            const double least = 1 / (1 + std::exp(-dropped));
            if (whole.score >= least) {
                EXPECT_EQ(c.offset, whole.offset);
                EXPECT_EQ(c.score, whole.score);
                reached += 1;
            } else {
                EXPECT_EQ(c.offset, whole.offset);
                EXPECT_LT(c.score, least);
                below += 1;
            }
        }
    }
    EXPECT_GT(below, 100);
    EXPECT_GT(reached, 100);
}

TEST(RecentBytes, HoldsTheLastBytesAndReadsZeroElsewhere) {
    RecentBytes recent(100, 8);
    std::vector<std::uint8_t> fed(20);
    for (std::size_t i = 0; i < fed.size(); ++i) {
        fed[i] = std::uint8_t(i + 1);
    }
    recent.append(std::span(fed).first(5));
    recent.append(std::span(fed).subspan(5));
    // Offsets 100 to 119 were fed; the ring holds 112 to 119.
    std::vector<std::uint8_t> out(12);
    recent.read(110, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 13, 14, 15, 16, 17, 18, 19, 20, 0, 0}));
    recent.read(90, out);
    EXPECT_EQ(out, std::vector<std::uint8_t>(12, 0));
}

// A read copies the bytes held in pieces of the ring: wherever it starts and however long it is,
// across the ring's end, before the bytes held and past the last fed, it gets each byte held
// and 0 for every other, after feeds that leave the ring's start anywhere.
TEST(RecentBytes, ReadsAcrossTheRingsEndAsByteByByte) {
    constexpr std::int64_t kOrigin = 100;
    constexpr std::size_t kCapacity = 8;
    for (const std::size_t fedCount : {3u, 8u, 13u, 21u}) {
        SCOPED_TRACE(fedCount);
        RecentBytes recent(kOrigin, kCapacity);
        std::vector<std::uint8_t> fed(fedCount);
        for (std::size_t i = 0; i < fed.size(); ++i) {
            fed[i] = std::uint8_t(i + 1);
        }
        recent.append(std::span(fed).first(fedCount / 3));
        recent.append(std::span(fed).subspan(fedCount / 3));
        const std::int64_t end = kOrigin + std::int64_t(fedCount);
        const std::int64_t held = std::max(kOrigin, end - std::int64_t(kCapacity));
        for (std::int64_t offset = kOrigin - 12; offset < end + 4; ++offset) {
            for (std::size_t length = 0; length <= 2 * kCapacity; ++length) {
                std::vector<std::uint8_t> out(length, 0xEE);
                recent.read(offset, out);
                for (std::size_t i = 0; i < length; ++i) {
                    const std::int64_t at = offset + std::int64_t(i);
                    const std::uint8_t expected =
                        at >= held && at < end ? fed[std::size_t(at - kOrigin)] : 0;
                    ASSERT_EQ(out[i], expected) << offset << " " << length << " " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrow
