// show: the picture as text, '#' for a black pixel and '.' for a white one, row 0 first.

#include "command.h"
#include "page_reading.h"

namespace kestrow::cli {

namespace {

CommandRun defineShow(CLI::App& command) {
    // Shared, because the parser fills these after this function has returned; the copies in the
    // lambda keep them alive until the run.
    auto where = std::make_shared<WhereOptions>();
    auto image = std::make_shared<std::string>();
    where->addTo(command);
    command.add_option("IMAGE", *image, "a firmware image")->required();
    command.footer("Example: kestrow-cli show --auto phone.fls");
    return [=](std::ostream& out) {
        // Settled before the ImageFile is made, so that a missing page option is reported as a
        // usage error first.
        const Where page = where->required();
        const ImageFile file(*image);
        CellGrid cells;
        DecodePageBytes(ReadNamedPage(file, page).bytes, cells);
        std::string text;
        // One more character a row for the newline: the 84 x 48 picture takes 48 * 85 = 4080.
        text.reserve(std::size_t(kRows) * (kColumns + 1));
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                text += cells.color(CellNumberAt({x, y})) == CellColor::Black ? '#' : '.';
            }
            text += '\n';
        }
        out << text;
        return 0;
    };
}

}  // namespace

extern const Command kShowCommand{"show", "the picture as text: # black, . white", QtNever,
                                  defineShow};

}  // namespace kestrow::cli
