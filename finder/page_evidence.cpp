#include "page_evidence.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrow {

namespace {

std::int16_t WeightOf(const PageModel& model, PairKind kind, int pair) {
    return model.weights[std::size_t(int(kind) * kPairs + pair)];
}

// The dark pixels of each byte value: a table, as the build asks for no popcount instruction.
constexpr std::array<std::uint8_t, 256> kDarkPixels = [] {
    std::array<std::uint8_t, 256> dark{};
    for (unsigned b = 0; b < 256; ++b) {
        dark[b] = std::uint8_t(std::popcount(b));
    }
    return dark;
}();

// How many different byte values the page at an offset holds, brought up to date only for
// the offsets that ask: most pages are decided without it.
class ByteKinds {
  public:
    explicit ByteKinds(const std::uint8_t* bytes) : bytes_(bytes) {}

    int at(std::size_t offset) {
        if (offset >= at_ + kPageBytes || count_ == 0) {
            seen_.fill(0);
            count_ = 0;
            for (std::size_t i = offset; i < offset + kPageBytes; ++i) {
                count_ += seen_[bytes_[i]]++ == 0;
            }
        } else {
            for (; at_ < offset; ++at_) {
                count_ -= --seen_[bytes_[at_]] == 0;
                count_ += seen_[bytes_[at_ + kPageBytes]]++ == 0;
            }
        }
        at_ = offset;
        return count_;
    }

  private:
    const std::uint8_t* bytes_;
    std::array<std::uint16_t, 256> seen_{};
    std::size_t at_ = 0;
    int count_ = 0;
};

}  // namespace

EvidenceTables::EvidenceTables(const PageModel& model)
    : beside(kPairs),
      ends(kPairs),
      above(kPairs),
      twoBefore(kPairs),
      fourBefore(kPairs),
      kinds(model.weights.begin() + kKindsSlot, model.weights.begin() + kSpreadSlot),
      spread(model.weights.begin() + kSpreadSlot, model.weights.end()),
      bias(model.bias) {
    for (int pair = 0; pair < kPairs; ++pair) {
        const auto at = std::size_t(pair);
        beside[at] = {WeightOf(model, PairKind::Beside, pair),
                      WeightOf(model, PairKind::BandStart, pair)};
        ends[at] = {WeightOf(model, PairKind::PageStart, pair),
                    WeightOf(model, PairKind::PageEnd, pair)};
        above[at] = {WeightOf(model, PairKind::Above, pair),
                     WeightOf(model, PairKind::AboveOutside, pair),
                     WeightOf(model, PairKind::BelowOutside, pair)};
        twoBefore[at] = WeightOf(model, PairKind::TwoBefore, pair);
        fourBefore[at] = WeightOf(model, PairKind::FourBefore, pair);
    }
    // Each bound is the most of the weights that a page with what it is told by can read.
    startMost.assign(256, std::numeric_limits<std::int16_t>::min());
    endMost.assign(256, std::numeric_limits<std::int16_t>::min());
    for (int pair = 0; pair < kPairs; ++pair) {
        const Ends& e = ends[std::size_t(pair)];
        auto& start = startMost[std::size_t(pair & 0xFF)];  // the page's first byte is second
        auto& end = endMost[std::size_t(pair >> 8)];        // its last byte is first
        start = std::max(start, e.pageStart);
        end = std::max(end, e.pageEnd);
    }
    restMost.resize(std::size_t(kPageBytes * 4 + 1));
    std::int32_t restMostOfAll = std::numeric_limits<std::int32_t>::min();
    for (int minority = 0; minority <= kPageBytes * 4; ++minority) {
        // KindsClass and SpreadClass read the minority ink only through these classes.
        std::int32_t kindsMost = std::numeric_limits<std::int32_t>::min();
        for (int distinct = 1; distinct <= 256; ++distinct) {
            kindsMost = std::max<std::int32_t>(kindsMost,
                                               kinds[std::size_t(KindsClass(distinct, minority))]);
        }
        const int amount = std::min(minority / 16, 15);
        std::int32_t spreadMost = std::numeric_limits<std::int32_t>::min();
        for (int rest = 0; rest < kSpreadClasses / 64 * 4; ++rest) {
            spreadMost =
                std::max<std::int32_t>(spreadMost, spread[std::size_t(rest * 16 + amount)]);
        }
        restMost[std::size_t(minority)] = kindsMost + spreadMost;
        restMostOfAll = std::max(restMostOfAll, kindsMost + spreadMost);
    }
    mostOfTheRest =
        std::max(0, *std::max_element(startMost.begin(), startMost.end()) +
                        *std::max_element(endMost.begin(), endMost.end()) + restMostOfAll);
}

