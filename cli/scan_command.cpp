// scan: for each image, the places where the bytes look most like a picture, best first.

#include <QBuffer>

#include <cstdio>

#include "atomic_file.h"
#include "cli_failure.h"
#include "commands.h"
#include "contact_sheet.h"
#include "errors.h"
#include "image_file.h"
#include "json_text.h"
#include "page_codec.h"
#include "page_scanner.h"

namespace kestrow::cli {

namespace {

std::string ScoreText(double score) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", score);
    return text;
}

void PrintJson(std::ostream& out, const ImageFile& image,
               const std::vector<ScanCandidate>& candidates) {
    out << "{\"file\":" << JsonString(image.path()) << ",\"size\":" << image.size()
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
        out << image.path() << "\t" << i + 1 << "\t" << candidates[i].offset << "\t"
            << ScoreText(candidates[i].score) << "\n";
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
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!ContactSheet(pages).save(&buffer, "PNG")) {
        throw CliFailure(kBadOutput, path, "cannot write", "the PNG writer failed");
    }
    try {
        WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(png.constData()),
                                   std::size_t(png.size())});
    } catch (const FileError& e) {
        throw CliFailure(kBadOutput, path, "cannot " + e.action(), e.reason());
    }
}

}  // namespace

int Scan(const ScanOptions& options, std::ostream& out, std::ostream& err) {
    if (!options.sheet.empty() && options.images.size() != 1) {
        throw CliFailure(kUsage, "", "usage", "--sheet draws the candidates of one IMAGE");
    }
    int result = kSuccess;
    for (const std::string& path : options.images) {
        try {
            const ImageFile image(path);
            const auto candidates = ScanImageFile(image, std::size_t(options.top));
            if (candidates.empty()) {
                result = std::max(result, int(kNothingFound));
            }
            // The sheet first: when it cannot be written, the command has failed, and says
            // only that.
            if (!options.sheet.empty()) {
                WriteSheet(options.sheet, image, candidates);
            }
            (options.json ? PrintJson : PrintText)(out, image, candidates);
        } catch (const FileError& e) {
            err << "kestrow-cli: " << path << ": cannot " << e.action() << ": " << e.reason()
                << "\n";
            result = kBadInput;
        }
    }
    return result;
}

}  // namespace kestrow::cli
