/*
 * Turns a cell grid into the bytes of a picture file, in a format found by the file name's suffix.
 * One table, kFormats, drives the lookup, the texts that list the formats and the encoding, which
 * calls the chosen entry's function. BMP, PBM and PNG go through a 1-bit QImage and Qt's writers,
 * XBM and C source through text generators that also take an identifier made from the file name.
 * The path serves for its name alone: no file is opened here.
 */
#include "picture_export.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

#include "errors.h"
#include "page_codec.h"
#include "picture_text.h"
#include "qt_text.h"

namespace kestrow {

namespace {

// BMP, PBM (binary P4) and PNG are written by Qt's writers as 1-bit pictures.
QByteArray byQt(const CellGrid& cells, const char* qtFormat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    // A failed write ends in an exception with Qt's reason, so no partial bytes are returned.
    if (!writer.write(MonoImageOf(cells))) {
        throw Error("the " + std::string(qtFormat) +
                    " writer failed: " + writer.errorString().toStdString());
    }
    return bytes;
}

// Static storage keeps the pointers and the span handed out below valid after the calls return.
// Each entry needs at least one suffix, in lower case because the lookup lowers the file's suffix
// before comparing; the first is the one the export filter offers.
const PictureFormat kFormats[] = {
    {"1-bit BMP",
     {"bmp"},
     [](const CellGrid& cells, const std::string&) { return byQt(cells, "bmp"); }},
    {"PBM", {"pbm"}, [](const CellGrid& cells, const std::string&) { return byQt(cells, "pbm"); }},
    {"XBM",
     {"xbm"},
     [](const CellGrid& cells, const std::string& identifier) {
         return QByteArray::fromStdString(XbmText(cells, identifier));
     }},
    {"1-bit PNG",
     {"png"},
     [](const CellGrid& cells, const std::string&) { return byQt(cells, "png"); }},
    {"C source",
     {"h", "c"},
     [](const CellGrid& cells, const std::string& identifier) {
         return QByteArray::fromStdString(CSourceText(EncodePageBytes(cells), identifier));
     }},
};

// The result is a view into path and must not outlive the text behind it.
std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lowerSuffixOf(std::string_view path) {
    // Directories go first, so that their dots do not count: "v1.2/cat" has no suffix, while
    // "v1.2/cat.PNG" gives "png".
    const std::string_view name = fileNameOf(path);
    const auto dot = name.rfind('.');
    std::string suffix(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    // Lowers A to Z alone, whatever the locale; other bytes pass unchanged.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return suffix;
}

// The name without its last extension, as C text names the picture.
std::string_view baseNameOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    // Without a dot, rfind gives npos and substr keeps the whole name; "out/cat.v2.png" gives
    // "cat.v2".
    return name.substr(0, name.rfind('.'));
}

}  // namespace

QImage MonoImageOf(const CellGrid& cells) {
    QImage image(kColumns, kRows, QImage::Format_Mono);
    // In Format_Mono, setPixel takes an index into this table: 0 for white, 1 for black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        image.setPixel(p.x, p.y, cells.color(cell) == CellColor::Black ? 1 : 0);
    }
    return image;
}

std::span<const PictureFormat> PictureFormats() {
    return kFormats;
}

const PictureFormat* PictureFormatOfName(std::string_view path) {
    const std::string suffix = lowerSuffixOf(path);
    for (const PictureFormat& format : kFormats) {
        for (const char* known : format.suffixes) {
            if (suffix == known) {
                return &format;
            }
        }
    }
    // Also the answer for a name without a suffix, since the empty string equals no entry.
    return nullptr;
}

const PictureFormat* PictureFormatOfName(const QString& fileName) {
    return PictureFormatOfName(ToPath(fileName));
}

std::string PictureSuffixList() {
    std::vector<std::string> all;
    for (const PictureFormat& format : kFormats) {
        for (const char* suffix : format.suffixes) {
            all.push_back(std::string(".") + suffix);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The list is flattened first so that the last suffix is known here: ".bmp, .pbm, .xbm,
        // .png, .h or .c".
        list += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
    }
    return list;
}

std::string PictureFormatHelp() {
    std::string help;
    for (const PictureFormat& format : kFormats) {
        help += help.empty() ? "" : ", ";
        help += format.description;
        for (std::size_t i = 0; i < format.suffixes.size(); ++i) {
            help += std::string(i == 0 ? " (" : ", ") + "." + format.suffixes[i];
        }
        // The matching bracket comes with the first suffix, as in "C source (.h, .c)".
        help += ")";
    }
    return help;
}

QString PictureExportFilter() {
    QStringList parts;
    for (const PictureFormat& format : kFormats) {
        // Each format adds a label and its pattern, joined as "1-bit BMP (*.bmp)|*.bmp|PBM
        // (*.pbm)|*.pbm" and so on.
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format.suffixes[0]);
        parts << QString::fromLatin1(format.description) + QStringLiteral(" (") + pattern + u')'
              << pattern;
    }
    return parts.join(u'|');
}

QByteArray EncodePicture(const CellGrid& cells, const PictureFormat& format,
                         std::string_view path) {
    // The identifier is made for every format, though the entries that use Qt's writers ignore it.
    return format.encode(cells, CIdentifier(baseNameOf(path)));
}

QByteArray EncodePicture(const CellGrid& cells, const PictureFormat& format,
                         const QString& fileName) {
    return EncodePicture(cells, format, ToPath(fileName));
}

}  // namespace kestrow
