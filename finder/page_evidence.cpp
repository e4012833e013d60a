#include "page_evidence.h"

#include <algorithm>
#include <bit>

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
    const auto most = [&](PairKind kind) {
        const auto first = model.weights.begin() + int(kind) * kPairs;
        return std::int32_t(*std::max_element(first, first + kPairs));
    };
    mostOfTheRest = std::max(0, most(PairKind::PageStart) + most(PairKind::PageEnd) +
                                    *std::max_element(kinds.begin(), kinds.end()) +
                                    *std::max_element(spread.begin(), spread.end()));
}

namespace {

// PageEvidences of bytes that hold at most kEvidenceWindowPages pages.
void WindowEvidences(const EvidenceTables& tables, std::span<const std::uint8_t> bytes,
                     std::span<std::int32_t> out, EvidenceWorkspace& work, std::int32_t least) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    const std::size_t n = bytes.size();
    const std::uint8_t* x = bytes.data();
    for (auto* sums : {&work.beside, &work.above, &work.aboveOutside, &work.belowOutside,
                       &work.twoBefore, &work.fourBefore, &work.ink}) {
        sums->resize(n + 1);
    }
    work.bandStarts.resize(n);
    constexpr std::size_t B = kBytesPerBand;
    // Prefix sums by byte: each byte's weights as the second of its pairs, summed over the
    // bytes before it. The pair of a byte and the one a band below it is read once, for the
    // lower byte, and its weight below the page is summed at the upper one.
    std::int32_t beside = 0, above = 0, aboveOutside = 0, belowOutside = 0, two = 0, four = 0,
                 ink = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const unsigned b = x[j];
        work.beside[j] = beside;
        work.above[j] = above;
        work.aboveOutside[j] = aboveOutside;
        work.twoBefore[j] = two;
        work.fourBefore[j] = four;
        work.ink[j] = ink;
        ink += kDarkPixels[b];
        const EvidenceTables::Beside& h =
            tables.beside[std::size_t(PairIndex(j >= 1 ? x[j - 1] : 0u, b))];
        beside += h.beside;
        work.bandStarts[j] = (j >= B ? work.bandStarts[j - B] : 0) + h.bandStart;
        if (j >= 4) {
            two += tables.twoBefore[std::size_t(PairIndex(x[j - 2], b))];
            four += tables.fourBefore[std::size_t(PairIndex(x[j - 4], b))];
        }
        if (j >= B) {
            const EvidenceTables::Above& v = tables.above[std::size_t(PairIndex(x[j - B], b))];
            above += v.above;
            aboveOutside += v.aboveOutside;
            work.belowOutside[j - B] = belowOutside;
            belowOutside += v.belowOutside;
        }
    }
    work.beside[n] = beside;
    work.above[n] = above;
    work.aboveOutside[n] = aboveOutside;
    work.belowOutside[n - B] = belowOutside;
    work.twoBefore[n] = two;
    work.fourBefore[n] = four;
    work.ink[n] = ink;

    ByteKinds distinct(x);
    constexpr std::size_t P = kPageBytes;
    for (std::size_t k = 0; k < std::size_t(pages); ++k) {
        const std::size_t o = kEvidenceBefore + k;
        const int pageInk = work.ink[o + P] - work.ink[o];
        const int minority = MinorityInk(pageInk);
        if (minority < kLeastInk) {
            out[k] = kBlankEvidence;
            continue;
        }
        std::int32_t e = tables.bias;
        e += work.beside[o + P] - work.beside[o + 1];
        e += work.above[o + P] - work.above[o + B];
        e += work.aboveOutside[o + B] - work.aboveOutside[o];
        e += work.belowOutside[o + P] - work.belowOutside[o + P - B];
        e += work.twoBefore[o + P] - work.twoBefore[o + 2];
        e += work.fourBefore[o + P] - work.fourBefore[o + 4];
        e += work.bandStarts[o + P - B] - work.bandStarts[o];
        if (e + tables.mostOfTheRest < least) {
            out[k] = e;  // below least whatever the rest adds
            continue;
        }
        e += tables.ends[std::size_t(PairIndex(x[o - 1], x[o]))].pageStart;
        e += tables.ends[std::size_t(PairIndex(x[o + P - 1], x[o + P]))].pageEnd;
        e += tables.kinds[std::size_t(KindsClass(distinct.at(o), minority))];
        std::array<int, kBands> bandInk{};
        for (std::size_t band = 0; band < std::size_t(kBands); ++band) {
            const std::size_t i = o + band * B;
            bandInk[band] = work.ink[i + B] - work.ink[i];
        }
        e +=
            tables.spread[std::size_t(SpreadClass(bandInk, work.ink[o + 8] - work.ink[o],
                                                  work.ink[o + P] - work.ink[o + P - 8], pageInk))];
        out[k] = e;
    }
}

}  // namespace

void PageEvidences(const EvidenceTables& tables, std::span<const std::uint8_t> bytes,
                   std::span<std::int32_t> out, EvidenceWorkspace& work, std::int32_t least) {
    const std::int64_t pages = EvidencePages(std::int64_t(bytes.size()));
    constexpr std::int64_t kExtra = kEvidenceBefore + kPageBytes + kEvidenceAfter - 1;
    for (std::int64_t first = 0; first < pages; first += kEvidenceWindowPages) {
        const std::int64_t count = std::min(kEvidenceWindowPages, pages - first);
        WindowEvidences(tables, bytes.subspan(std::size_t(first), std::size_t(count + kExtra)),
                        out.subspan(std::size_t(first), std::size_t(count)), work, least);
    }
}

}  // namespace kestrow
