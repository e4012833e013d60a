/*
 * Turns the page options into an address in an image. The parser fills the fields that addTo
 * binds, and only then can optional or required pass them to FromOptions, which allows one choice
 * at most. PageAddressIn takes an --at address as it stands; for the other two kinds it goes from
 * the first signature to an offset, and from the four bytes there to the page. The result may
 * still lie outside the image, which RequirePageInside checks.
 */
#include "where.h"

#include <array>
#include <charconv>

#include "cell_grid.h"
#include "cli_failure.h"
#include "slideshow_locator.h"

namespace kestrow::cli {

namespace {

// Whole numbers only: a fraction, an exponent or a word in an address is a mistake in the
// command, not something to read leniently as the window's field does.
std::optional<std::int64_t> parseAddress(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    int base = 10;
    if (digits.starts_with('-')) {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars accepts a minus of its own, so without this "--5" would read as 5 and "0x-10" as
    // -16. A lone "-" or "0x" has no digits left and is refused too.
    if (digits.empty() || digits.starts_with('+') || digits.starts_with('-')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops at the first character that it cannot use, so "12.5" would read as 12 if
    // the end were not compared. A value too large for 64 bits sets error.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // The digits were read without their sign, so value is 0 or more and negating it cannot
    // overflow; "-0x10" gives -16.
    return negative ? -value : value;
}

}  // namespace

std::optional<Where> Where::FromOptions(bool automatic, std::optional<std::int64_t> press,
                                        const std::optional<std::string>& at) {
    // An option counts as given by its presence, not its value, so --alternate 0 together with
    // --auto is refused here as two choices.
    const int given = int(automatic) + int(press.has_value()) + int(at.has_value());
    if (given > 1) {
        throw CliFailure(kUsage, "", "usage", "give only one of --auto, --alternate and --at");
    }
    if (automatic) {
        return Where{Kind::Automatic, 0, 0};
    }
    if (press) {
        if (*press < 1) {
            throw CliFailure(kUsage, "", "usage", "--alternate counts presses from 1");
        }
        return Where{Kind::Alternate, *press, 0};
    }
    if (at) {
        const auto address = parseAddress(*at);
        if (!address) {
            throw CliFailure(
                kUsage, "", "usage",
                "--at takes a whole number, decimal or 0x hexadecimal, not '" + *at + "'");
        }
        return Where{Kind::At, 0, *address};
    }
    // No choice is not an error at this point: optional passes it on, and required turns it into a
    // usage failure.
    return std::nullopt;
}

// The parser keeps references to these fields, so this object must stay alive and in place until
// parsing is done.
void WhereOptions::addTo(CLI::App& command) {
    command.add_flag("--auto", automatic,
                     "the page that the automatic search shows (the lowest signature)");
    command
        .add_option("--alternate", press,
                    "the page that the K-th press of \"alternate search\" shows")
        ->type_name("K");
    command.add_option("--at", at, "the page at this address (decimal or 0x hexadecimal)")
        ->type_name("OFFSET");
}

std::optional<Where> WhereOptions::optional() const {
    return Where::FromOptions(automatic, press, at);
}

Where WhereOptions::required() const {
    const auto where = optional();
    if (!where) {
        throw CliFailure(kUsage, "", "usage",
                         "say which page: --auto, --alternate K or --at OFFSET");
    }
    return *where;
}

std::int64_t PageAddressIn(const ImageFile& image, const Where& where) {
    if (where.kind == Where::Kind::At) {
        return where.address;
    }
    const auto signatures = image.findSignatures(true);
    if (signatures.empty()) {
        throw CliFailure(kNothingFound, image.path(), "no slideshow",
                         "the image holds no slideshow signature");
    }
    // Checked before the offset is computed, which for a press of billions would wrap round.
    if (where.kind == Where::Kind::Alternate &&
        where.press > LastAlternatePress(signatures.front())) {
        throw CliFailure(kBadInput, image.path(), "no flash address",
                         "the alternate search has passed the start of the image");
    }
    const std::int64_t offset = where.kind == Where::Kind::Automatic
                                    ? AutomaticAddressOffset(signatures.front())
                                    : AlternateAddressOffset(signatures.front(), where.press);
    // All four bytes of the flash address have to fit: in an image of 100 bytes, offset 96 is the
    // last that does.
    if (!image.holds(offset, 4)) {
        throw CliFailure(kBadInput, image.path(), "no flash address",
                         "offset " + std::to_string(offset) + " lies outside the image of " +
                             std::to_string(image.size()) + " bytes");
    }
    std::array<std::uint8_t, 4> bytes{};
    image.readAt(offset, bytes);
    return PageAddressOf(AddressText(bytes));
}

void RequirePageInside(const ImageFile& image, std::int64_t address) {
    // The whole page has to fit, not just its first byte: in an image of 1000 bytes, 496 is the
    // last address accepted.
    if (!image.holds(address, kPageBytes)) {
        throw CliFailure(kBadInput, image.path(), "page outside the image",
                         "the 504 bytes at " + std::to_string(address) +
                             " do not lie inside the image of " + std::to_string(image.size()) +
                             " bytes");
    }
}

}  // namespace kestrow::cli