const EvidenceTables& DetectorTables() {
    static const EvidenceTables tables(TheLearnedModels().detector);
    return tables;
}

const EvidenceTables& PlacerTables() {
    static const EvidenceTables tables(TheLearnedModels().placer);
    return tables;
}

std::int32_t OnePageEvidence(const EvidenceTables& tables, std::span<const std::uint8_t> bytes) {
    constexpr int B = kBytesPerBand;
    constexpr int P = kPageBytes;
    const std::uint8_t* x = bytes.data() + kEvidenceBefore;  // the page; x[-1] the byte before
    std::array<bool, 256> seen{};
    int distinct = 0;
    std::array<int, kBands> bandInk{};
    for (int r = 0; r < P; ++r) {
        distinct += !seen[x[r]];
        seen[x[r]] = true;
        bandInk[std::size_t(r / B)] += kDarkPixels[x[r]];
    }
    int ink = 0;
    for (const int n : bandInk) {
        ink += n;
    }
    if (MinorityInk(ink) < kLeastInk) {
        return kBlankEvidence;
    }
    int firstInk = 0, lastInk = 0;
    for (int r = 0; r < 8; ++r) {
        firstInk += kDarkPixels[x[r]];
        lastInk += kDarkPixels[x[P - 8 + r]];
    }
    // The slots of PageSlots, each weight read from the table that holds it.
    const auto pair = [](int first, int second) {
        return std::size_t(PairIndex(unsigned(first), unsigned(second)));
    };
    std::int32_t e = tables.bias;
    for (int r = 0; r < P; ++r) {
        const unsigned b = x[r];
        const EvidenceTables::Above& v = tables.above[pair(x[r - B], int(b))];
        e += r >= B ? v.above : v.aboveOutside;
        if (r >= 1) {
            const EvidenceTables::Beside& h = tables.beside[pair(x[r - 1], int(b))];
            e += h.beside + (r % B == 0 ? h.bandStart : 0);
        }
        if (r >= P - B) {
            e += tables.above[pair(int(b), x[r + B])].belowOutside;
        }
        if (r >= 2) {
            e += tables.twoBefore[pair(x[r - 2], int(b))];
        }
        if (r >= 4) {
            e += tables.fourBefore[pair(x[r - 4], int(b))];
        }
    }
    e += tables.ends[pair(x[-1], x[0])].pageStart;
    e += tables.ends[pair(x[P - 1], x[P])].pageEnd;
    e += tables.kinds[std::size_t(KindsClass(distinct, MinorityInk(ink)))];
    e += tables.spread[std::size_t(SpreadClass(bandInk, firstInk, lastInk, ink))];
    return e;
}

