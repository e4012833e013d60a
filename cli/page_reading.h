#pragma once

#include "cell_grid.h"
#include "commands.h"
#include "page_codec.h"

namespace kestrow::cli {

// The page that the options name, read from the image alone: the search streams through the
// image, the page itself is one read of its 504 bytes. Throws CliFailure.
struct ReadPage {
    std::int64_t address;
    PageBytes bytes;
};
ReadPage ReadNamedPage(const ImageFile& image, const Where& where);

// Opens an input image, turning the failure into the command's. Throws CliFailure.
ImageFile OpenInput(const std::string& path);

}  // namespace kestrow::cli
