#include "page_evidence.h"

#include <gtest/gtest.h>

#include "page_corpus.h"
#include "page_model.h"

namespace kestrow {
namespace {

// The scan's sums over a corpus image, where every kind of background meets the others and
// pictures, give every page the evidence that its slots add up to one by one; with a least
// evidence, every page that reaches it still gets its own.
TEST(PageEvidence, TheScansSumsAreThoseOfEachPagesSlots) {
    const auto image = corpus::MakeCorpusImage(std::size_t{96} << 10, 4, 0x7E57'0001);
    std::vector<std::uint8_t> bytes(std::size_t(kEvidenceBefore), 0);
    bytes.insert(bytes.end(), image.bytes.begin(), image.bytes.end());
    bytes.resize(bytes.size() + std::size_t(kEvidenceAfter), 0);
    const PageModel& model = TheLearnedModels().detector;
    const EvidenceTables tables(model);
    EvidenceWorkspace work;
    std::vector<std::int32_t> all(std::size_t(EvidencePages(std::int64_t(bytes.size()))));
    std::vector<std::int32_t> least(all.size());
    PageEvidences(tables, bytes, all, work);
    PageEvidences(tables, bytes, least, work, 0);
    ASSERT_EQ(all.size(), image.bytes.size() - kPageBytes + 1);
    int blank = 0;
    int reaching = 0;
    for (std::size_t o = 0; o < all.size(); o += 7) {
        SCOPED_TRACE(o);
        bool isBlank = false;
        const std::int64_t expected = PageEvidence(model, image.bytes, std::int64_t(o), isBlank);
        if (isBlank) {
            EXPECT_EQ(all[o], kBlankEvidence);
            blank += 1;
            continue;
        }
        EXPECT_EQ(all[o], expected);
        if (expected >= 0) {
            EXPECT_EQ(least[o], expected);
            reaching += 1;
        } else {
            EXPECT_LT(least[o], 0);
        }
    }
    // The image has blank pages, and pages that reach the least evidence, to compare.
    EXPECT_GT(blank, 0);
    EXPECT_GT(reaching, 0);
}

// However long the bytes, each page gets its own evidence: here the pairs beside each other
// of two bytes taken in turn weigh the most of any such pair, and over the whole input they
// come to more than a 32-bit sum holds.
TEST(PageEvidence, BytesOfAnyLengthGiveEachPageItsOwn) {
    const PageModel& model = TheLearnedModels().detector;
    const auto beside = [&](unsigned first, unsigned second) {
        return std::int64_t(model.weights[std::size_t(PairSlot(PairKind::Beside, first, second))]);
    };
    unsigned a = 0x01;
    unsigned b = 0x10;
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned y = 0; y < 256; ++y) {
            if (std::abs(beside(x, y) + beside(y, x)) > std::abs(beside(a, b) + beside(b, a)) &&
                !IsSilentPair(PairIndex(x, y))) {
                a = x;
                b = y;
            }
        }
    }
    const std::int64_t perTwoBytes = std::abs(beside(a, b) + beside(b, a));
    ASSERT_GT(perTwoBytes, 0);
    const std::int64_t length =
        2 * (std::int64_t{1} << 31) / perTwoBytes + 3 * kEvidenceWindowPages;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = std::uint8_t(i % 2 == 0 ? a : b);
    }
    const EvidenceTables tables(model);
    EvidenceWorkspace work;
    std::vector<std::int32_t> all(std::size_t(EvidencePages(length)));
    PageEvidences(tables, bytes, all, work);
    // At the first and the last pages, and across the borders of the windows it sums in.
    std::vector<std::size_t> offsets = {0, 1, all.size() - 2, all.size() - 1};
    for (std::int64_t w = kEvidenceWindowPages; w < std::int64_t(all.size());
         w += kEvidenceWindowPages) {
        offsets.push_back(std::size_t(w - 1));
        offsets.push_back(std::size_t(w));
    }
    for (const std::size_t k : offsets) {
        SCOPED_TRACE(k);
        bool blank = true;
        const std::int64_t expected =
            PageEvidence(model, bytes, std::int64_t(k) + kEvidenceBefore, blank);
        ASSERT_FALSE(blank);
        EXPECT_EQ(all[k], expected);
    }
}

}  // namespace
}  // namespace kestrow
