#include "page_evidence.h"

#include <gtest/gtest.h>

#include <random>

#include "page_corpus.h"
#include "page_model.h"

namespace kestrow {
namespace {

// The bytes that one page's evidence reads: a band before it, the page and a band after it.
constexpr std::size_t kBlockBytes = kEvidenceBefore + kPageBytes + kEvidenceAfter;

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

// The sum of a model's weights over the page's slots, one by one: what every way of summing
// them must give.
std::int64_t SlotSum(const PageModel& model, std::span<const std::uint8_t> image,
                     std::int64_t offset, bool& blank) {
    std::vector<int> slots;
    blank = !PageSlots(image, offset, slots);
    std::int64_t sum = model.bias;
    for (const int slot : slots) {
        sum += model.weights[std::size_t(slot)];
    }
    return sum;
}

// The pass skips what it can prove: the rest of a page's weights where their bound holds it
// below least, and all but the sum of pairs of the pages not wanted. Over blocks of many
// kinds, for both models, several leasts and both ways of summing the pairs (in the
// processor's vectors where it has them, and byte by byte), every page that reaches least and
// is wanted gets the sum of its own slots, every other below least, and the ink of every byte
// is the same.
TEST(PageEvidence, PagesPassedOverAreThoseBelowLeastOrNotWanted) {
    std::mt19937 random(0x5EED);
    const auto randomBytes = [&](std::size_t size, unsigned mask) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) {
            b = std::uint8_t(random() & mask);
        }
        return bytes;
    };
    const auto corpus = corpus::MakeCorpusImage(std::size_t{24} << 10, 2, 0x7E57'0002).bytes;
    std::vector<std::uint8_t> stripes(6000);
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        stripes[i] = std::uint8_t((i / 3) % 2 == 0 ? 0x0F : 0xF0);
    }
    std::vector<std::uint8_t> patch(6000, 0x00);  // padding with a patch of ink in it
    for (std::size_t i = 2000; i < 2300; ++i) {
        patch[i] = std::uint8_t(0x81 ^ i);
    }
    const struct Block {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } blocks[] = {
        {"random bytes", randomBytes(5000, 0xFF)},
        {"small values", randomBytes(5000, 0x07)},
        {"one byte over and over", std::vector<std::uint8_t>(3000, 0x5A)},
        {"stripes", stripes},
        {"a patch in padding", patch},
        {"pictures in a corpus image", corpus},
        {"the shortest, one page",
         randomBytes(std::size_t(kEvidenceBefore + kPageBytes + kEvidenceAfter), 0x3C)},
    };
    const PageModel* models[] = {&TheLearnedModels().detector, &TheLearnedModels().placer};
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        const std::span<const std::uint8_t> bytes = block.bytes;
        const auto pages = std::size_t(EvidencePages(std::int64_t(bytes.size())));
        std::vector<std::uint8_t> wanted(pages);
        for (auto& w : wanted) {
            w = random() % 3 == 0;
        }
        for (const PageModel* model : models) {
            const EvidenceTables tables(*model);
            std::vector<std::int64_t> expected(pages);
            std::vector<bool> blank(pages);
            for (std::size_t k = 0; k < pages; ++k) {
                bool isBlank = false;
                expected[k] = SlotSum(*model, bytes, kEvidenceBefore + std::int64_t(k), isBlank);
                blank[k] = isBlank;
                // A page alone gets the same.
                ASSERT_EQ(OnePageEvidence(tables, bytes.subspan(k, kBlockBytes)),
                          isBlank ? kBlankEvidence : expected[k])
                    << k;
            }
            for (const bool byteByByte : {false, true}) {
                SCOPED_TRACE(byteByByte);
                EvidenceWorkspace work;
                work.byteByByte = byteByByte;
                // Each of the first pages with a least of its own evidence, where a
                // bound any lower than the rest of its weights gives it away.
                std::vector<std::int32_t> full(pages);
                PageEvidences(tables, bytes, full, work);
                for (std::size_t k = 0; k < std::min<std::size_t>(pages, 48); ++k) {
                    if (full[k] == kBlankEvidence) {
                        continue;
                    }
                    const std::span<const std::uint8_t> first =
                        bytes.first(std::min(bytes.size(), k + 8 + kBlockBytes));
                    std::vector<std::int32_t> exact(
                        std::size_t(EvidencePages(std::int64_t(first.size()))));
                    PageEvidences(tables, first, exact, work, full[k]);
                    ASSERT_EQ(exact[k], full[k]) << k;
                }
            }
            for (const std::int32_t least :
                 {std::numeric_limits<std::int32_t>::min(), -4 * kWeightScale, 0, kWeightScale}) {
                SCOPED_TRACE(least);
                std::vector<std::int32_t> ink;
                for (const bool byteByByte : {false, true}) {
                    SCOPED_TRACE(byteByByte);
                    EvidenceWorkspace work;
                    work.byteByByte = byteByByte;
                    std::vector<std::int32_t> all(pages), some(pages);
                    PageEvidences(tables, bytes, all, work, least);
                    PageEvidences(tables, bytes, some, work, least, wanted);
                    if (ink.empty()) {
                        ink = work.ink;
                    }
                    EXPECT_EQ(work.ink, ink);
                    for (std::size_t k = 0; k < pages; ++k) {
                        if (blank[k]) {
                            ASSERT_EQ(all[k], kBlankEvidence) << k;
                            continue;
                        }
                        if (expected[k] >= least) {
                            ASSERT_EQ(all[k], expected[k]) << k;
                            if (wanted[k] != 0) {
                                ASSERT_EQ(some[k], expected[k]) << k;
                            }
                        } else {
                            ASSERT_LT(all[k], least) << k;
                            if (wanted[k] != 0) {
                                ASSERT_LT(some[k], least) << k;
                            }
                        }
                    }
                }
            }
        }
    }
}

