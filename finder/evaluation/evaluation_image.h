#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_sources.h"
#include "source_families.h"
#include "source_files.h"

// The images that the finder is measured on: real background bytes of one family with one
// real picture, or one run of frames, planted at an offset aligned to nothing.
namespace kestrow::sources {

inline constexpr std::size_t kEvaluationImageBytes = std::size_t{1} << 20;

struct EvaluationImage {
    Bytes bytes;
    std::vector<std::int64_t> truth;  // the offset of every page of the picture planted
    const SourceFamily* background = nullptr;
    const SourceFamily* picture = nullptr;
    std::string description;
};

// The picture is drawn from picture and seed; its place and the background from seed too.
EvaluationImage MakeEvaluationImage(const SourceFamily& background, const SourceFamily& picture,
                                    std::uint64_t seed, std::size_t size = kEvaluationImageBytes);

// The same with a picture already drawn, for callers that draw on one thread and build the
// images on others (drawing needs Qt's fonts; the backgrounds need nothing).
EvaluationImage MakeEvaluationImage(const SourceFamily& background, const SourceFamily& picture,
                                    const SourcePicture& drawn, std::uint64_t seed,
                                    std::size_t size = kEvaluationImageBytes);

}  // namespace kestrow::sources
