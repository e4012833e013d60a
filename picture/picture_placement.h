#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <string>

class QMimeData;

namespace kestrow {

// How a picture of any size is put on the 84 x 48 screen.
enum class Placement {
    TopLeft,  // its top-left 84 x 48 pixels, one to one, as Load BMP samples
    Fit,      // scaled to fit inside, keeping its aspect, centred on white
    Fill,     // scaled to cover, keeping its aspect, centred and cropped
    Stretch,  // scaled to 84 x 48 exactly
};

// A picture as the import works on it, decoded once: no larger than the placements need (at
// the size that covers the screen, for a picture larger than that), with its top-left corner
// at full size for the one-to-one placement. A picture that its reader decodes at a reduced
// size (JPEG) keeps its encoded bytes instead of the corner, which is then read from them only
// when that placement is chosen.
struct ImportSource {
    QImage scaled;
    QImage topLeft;                             // null where encoded holds the picture
    std::shared_ptr<const QByteArray> encoded;  // the picture file, for the corner
    QSize size;                                 // the whole picture's, upright
};

// The size that covers 84 x 48 keeping the aspect of a picture of the given size; the size
// itself where it is smaller.
QSize CoverSize(QSize original);

// The picture on the screen by the placement, every pixel opaque: transparency is composited
// over white first (a picture in which no pixel has any alpha is taken as opaque). Scaling
// averages the source pixels.
QImage PlacePicture(const ImportSource& source, Placement placement);

// The part of the screen that PlacePicture fills from the picture itself, without the white
// that Fit puts beside it or that a small picture leaves at one to one.
QRect PlacedArea(const ImportSource& source, Placement placement);

// The import source of a decoded picture; null pictures for one whose pixels would take more
// than the picture loader's allocation limit at 32 bits, as the scaling works on them (a
// 1-bit picture can hold many times more pixels in that limit).
ImportSource SourceOf(const QImage& picture);

// Reads a picture file, named by its own bytes, for the import: its declared size is checked
// against the allocation limit at 32 bits before anything is decoded; a reader that can decode
// at a reduced size (JPEG) is asked for the cover size, others decode whole and are scaled
// after. The orientation that EXIF data states is applied. Refuses what the picture loader
// refuses. On failure the pictures are null and error says why.
ImportSource ReadImportSource(const std::string& path, QString* error);
ImportSource ReadImportSource(const QString& fileName, QString* error);

// The picture on the clipboard by the same rules: encoded data is checked by its declared size
// before it is decoded; a picture that another program of this process put there whole is
// checked by its size. tooLarge tells a refusal by size from no picture at all.
ImportSource ReadClipboardSource(const QMimeData* data, QString* error, bool* tooLarge);

}  // namespace kestrow
