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

}  // namespace
}  // namespace kestrow
