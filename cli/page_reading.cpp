/*
 * Resolves the page options to one page and reads it, and tells by file identity whether an output
 * path leads to the open image.
 */
#include "page_reading.h"

#include <sys/stat.h>

#include "cli_failure.h"

namespace kestrow::cli {

ReadPage ReadNamedPage(const ImageFile& image, const Where& where) {
    const std::int64_t address = PageAddressIn(image, where);
    // PageAddressIn returns an --at address as given, so this is its first check against the
    // image.
    RequirePageInside(image, address);
    ReadPage page{address, {}};
    image.readAt(address, page.bytes);
    return page;
}

void RefuseInputAsOutput(const std::string& output, const ImageFile& input,
                         const std::string& option, const std::string& hint) {
    struct stat out {};
    struct stat in {};
    // Device and inode identify a file whatever path leads to it. An output that does not exist
    // yet fails stat and passes.
    if (::stat(output.c_str(), &out) == 0 && ::fstat(input.descriptor(), &in) == 0 &&
        out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        throw CliFailure(
            kUsage, output, "refused",
            option + " names the input image itself" + (hint.empty() ? "" : "; " + hint));
    }
}

}  // namespace kestrow::cli
