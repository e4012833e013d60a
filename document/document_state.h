#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cell_grid.h"

namespace kestrow {

// What a step of the history puts back: the cells, the two address fields, whether the cells
// differ from what was last shown or packed, the search's anchor, the picture that Load BMP
// shows, and the page that the cells were last shown from.
struct DocumentState {
    PackedCells cells;
    QString dec;
    QString hex;
    bool cellsChanged = false;
    std::int64_t anchor = 0;
    QImage picture;
    std::optional<std::int64_t> shownPage;

    friend bool operator==(const DocumentState&, const DocumentState&) = default;
};

// Bytes of the image by offset, each with its value: what a pack overwrote, or what it wrote.
using ByteValues = std::vector<std::pair<std::int64_t, std::uint8_t>>;

}  // namespace kestrow
