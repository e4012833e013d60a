#pragma once

#include <cstdint>
#include <span>

namespace kestrow {

// How many leading bytes of a file BmpIsCutShort looks at: the file header and the part of
// the info header that gives the size of the pixel data.
inline constexpr std::size_t kBmpHeaderBytes = 38;

// Whether a BMP file of fileSize bytes, beginning with header, holds less pixel data than its
// header promises. A reader fills what it could not read with whatever the memory held, so
// such a file would give a different picture on every load. Uncompressed pixel data is
// measured from the width, height and depth; run-length data by the size that the header
// states. A file that is no BMP, or whose header does not tell, is not judged here.
bool BmpIsCutShort(std::span<const std::uint8_t> header, std::int64_t fileSize);

}  // namespace kestrow
