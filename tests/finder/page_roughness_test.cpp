#include "page_roughness.h"

#include <gtest/gtest.h>

#include "page_corpus.h"
#include "page_evidence.h"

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

}  // namespace
}  // namespace kestrow
