/*
 * Tells why a scan missed a picture whose true page offsets are known, by repeating the scan's own
 * tests at those pages. Candidates already given settle the early answers: one near the picture in
 * the final list, or one in the first stage alone. Otherwise the whole image is rated by the
 * detector, its blocks are tested for roughness, and the offsets near the picture decide between a
 * cluster that picked elsewhere, roughness, blankness and too little evidence. The numbers behind
 * the answer are gathered into one line of text. Only the detector's tables outlast a call.
 */
#include "offer_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "finder_evaluation.h"
#include "page_evidence.h"
#include "page_roughness.h"
#include "page_scanner.h"
#include "page_verifier.h"

namespace kestrow::sources {

namespace {

// Built once, at the first call, and shared by all later ones, since filling the tables runs over
// every byte pair.
const EvidenceTables& DetectorTables() {
    static const EvidenceTables tables(TheLearnedModels().detector);
    return tables;
}

bool NearAny(std::int64_t offset, const std::vector<std::int64_t>& truth) {
    return std::any_of(truth.begin(), truth.end(),
                       [&](std::int64_t t) { return std::abs(offset - t) <= kNearBytes; });
}

// The image's bytes as the scan reads them: 0 before its start and after its end.
std::uint8_t ByteAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return at >= 0 && at < std::int64_t(image.size()) ? image[std::size_t(at)] : 0;
}

// Whether the scan's roughness test skips each block of kScanBlockOffsets offsets.
std::vector<bool> RoughBlocks(std::span<const std::uint8_t> image) {
    // An image of exactly one page has one offset and so one block; a shorter one has none, and
    // the result is empty.
    const std::int64_t offsets = std::int64_t(image.size()) - kPageBytes + 1;
    std::vector<bool> rough;
    RoughnessWorkspace work;
    std::vector<std::uint8_t> bytes;
    for (std::int64_t first = 0; first < offsets; first += kScanBlockOffsets) {
        const std::int64_t last = std::min(first + kScanBlockOffsets, offsets);
        bytes.clear();
        // The block's last page starts at last - 1 and so ends before last + kPageBytes - 1; the
        // margins on both sides are added to that. ByteAt supplies zeros where they leave the
        // image.
        for (std::int64_t at = first - kEvidenceBefore; at < last + kPageBytes - 1 + kEvidenceAfter;
             ++at) {
            bytes.push_back(ByteAt(image, at));
        }
        rough.push_back(RoughThroughout(bytes, work));
    }
    return rough;
}

}  // namespace

