#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "image_file.h"

namespace kestrow::cli {

// Which page of an image a command works on, as the window would show it: the page that the
// automatic search shows, the one that the press-th alternate search after it shows, or the
// page at a given address.
struct Where {
    enum class Kind { Automatic, Alternate, At };
    Kind kind = Kind::Automatic;
    std::int64_t press = 0;    // Alternate: 1 or more
    std::int64_t address = 0;  // At

    // From the three options, of which at most one may be given; none when none is.
    // at is decimal or 0x hexadecimal, whole numbers only. Throws CliFailure (usage).
    static std::optional<Where> FromOptions(bool automatic, std::optional<std::int64_t> press,
                                            const std::optional<std::string>& at);
};

// The options by which a command names its page: --auto, --alternate K or --at OFFSET.
struct WhereOptions {
    bool automatic = false;
    std::optional<std::int64_t> press;
    std::optional<std::string> at;

    void addTo(CLI::App& command);
    // The page that they name; none when none is given. Throws CliFailure (usage).
    std::optional<Where> optional() const;
    // The same for a command that needs a page. Throws CliFailure (usage).
    Where required() const;
};

// The page address that where names in the image. Throws CliFailure: nothing found for an
// image without the signature, a bad input when the flash address would lie outside it or an
// alternate press would read before the image's start.
std::int64_t PageAddressIn(const ImageFile& image, const Where& where);

// Checks that the whole page at address lies inside the image. Throws CliFailure (bad input).
void RequirePageInside(const ImageFile& image, std::int64_t address);

}  // namespace kestrow::cli
