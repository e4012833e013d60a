// export: the picture alone, in the picture format that the output's extension names.

#include <QString>

#include "atomic_file.h"
#include "cli_failure.h"
#include "commands.h"
#include "errors.h"
#include "page_reading.h"
#include "picture_export.h"
#include "qt_text.h"

namespace kestrow::cli {

int Export(const ExportOptions& options) {
    const QString pictureName = FromPath(options.picture);
    const auto format = PictureFormatOfName(pictureName);
    if (!format) {
        throw CliFailure(kUsage, options.picture, "unknown picture format",
                         "the name must end in .bmp, .pbm, .xbm, .png, .h or .c");
    }
    const ImageFile image = OpenInput(options.page.image);
    CellGrid cells;
    DecodePageBytes(ReadNamedPage(image, options.page.where).bytes, cells);
    const QByteArray content = EncodePicture(cells, *format, pictureName);
    try {
        WriteFileAtomically(options.picture,
                            {reinterpret_cast<const std::uint8_t*>(content.constData()),
                             std::size_t(content.size())});
    } catch (const FileError& e) {
        throw CliFailure(kBadOutput, options.picture, "cannot " + e.action(), e.reason());
    }
    return 0;
}

}  // namespace kestrow::cli