std::string_view OfferCauseName(OfferCause cause) {
    switch (cause) {
        case OfferCause::Listed:
            return "listed";
        case OfferCause::LostLater:
            return "lost later";
        case OfferCause::PickedAside:
            return "picked aside";
        case OfferCause::PickedInLong:
            return "long cluster";
        case OfferCause::BelowOffer:
            return "below offer";
        case OfferCause::Rough:
            return "rough";
        case OfferCause::Blank:
            return "blank";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new cause is left out.
    return "?";
}

OfferDiagnosis DiagnoseOffer(std::span<const std::uint8_t> image,
                             const std::vector<std::int64_t>& truth,
                             const std::vector<ScanCandidate>& firstStage,
                             const std::vector<ScanCandidate>& listed, double offerLogits) {
    OfferDiagnosis d;
    const std::int32_t least = OfferEvidence(offerLogits);
    const auto near = [&](const ScanCandidate& c) { return NearAny(c.offset, truth); };
    // Listed is the default cause of d, so it is returned untouched, with an empty detail.
    if (std::any_of(listed.begin(), listed.end(), near)) {
        return d;
    }
    const auto offered = std::find_if(firstStage.begin(), firstStage.end(), near);
    if (offered != firstStage.end()) {
        d.cause = OfferCause::LostLater;
        d.verified = VerifiedScore(image, offered->offset);
        return d;
    }
    // The detector's evidence of every page of the image, each with a band around it.
    std::vector<std::uint8_t> padded(std::size_t(kEvidenceBefore), 0);
    // With kEvidenceBefore zeros in front, page k of padded starts at byte k of the image, so
    // evidence is indexed by image offset everywhere below.
    padded.insert(padded.end(), image.begin(), image.end());
    padded.resize(padded.size() + std::size_t(kEvidenceAfter), 0);
    const std::int64_t pages = EvidencePages(std::int64_t(padded.size()));
    std::vector<std::int32_t> evidence(std::size_t(std::max<std::int64_t>(pages, 0)));
    EvidenceWorkspace work;
    PageEvidences(DetectorTables(), padded, evidence, work);

    const std::vector<bool> roughBlocks = RoughBlocks(image);
    // An offset past the last block counts as not rough.
    const auto BlockRough = [&](std::span<const std::uint8_t>, std::int64_t at) {
        const auto block = std::size_t(at / kScanBlockOffsets);
        return block < roughBlocks.size() && roughBlocks[block];
    };
    std::vector<std::int64_t> nearOffsets;
    for (const std::int64_t t : truth) {
        for (std::int64_t at = t - kNearBytes; at <= t + kNearBytes; ++at) {
            if (at >= 0 && at < pages) {
                nearOffsets.push_back(at);
            }
        }
    }
    // Both hold until one offset disproves them. Pages of truth that lie close together put an
    // offset in nearOffsets twice, which changes neither these flags nor the maximum.
    bool allRough = true, allBlank = true;
    std::int32_t best = std::numeric_limits<std::int32_t>::min();
    std::int64_t bestOffer = -1;
    for (const std::int64_t at : nearOffsets) {
        const std::int32_t e = evidence[std::size_t(at)];
        const bool rough = BlockRough(image, at);
        allRough = allRough && rough;
        if (e != kBlankEvidence) {
            allBlank = false;
            // Rough blocks count here too, which lets roughButRated tell later whether the
            // detector alone would have offered the page.
            best = std::max(best, e);
            // Keeps the first offset that qualifies in the order of nearOffsets, not the one with
            // the most evidence.
            if (!rough && e >= least && bestOffer < 0) {
                bestOffer = at;
            }
        }
    }
    d.bestLogit = allBlank ? 0 : double(best) / kWeightScale;
    if (bestOffer >= 0) {
        // The cluster of offers that this one lies in: a chain of offers each within
        // kSameReach of the next.
        const auto isOffer = [&](std::int64_t at) {
            const std::int32_t e = evidence[std::size_t(at)];
            return e != kBlankEvidence && e >= least && !BlockRough(image, at);
        };
        // Each step is measured from the last offer found, not from bestOffer, so the chain can
        // grow far beyond kSameReach. Were the reach 10, offers at 100, 108 and 117 would be one
        // cluster, as the gaps are 8 and 9.
        std::int64_t first = bestOffer, last = bestOffer;
        for (std::int64_t at = bestOffer - 1; at >= 0 && first - at <= kSameReach; --at) {
            if (isOffer(at)) {
                first = at;
            }
        }
        for (std::int64_t at = bestOffer + 1; at < pages && at - last <= kSameReach; ++at) {
            if (isOffer(at)) {
                last = at;
            }
        }
        // Taken over all first-stage candidates, not just those of this cluster; it stays at the
        // maximum when there are none.
        d.pickedAt = std::numeric_limits<std::int64_t>::max();
        for (const ScanCandidate& c : firstStage) {
            for (const std::int64_t t : truth) {
                d.pickedAt = std::min(d.pickedAt, std::abs(c.offset - t));
            }
        }
        // A span of exactly 16 pages still counts as PickedAside.
        d.cause =
            last - first > 16 * kPageBytes ? OfferCause::PickedInLong : OfferCause::PickedAside;
        // The pick nearest the picture, and what the two stages say of it and of the offer.
        std::int64_t pick = -1;
        // Only candidates within kSameReach of the cluster can be its picks. Of two equally near
        // the offer the earlier in the list stays, and -1 means none was found.
        for (const ScanCandidate& c : firstStage) {
            if (c.offset >= first - kSameReach && c.offset <= last + kSameReach &&
                (pick < 0 || std::abs(c.offset - bestOffer) < std::abs(pick - bestOffer))) {
                pick = c.offset;
            }
        }
        char text[256];
        std::snprintf(text, sizeof text,
                      "cluster %lld..%lld, offer %lld: detector %.2f, verifier %.2f; pick %lld: "
                      "detector %.2f, verifier %.2f",
                      static_cast<long long>(first), static_cast<long long>(last),
                      static_cast<long long>(bestOffer),
                      double(evidence[std::size_t(bestOffer)]) / kWeightScale,
                      VerifiedScore(image, bestOffer), static_cast<long long>(pick),
                      pick >= 0 ? double(evidence[std::size_t(pick)]) / kWeightScale : 0.0,
                      pick >= 0 ? VerifiedScore(image, pick) : 0.0);
        d.detail = text;
        // Where the picture's own page nearest the pick lies, and what the verifier says of it
        // and of the pages a band around it; where the listed candidate nearest it lies.
        std::int64_t own = truth.front();
        for (const std::int64_t t : truth) {
            if (pick >= 0 && std::abs(pick - t) < std::abs(pick - own)) {
                own = t;
            }
        }
        // A signed distance compared by its size, so the text shows the side: with own at 5000,
        // candidates at 4900 and 5300 leave -100.
        std::int64_t nearestListed = std::numeric_limits<std::int64_t>::max();
        for (const ScanCandidate& c : listed) {
            if (std::abs(c.offset - own) < std::abs(nearestListed)) {
                nearestListed = c.offset - own;
            }
        }
        // A page a band before or after own may run out of the image; it is given 0 instead of
        // being read.
        const auto verifiedAt = [&](std::int64_t at) {
            return at >= 0 && at + kPageBytes <= std::int64_t(image.size())
                       ? VerifiedScore(image, at)
                       : 0.0;
        };
        std::snprintf(text, sizeof text,
                      "; own %lld: verifier %.2f (band before %.2f, after %.2f), pick %+lld",
                      static_cast<long long>(own), verifiedAt(own), verifiedAt(own - kBytesPerBand),
                      verifiedAt(own + kBytesPerBand), static_cast<long long>(pick - own));
        d.detail += text;
        if (listed.empty()) {
            d.detail += ", nothing listed";
        } else {
            std::snprintf(text, sizeof text, ", listed %+lld",
                          static_cast<long long>(nearestListed));
            d.detail += text;
        }
    } else if (allRough) {
        d.cause = OfferCause::Rough;
        d.roughButRated = !allBlank && best >= least;
    } else if (allBlank) {
        d.cause = OfferCause::Blank;
    } else {
        // Also takes mixed cases, such as some offsets in a skipped block and the others rated
        // below least.
        d.cause = OfferCause::BelowOffer;
    }
    // Still empty for the causes without an offer, Rough, Blank and BelowOffer; a cluster has
    // written its own text above.
    if (d.detail.empty()) {
        char text[128];
        std::snprintf(text, sizeof text, "detector at best %.2f", d.bestLogit);
        d.detail = text;
    }
    if (d.cause == OfferCause::Rough) {
        // How rough the smoothest page near the picture is, against kPictureRoughness.
        int smoothest = std::numeric_limits<int>::max();
        for (const std::int64_t at : nearOffsets) {
            smoothest = std::min(smoothest, PageRoughness(image, at));
        }
        char text[64];
        std::snprintf(text, sizeof text, ", roughness at least %d", smoothest);
        d.detail.append(text);
    }
    // The name goes in front last, once the cause is settled, giving for example "below offer:
    // detector at best -1.25".
    d.detail = std::string(OfferCauseName(d.cause)) + ": " + d.detail;
    return d;
}

}  // namespace kestrow::sources
