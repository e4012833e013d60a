// locate: for each image, where the signature is and what the searches would show.

#include <array>
#include <optional>

#include "cell_grid.h"
#include "cli_failure.h"
#include "commands.h"
#include "each_image.h"
#include "errors.h"
#include "json_text.h"
#include "slideshow_locator.h"

namespace kestrow::cli {

namespace {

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
    out << "{\"file\":" << JsonString(image.path()) << ",\"size\":" << image.size()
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

// Tab-separated fields, so that file names with blanks stay one field.
void printText(std::ostream& out, const ImageFile& image,
               const std::vector<std::int64_t>& signatures, const std::optional<Reading>& first,
               const std::vector<Reading>& alternates) {
    out << image.path() << "\tsignatures=";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        out << (i ? "," : "") << signatures[i];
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

}  // namespace

int Locate(const LocateOptions& options, std::ostream& out, std::ostream& err) {
    return ReportOnEachImage(options.images, err, [&](const ImageFile& image) {
        const auto signatures = image.findSignatures();
        std::optional<Reading> first;
        std::vector<Reading> alternates;
        if (!signatures.empty()) {
            first = readAt(image, AutomaticAddressOffset(signatures.front()));
            for (std::int64_t press = 1; press <= options.alternates; ++press) {
                alternates.push_back(
                    readAt(image, AlternateAddressOffset(signatures.front(), press)));
            }
        }
        (options.json ? printJson : printText)(out, image, signatures, first, alternates);
        return signatures.empty() ? kNothingFound : kSuccess;
    });
}

}  // namespace kestrow::cli
