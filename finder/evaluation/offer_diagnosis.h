#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_scanner.h"
#include "scan_candidate.h"

// Why the scan did not list a picture near its place: what the first stage saw at the
// picture's pages, from the ink floor and the roughness test to the detector, the clusters of
// offers and what happened to the offer after them. For deciding which stage to mend.
namespace kestrow::sources {

enum class OfferCause {
    Listed,        // a candidate near the picture among the ten listed
    LostLater,     // the first stage offered it; the verifier or the listing left it out
    PickedAside,   // offered, but its cluster of at most 16 pages took offsets elsewhere
    PickedInLong,  // the same in a cluster longer than 16 pages (a font or a table)
    BelowOffer,    // every page near the picture is rated below the offer by the detector
    Rough,         // the picture's 4 KiB blocks are skipped by the roughness test
    Blank,         // every page near the picture has less than kLeastInk of its minority
};
inline constexpr int kOfferCauses = int(OfferCause::Blank) + 1;

std::string_view OfferCauseName(OfferCause cause);

struct OfferDiagnosis {
    OfferCause cause = OfferCause::Listed;
    // The detector's best evidence, in logits, of a page within kNearBytes of the picture's
    // that is not blank (0 where all are).
    double bestLogit = 0;
    // The same for the skipped blocks: whether the detector would have offered it.
    bool roughButRated = false;
    // Of an offer picked aside: how far the nearest candidate of the first stage lies from a
    // page of the picture, and whether the cluster's best offer lies nearer the picture.
    std::int64_t pickedAt = 0;
    // Of an offer lost later: the verifier's probability for it.
    double verified = 0;
    // The cause and its numbers in a line, for a list of misses.
    std::string detail;
};

// Diagnoses the picture whose pages lie at truth in image, given the first stage's
// candidates (all of them, ScanStages::First) and the listed candidates of the whole scan,
// both of scans that offer pages from offerLogits of the detector's evidence on.
OfferDiagnosis DiagnoseOffer(std::span<const std::uint8_t> image,
                             const std::vector<std::int64_t>& truth,
                             const std::vector<ScanCandidate>& firstStage,
                             const std::vector<ScanCandidate>& listed,
                             double offerLogits = kOfferLogits);

}  // namespace kestrow::sources
