#include "page_roughness.h"

#include <gtest/gtest.h>

#include "page_corpus.h"
#include "page_evidence.h"
#include "page_model.h"

namespace kestrow {
namespace {

// Pictures of every kind, inverted or not, come under the roughness limit with room to spare.
TEST(PageRoughness, NoPictureOfTheCorpusIsRough) {
    int pictures = 0;
    int roughest = 0;
    for (std::uint64_t seed = 0x7E57'2000; seed < 0x7E57'2000 + 32; ++seed) {
        const auto image = corpus::MakeCorpusImage(std::size_t{256} << 10, 4, seed);
        for (const auto& picture : image.pictures) {
            roughest = std::max(roughest, PageRoughness(image.bytes, picture.offset));
            pictures += 1;
        }
    }
    EXPECT_GT(pictures, 100);
    EXPECT_LT(roughest, kPictureRoughness * 9 / 10);
}

// A page's roughness is the sum of its bytes' terms, at the image's ends too, where bytes
// outside it count as blank.
TEST(PageRoughness, IsTheSumOfItsBytesTerms) {
    corpus::Seeded random(0x7E57'2200);
    std::vector<std::uint8_t> bytes(3 * kPageBytes);
    corpus::FillBackground(bytes, corpus::Background::Code, random);
    const std::span<const std::uint8_t> image(bytes);
    const std::int64_t last = std::int64_t(bytes.size()) - kPageBytes;
    for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, std::int64_t{kBytesPerBand},
                                      std::int64_t{500}, last - 1, last, last + 100}) {
        SCOPED_TRACE(offset);
        int sum = 0;
        for (std::int64_t i = offset; i < offset + kPageBytes; ++i) {
            sum += RoughnessTerm(image, i);
        }
        EXPECT_EQ(PageRoughness(image, offset), sum);
    }
}

struct Stretch {
    const char* name;
    corpus::Background background;
    bool picture;  // one planted in the middle
    bool rough;
};

// A stretch as the scan scores it at a time: 4,096 pages and their surroundings.
constexpr std::size_t kStretchBytes = 4096 + kEvidenceBefore + kPageBytes + kEvidenceAfter - 1;

TEST(PageRoughness, OnlyStretchesWhosePagesAreAllRoughAreRuledOut) {
    const Stretch stretches[] = {
        {"random bytes", corpus::Background::Random, false, true},
        {"a picture in random bytes", corpus::Background::Random, true, false},
        {"zero padding", corpus::Background::ZeroPadding, false, false},
        {"code", corpus::Background::Code, false, true},
    };
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.name);
        corpus::Seeded random(0x7E57'2100);
        std::vector<std::uint8_t> bytes(kStretchBytes);
        corpus::FillBackground(bytes, s.background, random);
        if (s.picture) {
            corpus::Plant(bytes, 2001,
                          EncodePageBytes(corpus::DrawPicture(corpus::Drawing::Dithered, random)));
        }
        RoughnessWorkspace work;
        EXPECT_EQ(RoughThroughout(bytes, work), s.rough);
        if (s.rough) {
            // The bytes before the first page are only its surroundings.
            const std::span<const std::uint8_t> image(bytes);
            for (std::int64_t o = kEvidenceBefore;
                 o < std::int64_t(bytes.size()) - kPageBytes - kEvidenceAfter; o += 13) {
                EXPECT_GE(PageRoughness(image, o), kPictureRoughness) << o;
            }
        }
    }
}

// The pages of bytes from the first that the models find not blank to the last, as the scan
// scores them.
PageRange PagesNotBlank(std::span<const std::uint8_t> bytes) {
    PageRange range{EvidencePages(std::int64_t(bytes.size())), 0};
    for (std::int64_t k = 0; k < EvidencePages(std::int64_t(bytes.size())); ++k) {
        bool blank = false;
        PageEvidence(TheLearnedModels().detector, bytes, kEvidenceBefore + k, blank);
        if (!blank) {
            range.first = std::min(range.first, k);
            range.end = k + 1;
        }
    }
    return range;
}

