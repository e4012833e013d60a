#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number forms that the address fields read and write.
namespace kestrow {

// Reads a number the lenient way every address text is read: blanks around it are ignored;
// an optional sign and the longest run of decimal digits with at most one decimal point
// follow; reading stops at the first character that cannot continue the number. A text that
// begins with "&H" is read as the hexadecimal digits after it. A text without a number is 0.
double ParseNumber(std::string_view text);

// The whole number nearest to value, an exact half going to the even neighbour; none for a
// value that is not finite or lies outside the 64-bit range.
std::optional<std::int64_t> NearestWhole(double value);

// NearestWhole, limited to the signed 32-bit range that image offsets live in.
std::optional<std::int32_t> WholeNumber(double value);

// Plain decimal digits with a leading minus for negatives; no blank, no group separators.
std::string DecimalText(std::int64_t value);

// A parsed value written back as decimal digits: whole values as above, fractions with the
// shortest digits that read back to the same number, and never an exponent (which the
// lenient parse would cut off). A value that is not finite has no such text: throws
// OutOfRangeError.
std::string DecimalText(double value);

// Upper-case hexadecimal digits without leading zeros; a negative value is written as the
// eight digits of its 32-bit two's complement.
std::string HexText(std::int32_t value);

// Exactly two upper-case hexadecimal digits.
std::string ByteHex(std::uint8_t value);

}  // namespace kestrow
