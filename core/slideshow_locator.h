#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "flash_image.h"

// The rules by which the slideshow picture is found in a patched firmware image.
namespace kestrow {

// The eight bytes that the firmware patch puts after the slideshow's flash address. The byte
// F0 also matches D0, its other-case form in the Western European character set, because the
// firmware tools compare the signature as text without regard to case.
inline constexpr std::uint8_t kSignature[] = {0x00, 0x00, 0xB5, 0xF0, 0x1C, 0x05, 0x1C, 0x0E};

// The flash address stands 46 to 43 bytes before the signature.
inline constexpr int kAddressBeforeSignature = 46;

// The step of the alternate search, back from the signature.
inline constexpr int kAlternateStep = 116;

// The 0-based offset of the lowest match of the signature, or none.
std::optional<std::int64_t> FindSignature(std::span<const std::uint8_t> bytes);

// The lowest match at offset from or later; the search of a stream goes on from one match to
// the next with it.
std::optional<std::int64_t> FindSignatureFrom(std::span<const std::uint8_t> bytes,
                                              std::size_t from);

// Where the automatic search reads the flash address, for a signature at offset signature.
constexpr std::int64_t AutomaticAddressOffset(std::int64_t signature) {
    return signature - kAddressBeforeSignature;
}

// Where the press-th alternate search after that automatic search reads it (press >= 1): each
// press steps the anchor, the signature's 1-based position, back by 116, and reads the four
// bytes after the anchor's.
constexpr std::int64_t AlternateAddressOffset(std::int64_t signature, std::int64_t press) {
    return signature + 1 - kAlternateStep * press + 1;
}

// The last press of the alternate search whose address offset still lies inside the image, for
// a signature at offset signature: each press reads further back, and a press beyond this one
// would read before the image's first byte.
constexpr std::int64_t LastAlternatePress(std::int64_t signature) {
    return (signature + 2) / kAlternateStep;
}

// Four bytes in file order as eight upper-case hexadecimal digits.
std::string AddressText(std::span<const std::uint8_t, 4> bytes);

// The four bytes at offset .. offset + 3 as eight upper-case hexadecimal digits, in file
// order. Throws BoundsError when any of them lies outside the image.
std::string AddressTextAt(const FlashImage& image, std::int64_t offset);

// The page offset that an address text names: the big-endian flash address less 0x200000,
// where the firmware maps the start of the image. Kept in 64 bits, so a flash address below
// 0x200000 gives a negative page address and one of 0x80200000 or more a page address beyond
// the signed 32-bit offsets; both are outside every image. text has eight hexadecimal digits.
std::int64_t PageAddressOf(std::string_view addressText);

}  // namespace kestrow
