/*
 * Converts between text and numbers without consulting the locale. ParseNumber trims the text and
 * picks the hexadecimal or decimal reader; both yield a double and treat unreadable input as the
 * end of the number, not as an error. NearestWhole and WholeNumber narrow such a double to an
 * integer or to nothing, and the remaining functions write values as text.
 */
#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "errors.h"

namespace kestrow {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Only the space character counts as a blank; a leading tab stays and makes the decimal reader
// return 0.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Summing in a double means a long run of digits loses low bits instead of wrapping around. "1Fg"
// gives 1 * 16 + 15 = 31, and no digits give 0.
double parseHex(std::string_view digits) {
    double value = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0) {
            break;
        }
        value = value * 16 + d;
    }
    return value;
}

double parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (isDigit(c)) {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // Catches an empty text, a lone sign and a lone point, so number below has at least one
    // character for front() and back().
    if (!seenDigit) {
        return 0;
    }
    // from_chars is locale-independent: the window's locale may use a decimal comma.
    const std::string_view number = text.substr(0, end);
    std::string normalized;
    if (number.front() == '.') {
        normalized = "0";
    }
    normalized.append(number);
    if (normalized.back() == '.') {
        normalized.pop_back();
    }
    double value = 0;
    const auto result =
        std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::infinity();
    }
    // Adding +0.0 turns a "-0" into plain 0.
    return (negative ? -value : value) + 0.0;
}

}  // namespace

double ParseNumber(std::string_view text) {
    text = trimBlanks(text);
    if (text.substr(0, 2) == "&H") {
        return parseHex(text.substr(2));
    }
    return parseDecimal(text);
}

std::optional<std::int64_t> NearestWhole(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // Floor keeps the fraction in [0, 1) for negatives too: -2.5 gives whole -3 and fraction 0.5,
    // and as -3 is odd it rises to -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) {
        whole += 1;
    }
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Must come before the cast, which is undefined for a double out of range; -2^63 itself still
    // fits.
    if (whole < -kLimit || whole >= kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int32_t> WholeNumber(double value) {
    const auto whole = NearestWhole(value);
    // The limits apply after rounding: 2147483647.4 passes as 2147483647, while 2147483647.5
    // rounds to 2147483648 and gives none.
    if (!whole || *whole < std::numeric_limits<std::int32_t>::min() ||
        *whole > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*whole);
}

std::string DecimalText(std::int64_t value) {
    return std::to_string(value);
}

std::string DecimalText(double value) {
    if (!std::isfinite(value)) {
        throw OutOfRangeError("the number " + std::to_string(value) + " has no decimal text");
    }
    // The largest double written in fixed notation has 309 digits.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value + 0.0,
                                      std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string HexText(std::int32_t value) {
    std::array<char, 8> buffer{};
    // The unsigned cast makes -1 come out as FFFFFFFF, which just fills the buffer; to_chars
    // writes lower-case letters, hence the loop below.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<std::uint32_t>(value), 16);
    std::string text(buffer.data(), result.ptr);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ByteHex(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The high half comes first: 0xA5 gives 'A', then '5'.
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace kestrow
