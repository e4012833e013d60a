#include "page_reading.h"

#include "cli_failure.h"
#include "errors.h"

namespace kestrow::cli {

ImageFile OpenInput(const std::string& path) {
    try {
        return ImageFile(path);
    } catch (const FileError& e) {
        throw CliFailure(kBadInput, path, "cannot " + e.action(), e.reason());
    }
}

ReadPage ReadNamedPage(const ImageFile& image, const Where& where) {
    try {
        const std::int64_t address = PageAddressIn(image, where);
        RequirePageInside(image, address);
        ReadPage page{address, {}};
        image.readAt(address, page.bytes);
        return page;
    } catch (const FileError& e) {
        throw CliFailure(kBadInput, image.path(), "cannot " + e.action(), e.reason());
    }
}

}  // namespace kestrow::cli
