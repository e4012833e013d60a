/*
 * Decodes a picture from a file or a device through one shared reader setup; failure gives a null
 * image.
 */
#include "picture_loader.h"

#include <QImageReader>

namespace kestrow {

namespace {

QImage read(QImageReader& reader, QString* error) {
    // The content decides the format, so a PNG named .bmp still loads.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    QImage picture = reader.read();
    // On success the caller's error string stays untouched.
    if (picture.isNull() && error != nullptr) {
        *error = reader.errorString();
    }
    return picture;
}

}  // namespace

QImage ReadPicture(const QString& fileName, QString* error) {
    QImageReader reader(fileName);
    return read(reader, error);
}

QImage ReadPicture(QIODevice* device, QString* error) {
    QImageReader reader(device);
    return read(reader, error);
}

}  // namespace kestrow
