#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace kestrow {

// How a picture of any size is put on the 84 x 48 screen.
enum class Placement {
    TopLeft,  // its top-left 84 x 48 pixels, one to one, as Load BMP samples
    Fit,      // scaled to fit inside, keeping its aspect, centred on white
    Fill,     // scaled to cover, keeping its aspect, centred and cropped
    Stretch,  // scaled to 84 x 48 exactly
};

// A picture as the import works on it: decoded no larger than the placements need (at the
// size that covers the screen, for a picture larger than that), and its top-left corner at
// full size for the one-to-one placement.
struct ImportSource {
    QImage scaled;
    QImage topLeft;
};

// The size that covers 84 x 48 keeping the aspect of a picture of the given size; the size
// itself where it is smaller.
QSize CoverSize(QSize original);

// The picture on the screen by the placement, every pixel opaque: transparency is composited
// over white first (a picture in which no pixel has any alpha is taken as opaque). Scaling
// averages the source pixels.
QImage PlacePicture(const ImportSource& source, Placement placement);

// The import source of a decoded picture; null pictures for one whose pixels would take more
// than the picture loader's allocation limit at 32 bits, as the scaling works on them (a
// 1-bit picture can hold many times more pixels in that limit).
ImportSource SourceOf(const QImage& picture);

// Reads a picture file for the import: a reader that can decode at a reduced size (JPEG) is
// asked for the cover size, others decode whole under the picture loader's allocation limit
// and are scaled after. Refuses what the picture loader refuses. On failure, both pictures
// are null and error says why.
ImportSource ReadImportSource(const QString& fileName, QString* error);

}  // namespace kestrow
