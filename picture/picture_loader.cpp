#include "picture_loader.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <climits>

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

bool OpenPictureFile(QFile& file, const std::string& path, QString* error) {
    try {
        OpenedFile opened = OpenRegularFile(path);
        if (!file.open(opened.descriptor.get(), QIODevice::ReadOnly,
                       QFileDevice::AutoCloseHandle)) {
            fail(error, file.errorString());
            return false;
        }
        opened.descriptor.release();
        return true;
    } catch (const FileError& e) {
        fail(error, QString::fromLocal8Bit(e.reason()));
        return false;
    }
}

void PrepareReader(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    reader.setAutoTransform(true);
}

bool DeclaredSizeFits(QImageReader& reader, int bitsPerPixel, QString* error) {
    // Qt's BMP reader calls a header of more than 16384 x 16384 pixels invalid and tells no
    // size, so a BMP's own header is read for it first, before the reader moves on.
    std::optional<BmpLayout> bmp;
    if (QIODevice* device = reader.device(); device != nullptr && !device->isSequential()) {
        const QByteArray header = device->peek(qint64(kBmpHeaderBytes));
        bmp = BmpLayoutOf({reinterpret_cast<const std::uint8_t*>(header.constData()),
                           std::size_t(header.size())});
    }
    QSize size = reader.size();
    int bits = bitsPerPixel;
    if (!size.isValid() && bmp && bmp->width > 0 && bmp->height > 0) {
        size = QSize(int(std::min<std::int64_t>(bmp->width, INT_MAX)),
                     int(std::min<std::int64_t>(bmp->height, INT_MAX)));
        bits = bits == 0 ? int(std::max<std::uint32_t>(bmp->depth, 1)) : bits;
    }
    if (!size.isValid() || size.isEmpty()) {
        return true;
    }
    if (bits == 0) {
        const QImage::Format format = reader.imageFormat();
        bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    }
    // Rows against the limit rather than their product, which a forged header can make
    // overflow.
    const qint64 rowBytes = (qint64(size.width()) * std::clamp(bits, 1, 128) + 7) / 8;
    if (rowBytes <= (qint64(kPictureAllocationLimitMiB) << 20) / size.height()) {
        return true;
    }
    fail(error, QStringLiteral("the picture claims %1 x %2 pixels, more than %3 MiB hold")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(kPictureAllocationLimitMiB));
    return false;
}

QImage ReadPicture(const std::string& path, QString* error) {
    // Opened here rather than by the reader, so that a pipe or a device is refused instead of
    // blocking the window on a read that never ends.
    QFile file;
    if (!OpenPictureFile(file, path, error)) {
        return {};
    }
    return ReadPicture(&file, error);
}

QImage ReadPicture(const QString& fileName, QString* error) {
    return ReadPicture(ToPath(fileName), error);
}

QImage ReadPicture(QIODevice* device, QString* error) {
    // Judged before a reader has moved through the header; told after the size, which is the
    // plainer reason where a header claims both too much and more than the file holds.
    const bool shortFile = cutShort(device);
    QImageReader reader(device);
    PrepareReader(reader);
    if (!DeclaredSizeFits(reader, 0, error)) {
        return {};
    }
    if (shortFile) {
        return fail(error, QStringLiteral("the picture file is cut short"));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return fail(error, reader.errorString());
    }
    return picture;
}

}  // namespace kestrow
