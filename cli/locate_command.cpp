// locate: for each image, where the signature is and what the searches would show.

#include <array>
#include <iostream>
#include <optional>

#include "cell_grid.h"
#include "cli_failure.h"
#include "command.h"
#include "each_image.h"
#include "errors.h"
#include "failure_report.h"
#include "image_file.h"
#include "json_text.h"
#include "name_text.h"
#include "slideshow_locator.h"

namespace kestrow::cli {

namespace {

struct LocateOptions {
    std::vector<std::string> images;
    bool json = false;
    std::int64_t alternates = 0;
};

// The flash address read at one offset and the page that it names.
struct Reading {
    std::int64_t offset;
    std::optional<std::string> address;  // none where the four bytes leave the image
    std::optional<std::int64_t> page;
    bool inside = false;
};

Reading readAt(const ImageFile& image, std::int64_t offset) {
    Reading reading{offset, std::nullopt, std::nullopt, false};
    if (image.holds(offset, 4)) {
        std::array<std::uint8_t, 4> bytes{};
        image.readAt(offset, bytes);
        reading.address = AddressText(bytes);
        reading.page = PageAddressOf(*reading.address);
        reading.inside = image.holds(*reading.page, kPageBytes);
    }
    return reading;
}

std::string orNull(const std::optional<std::string>& text) {
    return text ? JsonString(*text) : "null";
}

std::string orNull(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : "null";
}

std::string orDash(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

std::string orDash(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : "-";
}

void printJson(std::ostream& out, const ImageFile& image,
               const std::vector<std::int64_t>& signatures, const std::optional<Reading>& first,
               const std::vector<Reading>& alternates) {
    out << "{" << JsonFileMembers("file", image.path()) << ",\"size\":" << image.size()
        << ",\"signatures\":[";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        out << (i ? "," : "") << signatures[i];
    }
    out << "],\"flash_address\":" << (first ? orNull(first->address) : "null")
        << ",\"page_address\":" << (first ? orNull(first->page) : "null")
        << ",\"page_inside\":" << (first && first->inside ? "true" : "false")
        << ",\"alternates\":[";
    for (std::size_t i = 0; i < alternates.size(); ++i) {
        const Reading& a = alternates[i];
        out << (i ? "," : "") << "{\"press\":" << i + 1 << ",\"offset\":" << a.offset
            << ",\"flash_address\":" << orNull(a.address) << ",\"page_address\":" << orNull(a.page)
            << ",\"page_inside\":" << (a.inside ? "true" : "false") << "}";
    }
    out << "]}\n";
}

// Tab-separated fields, so that file names with blanks stay one field; a name that holds a
// tab or a newline is quoted, so that it cannot split the record.
void printText(std::ostream& out, const ImageFile& image,
               const std::vector<std::int64_t>& signatures, const std::optional<Reading>& first,
               const std::vector<Reading>& alternates) {
    out << QuotedName(image.path()) << "\tsignatures=";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        out << (i ? "," : "") << signatures[i];
    }
    if (signatures.empty()) {
        out << "-";
    }
    out << "\tflash=" << (first ? orDash(first->address) : "-")
        << "\tpage=" << (first ? orDash(first->page) : "-")
        << "\tinside=" << (first && first->inside ? "yes" : "no");
    for (std::size_t i = 0; i < alternates.size(); ++i) {
        const Reading& a = alternates[i];
        out << "\talternate" << i + 1 << "=" << a.offset << ":" << orDash(a.address) << ":"
            << orDash(a.page) << ":" << (a.inside ? "yes" : "no");
    }
    out << "\n";
}

// Reports on every image even when some cannot be read: those are told on standard error,
// in turn with the others, and the worst exit code is the command's.
int locate(const LocateOptions& options, std::ostream& out) {
    return ReportOnEachImage(options.images, out, [&](const ImageFile& image) {
        const auto signatures = image.findSignatures();
        std::optional<Reading> first;
        std::vector<Reading> alternates;
        if (!signatures.empty()) {
            first = readAt(image, AutomaticAddressOffset(signatures.front()));
            // Only the presses that still read inside the image: the list is bounded by the
            // image, however many are asked for.
            const std::int64_t last =
                std::min(options.alternates, LastAlternatePress(signatures.front()));
            for (std::int64_t press = 1; press <= last; ++press) {
                alternates.push_back(
                    readAt(image, AlternateAddressOffset(signatures.front(), press)));
            }
        }
        (options.json ? printJson : printText)(out, image, signatures, first, alternates);
        return signatures.empty() ? kNothingFound : kSuccess;
    });
}

CommandRun defineLocate(CLI::App& command) {
    auto options = std::make_shared<LocateOptions>();
    command.add_flag("--json", options->json, "one JSON object a line");
    command
        .add_option("--alternates", options->alternates,
                    "also the presses of \"alternate search\", the first K of those that read "
                    "inside the image")
        ->type_name("K")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.starts_with('-') ? std::string("counts presses, 0 or more")
                                             : std::string();
            },
            ""));
    command.add_option("IMAGE", options->images, "firmware images")->required();
    command.footer(
        "Each image is one line: its name, then tab-separated fields signatures=, flash=, "
        "page=, inside= and alternateN=OFFSET:FLASH:PAGE:INSIDE; '-' stands for a missing "
        "value, and a name that holds a tab, a newline, a quote or a backslash is written in "
        "double quotes with C escapes.\n"
        "Example: kestrow-cli locate --alternates 2 *.fls");
    return [=](std::ostream& out) { return locate(*options, out); };
}

}  // namespace

extern const Command kLocateCommand{
    "locate", "where the signature is, and the flash and page addresses it leads to", QtNever,
    defineLocate};

}  // namespace kestrow::cli
