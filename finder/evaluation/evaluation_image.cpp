/*
 * Overwrites part of a family's background bytes with the frames of one picture, laid page after
 * page, and records the offset of each page planted; one overload draws the picture and hands it
 * to the other.
 */
#include "evaluation_image.h"

#include <algorithm>

#include "background_sources.h"
#include "source_seeds.h"

namespace kestrow::sources {

EvaluationImage MakeEvaluationImage(const SourceFamily& background, const SourceFamily& picture,
                                    std::uint64_t seed, std::size_t size) {
    return MakeEvaluationImage(background, picture, DrawSourcePicture(picture, seed), seed, size);
}

EvaluationImage MakeEvaluationImage(const SourceFamily& background, const SourceFamily& picture,
                                    const SourcePicture& drawn, std::uint64_t seed,
                                    std::size_t size) {
    EvaluationImage image;
    image.background = &background;
    image.picture = &picture;
    image.bytes = BackgroundBytes(background, seed, size);
    const std::size_t length = drawn.frames.size() * std::size_t(kPageBytes);
    Seeded random(SeedFor("planting", seed));
    // A page's room on each side, so that every offset near the picture can be scored.
    const std::size_t low = kPageBytes;
    // The sizes are unsigned, so a small size is tested for first: the subtraction would wrap. In
    // that case high equals low and the draw has a single outcome.
    const std::size_t high = size > length + 2 * low ? size - length - low : low;
    std::size_t offset = std::uniform_int_distribution<std::size_t>(low, high)(random);
    // For example 4096 becomes 4098, as 4096 / 4 % 3 is 1.
    if (offset % 4 == 0) {
        offset += 1 + offset / 4 % 3;  // aligned to no word, as no picture need be
    }
    for (std::size_t f = 0; f < drawn.frames.size(); ++f) {
        const std::size_t at = offset + f * std::size_t(kPageBytes);
        // Frames that would run past the end are missing from truth too, so no scan is judged by
        // them.
        if (at + kPageBytes > image.bytes.size()) {
            break;
        }
        std::copy(drawn.frames[f].begin(), drawn.frames[f].end(), image.bytes.begin() + long(at));
        image.truth.push_back(std::int64_t(at));
    }
    image.description = std::string(picture.name) + " in " + std::string(background.name) + " at " +
                        std::to_string(offset) + ": " + drawn.description;
    return image;
}

}  // namespace kestrow::sources
