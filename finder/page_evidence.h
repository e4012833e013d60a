#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "page_model.h"

namespace kestrow {

// The bytes that the evidence of a page reads around it: a band before it and a band after.
inline constexpr int kEvidenceBefore = kBytesPerBand;
inline constexpr int kEvidenceAfter = kBytesPerBand;

// The evidence of a page that is blank: less than any page that is not.
inline constexpr std::int32_t kBlankEvidence = std::numeric_limits<std::int32_t>::min();

// A model's weights laid out for the scan: the weights that one pair of bytes reads, side by
// side, so that a pair costs one read of memory.
class EvidenceTables {
  public:
    explicit EvidenceTables(const PageModel& model);

    struct Beside {
        std::int16_t beside, bandStart;
    };
    // Read only for the pages that may be candidates.
    struct Ends {
        std::int16_t pageStart, pageEnd;
    };
    struct Above {
        std::int16_t above, aboveOutside, belowOutside;
    };

    std::vector<Beside> beside;  // by PairIndex(byte before, byte)
    std::vector<Ends> ends;      // by PairIndex(byte before, byte)
    std::vector<Above> above;    // by PairIndex(byte a band before, byte)
    std::vector<std::int16_t> twoBefore;
    std::vector<std::int16_t> fourBefore;
    std::vector<std::int16_t> kinds;
    std::vector<std::int16_t> spread;
    std::int32_t bias;
    // The most that the weights read once a page (its start, its end, its kinds and spread) can
    // add, told apart by what is known before they are read: the start's by the page's first
    // byte, the end's by its last, and the kinds' and spread's together by its minority ink.
    std::vector<std::int16_t> startMost;  // by the page's first byte
    std::vector<std::int16_t> endMost;    // by the page's last byte
    std::vector<std::int32_t> restMost;   // by MinorityInk of the page's ink
    // The most of all of them, and at least 0.
    std::int32_t mostOfTheRest;
};

// The learned models' tables, made on first use: a scan of random data or of padding never
// needs them.
const EvidenceTables& DetectorTables();
const EvidenceTables& PlacerTables();

// The evidence of the one page of bytes, which hold a band before it and a band after it, as
// PageEvidence gives it, or kBlankEvidence for a blank page: pair by pair, for a page asked for
// alone, from the tables that the scan's passes keep in the processor's cache.
std::int32_t OnePageEvidence(const EvidenceTables& tables, std::span<const std::uint8_t> bytes);

// PageEvidences sums the weights of the bytes of this many pages at a time, so that its sums
// fit in 32 bits however long its input: a weight is at most 32767 in size, a byte adds at
// most four of them to a sum, and a window holds fewer than 2^31 / (4 * 32767) bytes.
inline constexpr std::int64_t kEvidenceWindowPages = std::int64_t{8} << 10;
static_assert((kEvidenceWindowPages + kEvidenceBefore + kPageBytes + kEvidenceAfter) * 4 * 32767 <
              std::int64_t{1} << 31);

// The working arrays of PageEvidences, kept between calls so that a scan allocates once. They
// hold the sums of its last window, counted from the window's first byte: for bytes of at most
// kEvidenceWindowPages pages, of all of them.
struct EvidenceWorkspace {
    // The weights of the pairs whose second byte is each byte, summed over the bytes before it:
    // those inside a page (beside, two and four before, a band above), those of a page's first
    // band (outside it, less above), and those of the byte a band below (for a page's last band).
    std::vector<std::int32_t> inside, outside, below;
    // Of each byte, the weights of the pairs of a page starting there that reach before it.
    std::vector<std::int32_t> lead;
    std::vector<std::int32_t> ink;
    // A byte's weight where a band starts at it, summed with those a whole number of bands
    // before it.
    std::vector<std::int32_t> bandStarts;
    // Of each page, whether its evidence needs more than its sum of pairs.
    std::vector<std::uint8_t> further;
    // Of each byte, its pairs beside, two and four before, for the lead, where the pairs are
    // summed in the processor's vectors.
    std::vector<std::int32_t> besideAt, twoAt, fourAt;
    // Sums the pairs a byte at a time even where the processor's vectors could: for tests,
    // which compare the two.
    bool byteByByte = false;
};

// The evidence of every page in bytes that has its surroundings: bytes holds kEvidenceBefore
// bytes before the first page and kEvidenceAfter after the last, and out gets one evidence
// for each page, in order of offset: bytes.size() - kEvidenceBefore - kPageBytes -
// kEvidenceAfter + 1 of them. Each equals PageEvidence of the same page, but that a page whose
// evidence is below least may get any evidence below least, found sooner, and that where
// wanted is given (one for each page), a page that it holds 0 for may get any evidence.
void PageEvidences(const EvidenceTables& tables, std::span<const std::uint8_t> bytes,
                   std::span<std::int32_t> out, EvidenceWorkspace& work,
                   std::int32_t least = std::numeric_limits<std::int32_t>::min(),
                   std::span<const std::uint8_t> wanted = {});

// How many pages PageEvidences scores in bytes of this size.
constexpr std::int64_t EvidencePages(std::int64_t bytes) {
    return bytes - kEvidenceBefore - kPageBytes - kEvidenceAfter + 1;
}

}  // namespace kestrow