// Only a stretch whose every page the models find blank is blank throughout: pixels of the
// minority colour that no page holds 32 of, in light or dark padding, are blank; a patch of
// 32, a picture, or code anywhere, even in the last page alone, is not. Where some page is
// not blank, the pages from the first such to the last are those that the scan scores.
TEST(PageRoughness, OnlyStretchesWhosePagesAreAllBlankAreBlankThroughout) {
    struct Case {
        const char* name;
        corpus::Background background;
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // set over the background
        bool picture;
        bool blank;
    };
    // Pixels of the minority colour: four bytes of 7 dark pixels one page apart, and 31 in
    // one page, are blank; 32 within a page are not.
    const std::vector<std::pair<std::size_t, std::uint8_t>> sparse = {
        {200, 0x7F}, {200 + kPageBytes, 0x7F}, {200 + 2 * kPageBytes, 0x7F}, {4000, 0xFE}};
    const std::vector<std::pair<std::size_t, std::uint8_t>> thirtyOne = {
        {2000, 0xFF}, {2100, 0xFF}, {2200, 0xFF}, {2300, 0x7F}};
    std::vector<std::pair<std::size_t, std::uint8_t>> thirtyTwo = thirtyOne;
    thirtyTwo.back().second = 0xFF;
    std::vector<std::pair<std::size_t, std::uint8_t>> lightInDark;
    for (const auto& [at, b] : thirtyOne) {
        lightInDark.emplace_back(at, std::uint8_t(~b));
    }
    const Case cases[] = {
        {"zero padding", corpus::Background::ZeroPadding, {}, false, true},
        {"0xFF padding", corpus::Background::OnePadding, {}, false, true},
        {"zero padding, a few dark pixels", corpus::Background::ZeroPadding, sparse, false, true},
        {"zero padding, 31 dark pixels in a page", corpus::Background::ZeroPadding, thirtyOne,
         false, true},
        {"zero padding, 32 dark pixels in a page", corpus::Background::ZeroPadding, thirtyTwo,
         false, false},
        {"0xFF padding, 31 light pixels in a page", corpus::Background::OnePadding, lightInDark,
         false, true},
        {"zero padding, a byte in the last page's last band",
         corpus::Background::ZeroPadding,
         {{kStretchBytes - kEvidenceAfter - 1, 0xFF},
          {kStretchBytes - kEvidenceAfter - 2, 0xFF},
          {kStretchBytes - kEvidenceAfter - 3, 0xFF},
          {kStretchBytes - kEvidenceAfter - 4, 0xFF}},
         false,
         false},
        {"zero padding, a byte in the band after the last page",
         corpus::Background::ZeroPadding,
         {{kStretchBytes - 1, 0xFF},
          {kStretchBytes - 2, 0xFF},
          {kStretchBytes - 3, 0xFF},
          {kStretchBytes - 4, 0xFF},
          {kStretchBytes - 5, 0xFF}},
         false,
         true},
        {"a picture in zero padding", corpus::Background::ZeroPadding, {}, true, false},
        {"a picture and a patch of 32 in zero padding", corpus::Background::ZeroPadding, thirtyTwo,
         true, false},
        {"code", corpus::Background::Code, {}, false, false},
        {"a font", corpus::Background::Font, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corpus::Seeded random(0x7E57'2300);
        std::vector<std::uint8_t> bytes(kStretchBytes);
        corpus::FillBackground(bytes, c.background, random);
        for (const auto& [at, b] : c.bytes) {
            bytes[at] = b;
        }
        if (c.picture) {
            corpus::Plant(bytes, 3001,
                          EncodePageBytes(corpus::DrawPicture(corpus::Drawing::Strokes, random)));
        }
        EXPECT_EQ(BlankThroughout(bytes), c.blank);
        const PageRange found = InkedPages(bytes);
        const PageRange expected = PagesNotBlank(bytes);
        EXPECT_EQ(expected.empty(), c.blank);
        if (!c.blank) {
            EXPECT_EQ(found.first, expected.first);
            EXPECT_EQ(found.end, expected.end);
        }
    }
}

}  // namespace
}  // namespace kestrow
