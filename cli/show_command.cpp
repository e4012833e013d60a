// show: the picture as text, '#' for a black pixel and '.' for a white one, row 0 first.

#include "commands.h"
#include "page_reading.h"

namespace kestrow::cli {

int Show(const PageOptions& options, std::ostream& out) {
    const ImageFile image = OpenInput(options.image);
    CellGrid cells;
    DecodePageBytes(ReadNamedPage(image, options.where).bytes, cells);
    std::string text;
    text.reserve(std::size_t(kRows) * (kColumns + 1));
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            text += cells.color(CellNumberAt({x, y})) == CellColor::Black ? '#' : '.';
        }
        text += '\n';
    }
    out << text;
    return 0;
}

}  // namespace kestrow::cli
