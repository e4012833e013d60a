// import: fills the page from a picture by Load BMP's rule and writes the whole image out.

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <cerrno>
#include <cstring>

#include "atomic_file.h"
#include "bitmap_import.h"
#include "cli_failure.h"
#include "commands.h"
#include "errors.h"
#include "file_copy.h"
#include "page_reading.h"
#include "picture_loader.h"
#include "qimage_picture.h"
#include "qt_text.h"

namespace kestrow::cli {

namespace {

// Whether two names are the same file, also through links.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void writeAllAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset,
                const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("write", path, std::strerror(errno));
        }
        done += std::size_t(n);
    }
}

}  // namespace

int Import(const ImportOptions& options) {
    if (!options.inPlace && sameFile(options.output, options.page.image)) {
        throw CliFailure(kUsage, options.output, "refused",
                         "-o names the input image itself; give --in-place to change it");
    }
    const ImageFile image = OpenInput(options.page.image);
    const std::int64_t address = ReadNamedPage(image, options.page.where).address;

    QString error;
    const QImage picture = ReadPicture(FromPath(options.picture), &error);
    if (picture.isNull()) {
        throw CliFailure(kBadInput, options.picture, "cannot load the picture",
                         error.toStdString());
    }
    CellGrid cells;
    ImportBitmap(cells, QImagePicture(picture));
    const PageBytes page = EncodePageBytes(cells);

    const std::string& output = options.inPlace ? options.page.image : options.output;
    try {
        ReplaceFileAtomically(output, [&](int fd) {
            CopyFileContent(image.descriptor(), fd, image.size(), image.path(), output);
            writeAllAt(fd, page, address, output);
        });
    } catch (const FileError& e) {
        const bool input = e.path() == image.path() && e.action() == "read";
        throw CliFailure(input ? kBadInput : kBadOutput, e.path(), "cannot " + e.action(),
                         e.reason());
    }
    return 0;
}

}  // namespace kestrow::cli
