#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

#include "cell_grid.h"

namespace kestrow {

// The picture as a 1-bit image, 84 x 48: index 0 white, index 1 black; Blank cells are white.
QImage MonoImageOf(const CellGrid& cells);

enum class PictureFormat { Bmp, Pbm, Xbm, Png, CSource };

// The format that a file name's extension names (.bmp, .pbm, .xbm, .png, .h or .c, in either
// case), or none.
std::optional<PictureFormat> PictureFormatOfName(const QString& fileName);

// The content of a picture file of that format. BMP, PBM (binary P4) and PNG are written by
// Qt's writers as 1-bit pictures; XBM and the C source are Kestrow's own, with identifiers made
// from the base name of fileName. Throws Error when a writer fails.
QByteArray EncodePicture(const CellGrid& cells, PictureFormat format, const QString& fileName);

}  // namespace kestrow
