/*
 * Turns a page of bytes into the slots of a linear model and sums the weights of those slots into
 * its evidence. One walk over the page, ForEachPageSlot, hands each slot to a callback: PageSlots
 * collects them in a list, PageEvidence adds up their weights, so the two agree on what a page
 * holds. The rest converts the detector and placer models to and from a flat byte layout, and
 * decodes the compiled-in copy once for the whole program.
 */
#include "page_model.h"

#include <bit>

#include "errors.h"

namespace kestrow {

namespace {

// page_model.bin as the build compiles it in.
constexpr unsigned char kModelFile[] = {
#include "page_model_data.inc"
};

// A page at the edge of the image has neighbours outside it, at negative offsets or past the end;
// they read as 0, so callers need no bounds checks.
unsigned ByteAt(std::span<const std::uint8_t> image, std::int64_t at) {
    return at >= 0 && at < std::int64_t(image.size()) ? image[std::size_t(at)] : 0u;
}

}  // namespace

// Packs four facts into one number: the bands with ink times 64, then 32 and 16 for ink in the
// first and last 8 bytes, then an amount from 0 to 15. With 5 inked bands, ink only at the start
// and a minority ink of 100, that is 320 + 32 + 0 + 6 = 358.
int SpreadClass(const std::array<int, kBands>& bandInk, int firstInk, int lastInk, int ink) {
    // In a negative picture the light pixels are the ink.
    const bool negative = ink > kPageBytes * 4;
    constexpr int kBandPixels = kBytesPerBand * 8;
    constexpr int kEndPixels = 8 * 8;
    int bands = 0;
    for (const int b : bandInk) {
        // A band counts from 4 pixels of ink, whereas a single pixel is enough for the two ends
        // below.
        bands += (negative ? kBandPixels - b : b) >= 4;
    }
    const bool first = (negative ? kEndPixels - firstInk : firstInk) > 0;
    const bool last = (negative ? kEndPixels - lastInk : lastInk) > 0;
    // The cap at 15 keeps the amount out of the bit worth 16 that last uses.
    const int amount = MinorityInk(ink) / 16;
    return bands * 64 + int(first) * 32 + int(last) * 16 + (amount < 15 ? amount : 15);
}

namespace {

// Calls add(slot) for every slot that the page at offset of image adds, as PageSlots lists them;
// false, with no call, for a page with less than kLeastInk.
template <typename Add>
bool ForEachPageSlot(std::span<const std::uint8_t> image, std::int64_t offset, Add&& add) {
    const auto at = [&](std::int64_t i) { return ByteAt(image, i); };
    std::array<bool, 256> seen{};
    int distinct = 0;
    int ink = 0;
    std::array<int, kBands> bandInk{};
    int firstInk = 0;
    int lastInk = 0;
    for (int r = 0; r < kPageBytes; ++r) {
        const unsigned b = at(offset + r);
        distinct += !seen[b];
        seen[b] = true;
        const int dark = std::popcount(b);
        ink += dark;
        bandInk[std::size_t(r / kBytesPerBand)] += dark;
        firstInk += r < 8 ? dark : 0;
        lastInk += r >= kPageBytes - 8 ? dark : 0;
    }
    // The ink is known only after the whole page is read, so the slots wait for a second loop;
    // that is how a blank page makes no call at all.
    if (MinorityInk(ink) < kLeastInk) {
        return false;
    }
    const auto pair = [&](PairKind kind, unsigned first, unsigned second) {
        add(PairSlot(kind, first, second));
    };
    for (int r = 0; r < kPageBytes; ++r) {
        const std::int64_t i = offset + r;
        const unsigned b = at(i);
        if (r >= 1) {
            pair(PairKind::Beside, at(i - 1), b);
        }
        // Comes on top of the Beside pair of the same two bytes. The page's first byte is left
        // out, as PageStart covers it.
        if (r > 0 && r % kBytesPerBand == 0) {
            pair(PairKind::BandStart, at(i - 1), b);
        }
        // In the first band the byte above lies before the page, so it counts under a kind of its
        // own.
        pair(r >= kBytesPerBand ? PairKind::Above : PairKind::AboveOutside, at(i - kBytesPerBand),
             b);
        if (r >= kPageBytes - kBytesPerBand) {
            pair(PairKind::BelowOutside, b, at(i + kBytesPerBand));
        }
        if (r >= 2) {
            pair(PairKind::TwoBefore, at(i - 2), b);
        }
        if (r >= 4) {
            pair(PairKind::FourBefore, at(i - 4), b);
        }
    }
    // These two pairs straddle the page's borders, each joining a byte inside to its neighbour
    // outside.
    pair(PairKind::PageStart, at(offset - 1), at(offset));
    pair(PairKind::PageEnd, at(offset + kPageBytes - 1), at(offset + kPageBytes));
    add(kKindsSlot + KindsClass(distinct, MinorityInk(ink)));
    add(kSpreadSlot + SpreadClass(bandInk, firstInk, lastInk, ink));
    return true;
}

}  // namespace

bool PageSlots(std::span<const std::uint8_t> image, std::int64_t offset, std::vector<int>& slots) {
    slots.clear();
    return ForEachPageSlot(image, offset, [&](int slot) { slots.push_back(slot); });
}

// The same sum as over PageSlots, in the same whole numbers, without the list: the verifier
// and the placer of a few offers ask for it page by page.
std::int64_t PageEvidence(const PageModel& model, std::span<const std::uint8_t> image,
                          std::int64_t offset, bool& blank) {
    std::int64_t sum = model.bias;
    const std::int16_t* weights = model.weights.data();
    // For a blank page the callback never runs, so the sum returned is the bias alone and blank
    // tells the caller so.
    blank = !ForEachPageSlot(image, offset, [&](int slot) { sum += weights[slot]; });
    return sum;
}

LearnedModels ReadModels(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kModelBytes = 4 + 2 * std::size_t(kSlots);
    // The reads below index without checks, so this exact size keeps them in bounds.
    if (bytes.size() != 2 * kModelBytes) {
        throw Error("the page model's file holds " + std::to_string(bytes.size()) + " bytes, not " +
                    std::to_string(2 * kModelBytes));
    }
    LearnedModels models;
    std::size_t at = 0;
    for (PageModel* model : {&models.detector, &models.placer}) {
        std::uint32_t bias = 0;
        for (int k = 0; k < 4; ++k) {
            // Low byte first, whatever the machine's own order: 01 02 00 00 gives 1 + 512 = 513.
            bias |= std::uint32_t(bytes[at++]) << (8 * k);
        }
        model->bias = std::int32_t(bias);
        for (std::int16_t& w : model->weights) {
            w = std::int16_t(std::uint16_t(bytes[at] | bytes[at + 1] << 8));
            at += 2;
        }
    }
    return models;
}

// The inverse of ReadModels: the detector before the placer, each as its bias and then its
// weights, low byte first. A change to the layout must be made in both.
std::vector<std::uint8_t> WriteModels(const LearnedModels& models) {
    std::vector<std::uint8_t> bytes;
    for (const PageModel* model : {&models.detector, &models.placer}) {
        const auto bias = std::uint32_t(model->bias);
        for (int k = 0; k < 4; ++k) {
            bytes.push_back(std::uint8_t(bias >> (8 * k)));
        }
        for (const std::int16_t w : model->weights) {
            // Going through unsigned gives the two's complement bytes: -2 is 0xFFFE, written as FE
            // FF.
            bytes.push_back(std::uint8_t(std::uint16_t(w) & 0xFFu));
            bytes.push_back(std::uint8_t(std::uint16_t(w) >> 8));
        }
    }
    return bytes;
}

const LearnedModels& TheLearnedModels() {
    // Decoded on the first call and shared afterwards; the language makes this initialization safe
    // across threads. Should ReadModels throw, the next call tries again.
    static const LearnedModels models =
        ReadModels(std::span(reinterpret_cast<const std::uint8_t*>(kModelFile), sizeof kModelFile));
    return models;
}

}  // namespace kestrow
