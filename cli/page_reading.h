#pragma once

#include "cell_grid.h"
#include "image_file.h"
#include "page_codec.h"
#include "where.h"

namespace kestrow::cli {

// The page that the options name, read from the image alone: the search streams through the
// image, the page itself is one read of its 504 bytes. Throws CliFailure.
struct ReadPage {
    std::int64_t address;
    PageBytes bytes;
};
ReadPage ReadNamedPage(const ImageFile& image, const Where& where);

// Refuses an output that is the input image itself, also through links, before anything is
// written: a write there would replace the image that the command reads. option is the
// option that names the output; hint, where given, ends the reason. Throws CliFailure (usage).
void RefuseInputAsOutput(const std::string& output, const ImageFile& input,
                         const std::string& option = "-o", const std::string& hint = "");

}  // namespace kestrow::cli
