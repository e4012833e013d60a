// The lenient number parse and the number texts: never a crash, and the decimal and the
// hexadecimal texts of a whole number read back to the same number.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = kestrow::ParseNumber(text);

    if (const auto whole = kestrow::NearestWhole(value)) {
        if (kestrow::ParseNumber(kestrow::DecimalText(*whole)) != double(*whole) &&
            std::abs(*whole) < (std::int64_t{1} << 53)) {
            std::abort();
        }
    }
    if (std::isfinite(value) && kestrow::ParseNumber(kestrow::DecimalText(value)) != value) {
        std::abort();
    }
    if (const auto whole = kestrow::WholeNumber(value)) {
        const double hex = kestrow::ParseNumber("&H" + kestrow::HexText(*whole));
        const double expected = *whole < 0 ? double(*whole) + 4294967296.0 : double(*whole);
        if (hex != expected) {
            std::abort();
        }
    }
    return 0;
}
