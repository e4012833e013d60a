#include "picture_loader.h"

#include <QFile>
#include <QImageReader>

#include "bmp_header.h"
#include "errors.h"
#include "qt_text.h"
#include "regular_file.h"

namespace kestrow {

namespace {

bool cutShort(QIODevice* device) {
    if (device->isSequential()) {
        return false;
    }
    const QByteArray header = device->peek(qint64(kBmpHeaderBytes));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header.constData());
    return BmpIsCutShort({bytes, std::size_t(header.size())}, device->size());
}

QImage fail(QString* error, const QString& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return {};
}

}  // namespace

QImage ReadPicture(const QString& fileName, QString* error) {
    // Opened here rather than by the reader, so that a pipe or a device is refused instead of
    // blocking the window on a read that never ends.
    QFile file;
    try {
        OpenedFile opened = OpenRegularFile(ToPath(fileName));
        if (!file.open(opened.descriptor.get(), QIODevice::ReadOnly,
                       QFileDevice::AutoCloseHandle)) {
            return fail(error, file.errorString());
        }
        opened.descriptor.release();
    } catch (const FileError& e) {
        return fail(error, QString::fromLocal8Bit(e.reason()));
    }
    return ReadPicture(&file, error);
}

QImage ReadPicture(QIODevice* device, QString* error) {
    if (cutShort(device)) {
        return fail(error, QStringLiteral("the picture file is cut short"));
    }
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    QImage picture = reader.read();
    if (picture.isNull()) {
        return fail(error, reader.errorString());
    }
    return picture;
}

}  // namespace kestrow