// What the pass skips a page's start, end, kinds and spread by holds for every page: the bound
// told by the page's first byte is at least the start's weight beside any byte before it, the
// one told by its last byte at least the end's beside any byte after it, and the one told by
// its minority ink at least its kinds' and spread's weights for any kinds and spread a page of
// that ink may have.
TEST(PageEvidence, TheBoundsOfARestHoldForEveryPage) {
    for (const PageModel* model : {&TheLearnedModels().detector, &TheLearnedModels().placer}) {
        const EvidenceTables tables(*model);
        const auto weight = [&](int slot) {
            return std::int32_t(model->weights[std::size_t(slot)]);
        };
        for (unsigned before = 0; before < 256; ++before) {
            for (unsigned first = 0; first < 256; ++first) {
                ASSERT_GE(tables.startMost[first],
                          weight(PairSlot(PairKind::PageStart, before, first)));
                ASSERT_GE(tables.endMost[before],
                          weight(PairSlot(PairKind::PageEnd, before, first)));
            }
        }
        for (int minority = kLeastInk; minority <= kPageBytes * 4; ++minority) {
            std::int32_t spreadMost = std::numeric_limits<std::int32_t>::min();
            for (const int ink : {minority, kPageBytes * 8 - minority}) {
                for (int bands = 0; bands <= kBands; ++bands) {
                    std::array<int, kBands> bandInk{};
                    for (int b = 0; b < kBands; ++b) {
                        // bands of them with 4 pixels of the minority or more, the rest with none
                        const int inked = b < bands ? 84 * 8 : 0;
                        bandInk[std::size_t(b)] = ink > kPageBytes * 4 ? 84 * 8 - inked : inked;
                    }
                    for (const int firstInk : {0, 1, 63, 64}) {
                        for (const int lastInk : {0, 1, 63, 64}) {
                            spreadMost = std::max(
                                spreadMost,
                                weight(kSpreadSlot + SpreadClass(bandInk, firstInk, lastInk, ink)));
                        }
                    }
                }
            }
            for (int distinct = 1; distinct <= 256; ++distinct) {
                ASSERT_GE(tables.restMost[std::size_t(minority)],
                          weight(kKindsSlot + KindsClass(distinct, minority)) + spreadMost)
                    << minority << " " << distinct;
            }
        }
    }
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
