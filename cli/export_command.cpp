// export: the picture alone, in the picture format that the output's extension names.

#include "atomic_file.h"
#include "cli_failure.h"
#include "command.h"
#include "page_reading.h"
#include "picture_export.h"

namespace kestrow::cli {

namespace {

struct ExportOptions {
    WhereOptions where;
    std::string image;
    std::string picture;
};

int exportPicture(const ExportOptions& options) {
    const Where where = options.where.required();
    // Settled from the name alone, before the image is opened, so an unknown extension ends as a
    // usage error without any reading.
    const PictureFormat* format = PictureFormatOfName(std::string_view(options.picture));
    if (format == nullptr) {
        throw CliFailure(kUsage, options.picture, "unknown picture format",
                         "the name must end in " + PictureSuffixList());
    }
    const ImageFile image(options.image);
    // Comes before anything is written, and needs the image already open to compare the output
    // with it.
    RefuseInputAsOutput(options.picture, image);
    CellGrid cells;
    DecodePageBytes(ReadNamedPage(image, where).bytes, cells);
    // The whole picture is encoded in memory first, so a failure up to here leaves a file already
    // at the output path as it was.
    const QByteArray content = EncodePicture(cells, *format, std::string_view(options.picture));
    // The span only borrows content's bytes, which must therefore outlive this call.
    WriteFileAtomically(
        options.picture,
        {reinterpret_cast<const std::uint8_t*>(content.constData()), std::size_t(content.size())});
    return kSuccess;
}

CommandRun defineExport(CLI::App& command) {
    auto options = std::make_shared<ExportOptions>();
    options->where.addTo(command);
    command.add_option("IMAGE", options->image, "a firmware image")->required();
    command
        .add_option("-o", options->picture,
                    "the picture to write; its extension names the format: " + PictureFormatHelp())
        ->type_name("PICTURE")
        ->required();
    command.footer("Example: kestrow-cli export --at 0x12A8F0 phone.fls -o logo.png");
    // The stream goes unused, since the data goes to the file named by -o.
    return [=](std::ostream&) { return exportPicture(*options); };
}

}  // namespace

// QtAlways doesn't look at the parsed options, so an export to a C array gets the application
// object as well.
extern const Command kExportCommand{"export", "the picture alone, as a picture file or a C array",
                                    QtAlways, defineExport};

}  // namespace kestrow::cli
