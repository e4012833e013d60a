#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace kestrow {

// Reads a picture for the bitmap import. Every BMP that Qt reads is accepted (1 to 32 bits,
// RLE, top-down), and so is a picture of another format: the content decides, not the name.
// A header that claims more pixels than the allocation limit allows is refused before anything
// is allocated. A file that is not a regular file (a folder, a pipe, a device) is refused
// without reading from it, and so is a BMP whose pixel data is shorter than its header says,
// which a reader would fill with whatever its memory held. On failure the result is null and
// error says why.
QImage ReadPicture(const QString& fileName, QString* error);
QImage ReadPicture(QIODevice* device, QString* error);

// The most a decoded picture may take, in MiB: far more than any picture for an 84 x 48 screen
// needs, far less than a forged header can claim.
inline constexpr int kPictureAllocationLimitMiB = 128;

}  // namespace kestrow
