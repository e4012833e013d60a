#include "page_evidence.h"

#include <algorithm>
#include <bit>
#include <cstddef>

// The passes in the processor's vectors are built for x86-64 alone, whose every processor has
// SSE2 and some AVX2; elsewhere, or where the build asks for the portable passes alone (to test
// them on x86-64), the same sums are taken a number at a time.
#if defined(__SSE2__) && !defined(KESTROW_PORTABLE_PASSES)
#include <emmintrin.h>
#define KESTROW_PAGE_SUMS_IN_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(KESTROW_PORTABLE_PASSES)
#include <immintrin.h>
#define KESTROW_PAIR_SUMS_IN_AVX2 1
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
    // The passes in AVX2 vectors gather 32 bits at a time: the last weight of a table of 16-bit
    // weights is read with the 16 bits after it, which are these, never summed.
    twoBefore.push_back(0);
    fourBefore.push_back(0);
    above.push_back({});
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

#ifdef KESTROW_PAIR_SUMS_IN_AVX2

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#define KESTROW_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight bytes, one a lane.
KESTROW_AVX2 __m256i VectorBytes(const std::uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The low and the high 16 bits of each lane, as signed numbers.
KESTROW_AVX2 __m256i Low16(__m256i v) {
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}
KESTROW_AVX2 __m256i High16(__m256i v) {
    return _mm256_srai_epi32(v, 16);
}

// The pairs of the eight bytes from first on and the bytes of second, as indices of a table.
KESTROW_AVX2 __m256i PairsAt(const std::uint8_t* first, __m256i second) {
    return _mm256_or_si256(_mm256_slli_epi32(VectorBytes(first), 8), second);
}

KESTROW_AVX2 __m256i LoadLanes(const std::int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
KESTROW_AVX2 void StoreLanes(std::int32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Each lane gets the sum of v up to it and of carry, the sum before it is stored, and carry
// becomes the sum of all, in every lane.
KESTROW_AVX2 void RunningSums(__m256i v, __m256i& carry, std::int32_t* to) {
    __m256i sums = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 8));
    const __m256i lowHalf = _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(3));
    sums = _mm256_add_epi32(sums, _mm256_blend_epi32(_mm256_setzero_si256(), lowHalf, 0xF0));
    sums = _mm256_add_epi32(sums, carry);
    StoreLanes(to, _mm256_sub_epi32(sums, v));
    carry = _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7));
}

