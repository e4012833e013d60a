#pragma once

#include <QImage>
#include <QString>

#include <string>

class QFile;
class QIODevice;
class QImageReader;

namespace kestrow {

// The most a decoded picture may take, in MiB: far more than any picture for an 84 x 48 screen
// needs, far less than a forged header can claim.
inline constexpr int kPictureAllocationLimitMiB = 128;

// Opens a picture file for reading by its name's own bytes, as the file system holds them:
// a pipe, a device or a folder is refused without reading from it, so that no read blocks.
// On failure returns false and error says why.
bool OpenPictureFile(QFile& file, const std::string& path, QString* error);

// A reader for the picture on device, deciding the format from the content and applying the
// orientation that the picture's EXIF data states.
void PrepareReader(QImageReader& reader);

// Whether the size that the picture's header declares, at bitsPerPixel (its own depth where 0),
// fits the allocation limit; checked before anything is decoded, as a forged header can claim
// gigabytes in a few hundred bytes. A header that declares no size is left to the decoder's
// own limit. On refusal error says why.
bool DeclaredSizeFits(QImageReader& reader, int bitsPerPixel, QString* error);

// Reads a picture for the bitmap import. Every BMP that Qt reads is accepted (1 to 32 bits,
// RLE, top-down), and so is a picture of another format: the content decides, not the name.
// A header that claims more pixels than the allocation limit allows is refused before anything
// is decoded. A file that is not a regular file (a folder, a pipe, a device) is refused
// without reading from it, and so is a BMP whose pixel data is shorter than its header says,
// which a reader would fill with whatever its memory held. On failure the result is null and
// error says why.
QImage ReadPicture(const std::string& path, QString* error);
QImage ReadPicture(const QString& fileName, QString* error);
QImage ReadPicture(QIODevice* device, QString* error);

}  // namespace kestrow
