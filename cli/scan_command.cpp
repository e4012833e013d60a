// scan: for each image, the places where the bytes look most like a picture, best first.

#include <sys/stat.h>

#include <QBuffer>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "atomic_file.h"
#include "cli_failure.h"
#include "command.h"
#include "contact_sheet.h"
#include "each_image.h"
#include "errors.h"
#include "image_file.h"
#include "json_text.h"
#include "name_text.h"
#include "page_codec.h"
#include "page_reading.h"
#include "page_scanner.h"

namespace kestrow::cli {

namespace {

// With a point whatever the locale: Qt's application object, which the sheet needs, gives the
// C library the user's locale, in which printf may write "0,993" and break the JSON.
std::string ScoreText(double score) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, score, std::chars_format::fixed, 3);
    return std::string(text, written.ptr);
}

void PrintJson(std::ostream& out, const ImageFile& image,
               const std::vector<ScanCandidate>& candidates) {
    out << "{" << JsonFileMembers("file", image.path()) << ",\"size\":" << image.size()
        << ",\"candidates\":[";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const ScanCandidate& c = candidates[i];
        out << (i ? "," : "") << "{\"offset\":" << c.offset << ",\"score\":" << ScoreText(c.score)
            << ",\"page_inside\":" << (image.holds(c.offset, kPageBytes) ? "true" : "false") << "}";
    }
    out << "]}\n";
}

// Tab-separated fields, so that file names with blanks stay one field.
void PrintText(std::ostream& out, const ImageFile& image,
               const std::vector<ScanCandidate>& candidates) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        out << QuotedName(image.path()) << "\t" << i + 1 << "\t" << candidates[i].offset << "\t"
            << ScoreText(candidates[i].score) << "\n";
    }
}

// Whether name ends in ".png", in either case.
bool namesPng(const std::string& name) {
    static constexpr std::string_view kSuffix = ".png";
    if (name.size() < kSuffix.size()) {
        return false;
    }
    const std::string_view tail = std::string_view(name).substr(name.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Refuses a sheet that could not be written, or whose writing would replace something that
// it must not, before the scan begins and before anything is written: a shell's *.fls after
// a forgotten name makes the first image the sheet. Throws CliFailure (usage) or FileError.
void checkSheet(const std::string& sheet, const std::string& image, std::int64_t top) {
    if (sheet.empty()) {
        throw CliFailure(kUsage, "", "usage", "--sheet needs the name of the PNG to write");
    }
    if (sheet == "-") {
        throw CliFailure(kUsage, "", "usage",
                         "--sheet writes a PNG file, not standard output ('-')");
    }
    // The image named as the sheet is told as such before anything is asked of the sheet as a
    // file to write: a read-only image would otherwise be refused as write-protected.
    struct stat sheetStat {};
    struct stat imageStat {};
    if (::stat(sheet.c_str(), &sheetStat) == 0 && ::stat(image.c_str(), &imageStat) == 0 &&
        sheetStat.st_dev == imageStat.st_dev && sheetStat.st_ino == imageStat.st_ino) {
        throw CliFailure(kUsage, sheet, "refused", "--sheet names the input image itself");
    }
    // A device or a pipe is told as such, whatever its name.
    CheckSaveTarget(sheet);
    if (!namesPng(sheet)) {
        throw CliFailure(kUsage, sheet, "not a PNG name",
                         "the sheet is a PNG, so its name must end in .png");
    }
    if (top > SheetPageLimit()) {
        throw CliFailure(kUsage, "", "usage",
                         "a sheet holds at most " + std::to_string(SheetPageLimit()) +
                             " candidates: give --top " + std::to_string(SheetPageLimit()) +
                             " or fewer with --sheet");
    }
}

void WriteSheet(const std::string& path, const ImageFile& image,
                const std::vector<ScanCandidate>& candidates) {
    std::vector<SheetPage> pages;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        PageBytes bytes;
        image.readAt(candidates[i].offset, bytes);
        SheetPage page{int(i + 1), candidates[i].offset, candidates[i].score, {}};
        DecodePageBytes(bytes, page.cells);
        pages.push_back(page);
    }
    const QImage sheet = ContactSheet(pages);
    if (sheet.isNull()) {
        throw CliFailure(kBadOutput, path, "cannot write", "not enough memory for the sheet");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!sheet.save(&buffer, "PNG")) {
        throw CliFailure(kBadOutput, path, "cannot write", "the PNG writer failed");
    }
    try {
        WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(png.constData()),
                                   std::size_t(png.size())});
    } catch (const FileError& e) {
        throw CliFailure(kBadOutput, path, "cannot " + e.action(), e.reason());
    }
}

struct ScanOptions {
    std::vector<std::string> images;
    bool json = false;
    std::int64_t top = std::int64_t(kDefaultScanTop);
    std::optional<std::string> sheet;
};

int scan(const ScanOptions& options, std::ostream& out) {
    if (options.sheet) {
        if (options.images.size() != 1) {
            throw CliFailure(kUsage, "", "usage", "--sheet draws the candidates of one IMAGE");
        }
        checkSheet(*options.sheet, options.images.front(), options.top);
    }
    return ReportOnEachImage(options.images, out, [&](const ImageFile& image) {
        if (options.sheet) {
            RefuseInputAsOutput(*options.sheet, image, "--sheet");
        }
        const auto candidates = ScanImageFile(image, std::size_t(options.top));
        // The sheet first: when it cannot be written, the command has failed, and says only
        // that.
        if (options.sheet) {
            WriteSheet(*options.sheet, image, candidates);
        }
        (options.json ? PrintJson : PrintText)(out, image, candidates);
        return candidates.empty() ? kNothingFound : kSuccess;
    });
}

CommandRun defineScan(CLI::App& command) {
    auto options = std::make_shared<ScanOptions>();
    command.add_flag("--json", options->json, "one JSON object a line");
    command.add_option("--top", options->top, "at most K candidates an image (10 unless told)")
        ->type_name("K")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000}));
    command
        .add_option("--sheet", options->sheet,
                    "a contact sheet of the candidates, a PNG (one IMAGE; --top " +
                        std::to_string(SheetPageLimit()) + " at most)")
        ->type_name("PNG");
    command.add_option("IMAGE", options->images, "firmware images")->required();
    command.footer(
        "Each candidate is one line: the image's name, the rank, the offset and the score, "
        "tab-separated.\n"
        "Example: kestrow-cli scan --top 5 --sheet pages.png phone.fls");
    return [=](std::ostream& out) { return scan(*options, out); };
}

// Only the sheet's PNG writer needs Qt's application object.
bool sheetAsked(const CLI::App& parsed) {
    return parsed.count("--sheet") > 0;
}

}  // namespace

extern const Command kScanCommand{
    "scan", "the places where the bytes look most like a picture, best first, with a score",
    sheetAsked, defineScan};

}  // namespace kestrow::cli