// The sums of WindowEvidences over the bytes from B on, eight bytes at a time in the AVX2
// vectors of the processors that have them: each weight gathered from the same place of the
// same table and the same whole numbers summed, so the same sums as byte by byte. The lead of
// each byte is summed after, from the pairs of the bytes after it kept apart.
__attribute__((target("avx2"))) void SumPairsInVectors(const EvidenceTables& tables,
                                                       const std::uint8_t* x, std::size_t n,
                                                       std::int32_t sumInk,
                                                       EvidenceWorkspace& work) {
    constexpr std::size_t B = kBytesPerBand;
    std::int32_t* inside = work.inside.data();
    std::int32_t* outside = work.outside.data();
    std::int32_t* below = work.below.data();
    std::int32_t* lead = work.lead.data();
    std::int32_t* ink = work.ink.data();
    std::int32_t* bandStarts = work.bandStarts.data();
    for (auto* kept : {&work.besideAt, &work.twoAt, &work.fourAt}) {
        kept->resize(n);
    }
    std::int32_t* besideAt = work.besideAt.data();
    std::int32_t* twoAt = work.twoAt.data();
    std::int32_t* fourAt = work.fourAt.data();
    const auto* besideBase = reinterpret_cast<const int*>(tables.beside.data());
    const auto* twoBase = reinterpret_cast<const int*>(tables.twoBefore.data());
    const auto* fourBase = reinterpret_cast<const int*>(tables.fourBefore.data());
    const auto* aboveBase = reinterpret_cast<const int*>(tables.above.data());
    const auto* belowBase =
        reinterpret_cast<const int*>(reinterpret_cast<const char*>(tables.above.data()) +
                                     offsetof(EvidenceTables::Above, belowOutside));
    static_assert(sizeof(EvidenceTables::Beside) == 4 && sizeof(EvidenceTables::Above) == 6);
    static_assert(offsetof(EvidenceTables::Beside, bandStart) == 2 &&
                  offsetof(EvidenceTables::Above, aboveOutside) == 2);
    const __m256i zero = _mm256_setzero_si256();
    __m256i carryInside = zero, carryOutside = zero, carryBelow = zero;
    __m256i carryInk = _mm256_set1_epi32(sumInk);
    std::size_t j = B;
    for (; j + 8 <= n; j += 8) {
        const __m256i b = VectorBytes(x + j);
        const __m256i h = _mm256_i32gather_epi32(besideBase, PairsAt(x + j - 1, b), 4);
        const __m256i two = Low16(_mm256_i32gather_epi32(twoBase, PairsAt(x + j - 2, b), 2));
        const __m256i four = Low16(_mm256_i32gather_epi32(fourBase, PairsAt(x + j - 4, b), 2));
        const __m256i aboveAt = PairsAt(x + j - B, b);
        const __m256i aboveSixes = _mm256_add_epi32(aboveAt, _mm256_add_epi32(aboveAt, aboveAt));
        const __m256i v = _mm256_i32gather_epi32(aboveBase, aboveSixes, 2);
        const __m256i belowOutside = Low16(_mm256_i32gather_epi32(belowBase, aboveSixes, 2));
        const __m256i beside = Low16(h);
        const __m256i above = Low16(v);
        RunningSums(_mm256_add_epi32(_mm256_add_epi32(beside, two), _mm256_add_epi32(four, above)),
                    carryInside, inside + j);
        RunningSums(_mm256_sub_epi32(High16(v), above), carryOutside, outside + j);
        RunningSums(belowOutside, carryBelow, below + j - B);
        // The dark pixels of each byte, its bits counted in its lane.
        __m256i dark =
            _mm256_sub_epi32(b, _mm256_and_si256(_mm256_srli_epi32(b, 1), _mm256_set1_epi32(0x55)));
        dark =
            _mm256_add_epi32(_mm256_and_si256(dark, _mm256_set1_epi32(0x33)),
                             _mm256_and_si256(_mm256_srli_epi32(dark, 2), _mm256_set1_epi32(0x33)));
        dark = _mm256_and_si256(_mm256_add_epi32(dark, _mm256_srli_epi32(dark, 4)),
                                _mm256_set1_epi32(0x0F));
        RunningSums(dark, carryInk, ink + j);
        StoreLanes(bandStarts + j, _mm256_add_epi32(LoadLanes(bandStarts + j - B), High16(h)));
        StoreLanes(besideAt + j, beside);
        StoreLanes(twoAt + j, two);
        StoreLanes(fourAt + j, four);
    }
    std::int32_t sumInside = _mm256_cvtsi256_si32(carryInside);
    std::int32_t sumOutside = _mm256_cvtsi256_si32(carryOutside);
    std::int32_t sumBelow = _mm256_cvtsi256_si32(carryBelow);
    sumInk = _mm256_cvtsi256_si32(carryInk);
    for (; j < n; ++j) {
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
        sumBelow += v.belowOutside;
        bandStarts[j] = bandStarts[j - B] + h.bandStart;
        besideAt[j] = h.beside;
        twoAt[j] = two;
        fourAt[j] = four;
    }
    inside[n] = sumInside;
    outside[n] = sumOutside;
    below[n - B] = sumBelow;
    ink[n] = sumInk;
    std::size_t o = B;
    for (; o + 11 <= n; o += 8) {
        const __m256i twos = _mm256_add_epi32(LoadLanes(twoAt + o), LoadLanes(twoAt + o + 1));
        const __m256i fours = _mm256_add_epi32(
            _mm256_add_epi32(LoadLanes(fourAt + o), LoadLanes(fourAt + o + 1)),
            _mm256_add_epi32(LoadLanes(fourAt + o + 2), LoadLanes(fourAt + o + 3)));
        StoreLanes(lead + o,
                   _mm256_add_epi32(LoadLanes(besideAt + o), _mm256_add_epi32(twos, fours)));
    }
    for (; o + 3 < n; ++o) {
        lead[o] = besideAt[o] + twoAt[o] + twoAt[o + 1] + fourAt[o] + fourAt[o + 1] +
                  fourAt[o + 2] + fourAt[o + 3];
    }
}

#endif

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
#ifdef KESTROW_PAIR_SUMS_IN_AVX2
    if (!work.byteByByte && HasAvx2()) {
        SumPairsInVectors(tables, x, n, sumInk, work);
    } else
#endif
    {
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
    }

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
#ifdef KESTROW_PAGE_SUMS_IN_SSE2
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
