#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kestrow {

// How many leading bytes of a file BmpIsCutShort looks at: the file header and the part of
// the info header that gives the size of the pixel data.
inline constexpr std::size_t kBmpHeaderBytes = 38;

// What a BMP header states of its pixels: where they start, the size in pixels (height made
// positive for a top-down picture), the depth and the compression.
struct BmpLayout {
    std::int64_t pixelsAt = 0;
    std::uint32_t infoBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t compression = 0;
    std::int64_t statedBytes = 0;
};

// The layout of a BMP file that begins with header; none for a file that is no BMP or whose
// header does not tell.
std::optional<BmpLayout> BmpLayoutOf(std::span<const std::uint8_t> header);

// Whether a BMP file of fileSize bytes, beginning with header, holds less pixel data than its
// header promises. A reader fills what it could not read with whatever the memory held, so
// such a file would give a different picture on every load. Uncompressed pixel data is
// measured from the width, height and depth; run-length data by the size that the header
// states. A file that is no BMP, or whose header does not tell, is not judged here.
bool BmpIsCutShort(std::span<const std::uint8_t> header, std::int64_t fileSize);

}  // namespace kestrow
