#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_codec.h"
#include "source_families.h"

// Pictures of the kinds that phones show, made from what a Debian machine installs: text in
// its fonts, its icons, X bitmaps and photographs. Drawing needs a QGuiApplication (the
// offscreen platform does), for the fonts.
namespace kestrow::sources {

struct SourcePicture {
    // One page, or the frames of an animation, which lie one page after another.
    std::vector<PageBytes> frames;
    std::string description;  // what was drawn, for a reader of the evaluation's failures
};

// A picture of a picture family, chosen by seed; the same family and seed give the same
// picture wherever the same packages are installed. Throws SourcesMissingError when the
// family's files are not installed.
SourcePicture DrawSourcePicture(const SourceFamily& family, std::uint64_t seed);

}  // namespace kestrow::sources
