// import: fills the page from a picture by Load BMP's rule and writes the whole image out.

#include <QImage>

#include "atomic_file.h"
#include "bitmap_import.h"
#include "cli_failure.h"
#include "command.h"
#include "file_copy.h"
#include "file_io.h"
#include "page_reading.h"
#include "picture_loader.h"
#include "qimage_picture.h"

namespace kestrow::cli {

namespace {

struct ImportOptions {
    WhereOptions where;
    std::string image;
    std::string picture;
    std::string output;  // the image itself with --in-place
    bool inPlace = false;
};

int import(const ImportOptions& options) {
    const Where where = options.where.required();
    if (options.inPlace && !options.output.empty()) {
        throw CliFailure(kUsage, "", "usage", "give -o OUT or --in-place, not both");
    }
    if (!options.inPlace && options.output.empty()) {
        throw CliFailure(kUsage, "", "usage",
                         "import writes to -o OUT or, with --in-place, to IMAGE");
    }
    const ImageFile image(options.image);
    if (!options.inPlace) {
        RefuseInputAsOutput(options.output, image, "-o", "give --in-place to change it");
    }
    const std::int64_t address = ReadNamedPage(image, where).address;

    QString error;
    const QImage picture = ReadPicture(options.picture, &error);
    if (picture.isNull()) {
        throw CliFailure(kBadInput, options.picture, "cannot load the picture",
                         error.toStdString());
    }
    CellGrid cells;
    ImportBitmap(cells, QImagePicture(picture));
    const PageBytes page = EncodePageBytes(cells);

    const std::string& output = options.inPlace ? options.image : options.output;
    ReplaceFileAtomically(output, [&](int fd) {
        CopyFileContent(image.descriptor(), fd, image.size(), image.path(), output);
        WriteFully(fd, page, output, address);
    });
    return kSuccess;
}

CommandRun defineImport(CLI::App& command) {
    auto options = std::make_shared<ImportOptions>();
    options->where.addTo(command);
    command.add_option("IMAGE", options->image, "a firmware image")->required();
    command.add_option("PICTURE", options->picture, "the picture to read")->required();
    // The two are checked against each other when the command runs, not by the parser, whose
    // help would then print the rule in the middle of the option's line.
    command.add_option("-o", options->output, "the image to write")->type_name("OUT");
    command.add_flag("--in-place", options->inPlace, "change IMAGE itself (instead of -o)");
    command.footer("Example: kestrow-cli import --auto phone.fls logo.bmp -o patched.fls");
    return [=](std::ostream&) { return import(*options); };
}

}  // namespace

extern const Command kImportCommand{
    "import",
    "fills the page from a picture (its top-left 84 x 48 pixels, exactly black becomes black) "
    "and writes the whole image",
    QtAlways, defineImport};

}  // namespace kestrow::cli
