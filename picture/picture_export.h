#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cell_grid.h"

namespace kestrow {

// The picture as a 1-bit image, 84 x 48: index 0 white, index 1 black; Blank cells are white.
QImage MonoImageOf(const CellGrid& cells);

// A picture format that the export writes: a row of the one table of formats, from which the
// export dialog's filter, the command line's help, the error texts and the suffix rule are all
// made, so that a format added there is offered everywhere.
struct PictureFormat {
    const char* description;  // as the export dialog lists it
    // The extensions that name it, lower case, without the dot; the first is the one offered.
    std::vector<const char*> suffixes;
    // The file's content; identifier names the picture inside formats that are C text.
    // Throws Error when a writer fails.
    QByteArray (*encode)(const CellGrid& cells, const std::string& identifier);
};

// Every format, in the order in which the export dialog and the help list them.
std::span<const PictureFormat> PictureFormats();

// The format that a file name's extension names, in either case; none for another.
const PictureFormat* PictureFormatOfName(std::string_view path);
const PictureFormat* PictureFormatOfName(const QString& fileName);

// Every extension, for a message: ".bmp, .pbm, .xbm, .png, .h or .c".
std::string PictureSuffixList();
// Every format with its extensions, for the command line's help.
std::string PictureFormatHelp();
// The export dialog's filter: "1-bit BMP (*.bmp)|*.bmp|...", each format by its first
// extension.
QString PictureExportFilter();

// The content of a picture file of that format, for a file named path (in the file system's
// own bytes): C text names the picture after the base name of the file. Throws Error when a
// writer fails.
QByteArray EncodePicture(const CellGrid& cells, const PictureFormat& format, std::string_view path);
QByteArray EncodePicture(const CellGrid& cells, const PictureFormat& format,
                         const QString& fileName);

}  // namespace kestrow