namespace {

// PageEvidences of bytes that hold at most kEvidenceWindowPages pages.
//
// A page's sum of pairs is taken as sums over runs of bytes, each the difference of two prefix
// sums: the pairs that each byte of the page reads as their second byte (beside, two and four
// before, a band above), less those of its first bytes that reach before the page (its lead),
// with the pairs of its first band read outside the page in place of above, those of its last
// band with the band after it, and its band starts. Whole numbers sum the same in any order,
// so each page gets the sum of its own slots' weights.
void WindowEvidences(const EvidenceTables& tables, std::span<const std::uint8_t> bytes,
                     std::span<std::int32_t> out, EvidenceWorkspace& work, std::int32_t least,
                     std::span<const std::uint8_t> wanted) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    const std::size_t n = bytes.size();
    const std::uint8_t* x = bytes.data();
    for (auto* sums : {&work.inside, &work.outside, &work.below, &work.ink}) {
        sums->resize(n + 1);
    }
    work.lead.resize(n);
    work.bandStarts.resize(n);
    constexpr std::size_t B = kBytesPerBand;
    constexpr std::size_t P = kPageBytes;
    static_assert(kEvidenceBefore == B);
    std::int32_t* inside = work.inside.data();
    std::int32_t* outside = work.outside.data();
    std::int32_t* below = work.below.data();
    std::int32_t* lead = work.lead.data();
    std::int32_t* ink = work.ink.data();
    std::int32_t* bandStarts = work.bandStarts.data();
    // The pages start a band in, so the pairs are summed from the first byte whose pairs all lie
    // in the bytes, the sums before it left at 0: only their differences over pages are read.
    // The ink is summed from the first byte, for the offers' ink around their pages.
    std::int32_t sumInk = 0;
    for (std::size_t j = 0; j < B; ++j) {
        ink[j] = sumInk;
        sumInk += kDarkPixels[x[j]];
        inside[j] = outside[j] = bandStarts[j] = lead[j] = 0;
    }
    std::int32_t sumInside = 0, sumOutside = 0, sumBelow = 0;
    // The pairs of the bytes one, two and three before j, for the lead of the page that starts
    // three before it: that page's first four bytes reach before it with their pairs four
    // before, its first two with those two before, its first with the one beside.
    std::int32_t beside1 = 0, beside2 = 0, beside3 = 0;
    std::int32_t two1 = 0, two2 = 0, two3 = 0;
    std::int32_t four1 = 0, four2 = 0, four3 = 0;
    for (std::size_t j = B; j < n; ++j) {
        const unsigned b = x[j];
        inside[j] = sumInside;
        outside[j] = sumOutside;
        below[j - B] = sumBelow;
        ink[j] = sumInk;
        sumInk += kDarkPixels[b];
        const EvidenceTables::Beside h = tables.beside[std::size_t(PairIndex(x[j - 1], b))];
        const std::int32_t two = tables.twoBefore[std::size_t(PairIndex(x[j - 2], b))];
        const std::int32_t four = tables.fourBefore[std::size_t(PairIndex(x[j - 4], b))];
        const EvidenceTables::Above v = tables.above[std::size_t(PairIndex(x[j - B], b))];
        sumInside += h.beside + two + four + v.above;
        sumOutside += v.aboveOutside - v.above;
        sumBelow += v.belowOutside;  // of the byte a band before, below a page ending there
        bandStarts[j] = bandStarts[j - B] + h.bandStart;
        lead[j - 3] = beside3 + two3 + two2 + four3 + four2 + four1 + four;
        beside3 = beside2;
        beside2 = beside1;
        beside1 = h.beside;
        two3 = two2;
        two2 = two1;
        two1 = two;
        four3 = four2;
        four2 = four1;
        four1 = four;
    }
    inside[n] = sumInside;
    outside[n] = sumOutside;
    below[n - B] = sumBelow;
    ink[n] = sumInk;

    // Each page's sum of pairs, and whether it needs more: a page that is not blank and that
    // the most of what the rest can add may bring to least; most pages need nothing more. Four
    // pages at a time, each group with a mask of those that need more.
    const auto reaching = std::int32_t(std::max<std::int64_t>(
        std::int64_t(least) - tables.mostOfTheRest, std::numeric_limits<std::int32_t>::min()));
    const std::size_t groups = (std::size_t(pages) + 3) / 4;
    work.further.resize(groups);
    std::uint8_t* further = work.further.data();
    const auto sum = [&](std::size_t k) {
        const std::size_t o = kEvidenceBefore + k;
        const std::int32_t pageInk = ink[o + P] - ink[o];
        const std::int32_t minority = MinorityInk(pageInk);
        const std::int32_t e = tables.bias + (inside[o + P] - inside[o]) - lead[o] +
                               (outside[o + B] - outside[o]) + (below[o + P] - below[o + P - B]) +
                               (bandStarts[o + P - B] - bandStarts[o]);
        const bool blank = minority < kLeastInk;
        out[k] = blank ? kBlankEvidence : e;
        further[k / 4] |= std::uint8_t((!blank && e >= reaching ? 1u : 0u) << (k % 4));
    };
    std::size_t k = 0;
#if defined(__SSE2__)
    // The same sums in the processor's vectors of four, which every x86-64 has.
    {
        const __m128i bias = _mm_set1_epi32(tables.bias);
        const __m128i half = _mm_set1_epi32(std::int32_t(P) * 4);
        const __m128i all = _mm_set1_epi32(std::int32_t(P) * 8);
        const __m128i leastInk = _mm_set1_epi32(kLeastInk);
        const __m128i blankEvidence = _mm_set1_epi32(kBlankEvidence);
        const __m128i reach = _mm_set1_epi32(reaching);
        const auto at = [](const std::int32_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        for (; k + 4 <= std::size_t(pages); k += 4) {
            const std::size_t o = kEvidenceBefore + k;
            const __m128i pageInk = _mm_sub_epi32(at(ink + o + P), at(ink + o));
            const __m128i darkFewer = _mm_cmplt_epi32(pageInk, half);
            const __m128i minority =
                _mm_or_si128(_mm_and_si128(darkFewer, pageInk),
                             _mm_andnot_si128(darkFewer, _mm_sub_epi32(all, pageInk)));
            const __m128i blank = _mm_cmplt_epi32(minority, leastInk);
            __m128i e = _mm_sub_epi32(
                _mm_add_epi32(bias, _mm_sub_epi32(at(inside + o + P), at(inside + o))),
                at(lead + o));
            e = _mm_add_epi32(e, _mm_sub_epi32(at(outside + o + B), at(outside + o)));
            e = _mm_add_epi32(e, _mm_sub_epi32(at(below + o + P), at(below + o + P - B)));
            e = _mm_add_epi32(e, _mm_sub_epi32(at(bandStarts + o + P - B), at(bandStarts + o)));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out.data() + k),
                _mm_or_si128(_mm_and_si128(blank, blankEvidence), _mm_andnot_si128(blank, e)));
            const __m128i more = _mm_andnot_si128(_mm_or_si128(blank, _mm_cmplt_epi32(e, reach)),
                                                  _mm_set1_epi32(-1));
            further[k / 4] = std::uint8_t(_mm_movemask_ps(_mm_castsi128_ps(more)));
        }
    }
#endif
    for (std::size_t g = k / 4; g < groups; ++g) {
        further[g] = 0;
    }
    for (; k < std::size_t(pages); ++k) {
        sum(k);
    }

    ByteKinds distinct(x);
    for (k = 0; k < std::size_t(pages); ++k) {
        if ((further[k / 4] >> (k % 4) & 1) == 0 || (!wanted.empty() && wanted[k] == 0)) {
            if (further[k / 4] == 0) {
                k |= 3;  // nor does the rest of its group
            }
            continue;  // blank, below least whatever the rest adds, or any evidence will do
        }
        const std::size_t o = kEvidenceBefore + k;
        const int pageInk = ink[o + P] - ink[o];
        const int minority = MinorityInk(pageInk);
        std::int32_t e = out[k];
        const std::int32_t most = e + tables.startMost[x[o]] + tables.endMost[x[o + P - 1]] +
                                  tables.restMost[std::size_t(minority)];
        if (most < least) {
            out[k] = most;  // below least whatever the rest adds
            continue;
        }
        e += tables.ends[std::size_t(PairIndex(x[o - 1], x[o]))].pageStart;
        e += tables.ends[std::size_t(PairIndex(x[o + P - 1], x[o + P]))].pageEnd;
        e += tables.kinds[std::size_t(KindsClass(distinct.at(o), minority))];
        std::array<int, kBands> bandInk{};
        for (std::size_t band = 0; band < std::size_t(kBands); ++band) {
            const std::size_t i = o + band * B;
            bandInk[band] = ink[i + B] - ink[i];
        }
        e += tables.spread[std::size_t(
            SpreadClass(bandInk, ink[o + 8] - ink[o], ink[o + P] - ink[o + P - 8], pageInk))];
        out[k] = e;
    }
}

}  // namespace

void PageEvidences(const EvidenceTables& tables, std::span<const std::uint8_t> bytes,
                   std::span<std::int32_t> out, EvidenceWorkspace& work, std::int32_t least,
                   std::span<const std::uint8_t> wanted) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    constexpr std::int64_t kExtra = kEvidenceBefore + kPageBytes + kEvidenceAfter - 1;
    for (std::int64_t first = 0; first < pages; first += kEvidenceWindowPages) {
        const std::int64_t count = std::min(kEvidenceWindowPages, pages - first);
        WindowEvidences(
            tables, bytes.subspan(std::size_t(first), std::size_t(count + kExtra)),
            out.subspan(std::size_t(first), std::size_t(count)), work, least,
            wanted.empty() ? wanted : wanted.subspan(std::size_t(first), std::size_t(count)));
    }
}

}  // namespace kestrow
