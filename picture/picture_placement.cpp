#include "picture_placement.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>

#include "cell_grid.h"
#include "picture_loader.h"
#include "qimage_picture.h"
#include "qt_text.h"

namespace kestrow {

namespace {

const QSize kScreen(kColumns, kRows);
constexpr qint64 kLimitBytes = qint64(kPictureAllocationLimitMiB) << 20;

// Every pixel opaque: transparency composited over white, except in a picture whose alpha is
// 0 throughout, which some writers leave so and which is meant opaque.
QImage overWhite(const QImage& picture) {
    if (!picture.hasAlphaChannel() || !AnyPixelShows(picture)) {
        return picture.convertToFormat(QImage::Format_RGB32);
    }
    QImage opaque(picture.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, picture);
    return opaque;
}

QImage onWhite(const QImage& picture, QPoint at) {
    QImage screen(kScreen, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.drawImage(at, picture);
    return screen;
}

const QRect kCorner(QPoint(0, 0), kScreen);

// Where Fit puts the picture: scaled to fit, centred.
QRect fitRect(QSize picture) {
    const QSize fitted = picture.scaled(kScreen, Qt::KeepAspectRatio);
    return {QPoint((kColumns - fitted.width()) / 2, (kRows - fitted.height()) / 2), fitted};
}

// The full-size corner of a picture kept encoded: clipped by the reader where the picture is
// upright in the file, cut from a whole decode where EXIF turns it, as the clip would then
// fall on another corner.
QImage cornerOf(const QByteArray& encoded) {
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    PrepareReader(reader);
    if (reader.transformation() == QImageIOHandler::TransformationNone) {
        reader.setClipRect(kCorner & QRect(QPoint(0, 0), reader.size()));
        return reader.read();
    }
    return reader.read().copy(kCorner);
}

QImage topLeftOf(const ImportSource& source) {
    return source.encoded ? cornerOf(*source.encoded) : source.topLeft;
}

// Decodes at the cover size, once; the size is the file's own, before EXIF turns it.
ImportSource readReduced(QImageReader& reader, QSize fileSize, QByteArray encoded, QString* error) {
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? fileSize.transposed() : fileSize;
    const QSize cover = CoverSize(upright);
    reader.setScaledSize(turned ? cover.transposed() : cover);
    ImportSource source;
    source.scaled = reader.read();
    if (source.scaled.isNull()) {
        *error = reader.errorString();
        return {};
    }
    source.encoded = std::make_shared<const QByteArray>(std::move(encoded));
    source.size = upright;
    return source;
}

// A decoded picture by its size, as the scaling works on it at 32 bits.
ImportSource sourceWithin(const QImage& picture, QString* error, bool* tooLarge) {
    ImportSource source = SourceOf(picture);
    if (source.scaled.isNull()) {
        *tooLarge = true;
        *error = QStringLiteral("the picture has more pixels than %1 MiB hold at 32 bits")
                     .arg(kPictureAllocationLimitMiB);
    }
    return source;
}

// An encoded picture on device: one decode, after the size that its header declares has been
// checked at 32 bits.
ImportSource readSource(QIODevice& device, QString* error, bool* tooLarge) {
    QImageReader reader(&device);
    PrepareReader(reader);
    if (!DeclaredSizeFits(reader, 32, error)) {
        *tooLarge = true;
        return {};
    }
    // Qt's PNG reader also offers a scaled size, but it decodes whole and scales after; only
    // JPEG's decoder does less work for a smaller picture.
    const QSize size = reader.size();
    if (reader.format() == "jpeg" && size.isValid() && CoverSize(size) != size) {
        device.seek(0);
        QByteArray encoded = device.readAll();
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reduced(&buffer);
        PrepareReader(reduced);
        return readReduced(reduced, size, encoded, error);
    }
    device.seek(0);
    const QImage whole = ReadPicture(&device, error);
    if (whole.isNull()) {
        return {};
    }
    return sourceWithin(whole, error, tooLarge);
}

}  // namespace

QSize CoverSize(QSize original) {
    if (original.width() <= kColumns || original.height() <= kRows) {
        return original;
    }
    return original.scaled(kScreen, Qt::KeepAspectRatioByExpanding);
}

QImage PlacePicture(const ImportSource& source, Placement placement) {
    switch (placement) {
        case Placement::TopLeft:
            return onWhite(overWhite(topLeftOf(source)), {0, 0});
        case Placement::Fit: {
            const QRect area = fitRect(source.scaled.size());
            return onWhite(
                overWhite(source.scaled)
                    .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                area.topLeft());
        }
        case Placement::Fill: {
            // Cropped to the screen's shape first, in the picture's own pixels, so that a
            // picture of an extreme shape is never enlarged to cover the screen whole.
            const QImage picture = overWhite(source.scaled);
            const QSize crop = kScreen.scaled(picture.size(), Qt::KeepAspectRatio);
            const QRect centre(QPoint((picture.width() - crop.width()) / 2,
                                      (picture.height() - crop.height()) / 2),
                               crop.expandedTo(QSize(1, 1)));
            return picture.copy(centre).scaled(kScreen, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
        }
        case Placement::Stretch:
            return overWhite(source.scaled)
                .scaled(kScreen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

QRect PlacedArea(const ImportSource& source, Placement placement) {
    switch (placement) {
        case Placement::TopLeft:
            return kCorner & QRect(QPoint(0, 0), source.size);
        case Placement::Fit:
            return fitRect(source.scaled.size());
        case Placement::Fill:
        case Placement::Stretch:
            break;
    }
    return kCorner;
}

ImportSource SourceOf(const QImage& picture) {
    if (qint64(picture.width()) * picture.height() * 4 > kLimitBytes) {
        return {};
    }
    const QSize cover = CoverSize(picture.size());
    return {cover == picture.size()
                ? picture
                : picture.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            picture.copy(kCorner & picture.rect()), nullptr, picture.size()};
}

ImportSource ReadImportSource(const std::string& path, QString* error) {
    QFile file;
    if (!OpenPictureFile(file, path, error)) {
        return {};
    }
    bool tooLarge = false;
    return readSource(file, error, &tooLarge);
}

ImportSource ReadImportSource(const QString& fileName, QString* error) {
    return ReadImportSource(ToPath(fileName), error);
}

ImportSource ReadClipboardSource(const QMimeData* data, QString* error, bool* tooLarge) {
    *tooLarge = false;
    if (data == nullptr) {
        return {};
    }
    // Encoded forms first: their headers tell the size before any decoding.
    for (const QString& type : data->formats()) {
        if (!type.startsWith(QStringLiteral("image/"))) {
            continue;
        }
        QByteArray encoded = data->data(type);
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadOnly);
        ImportSource source = readSource(buffer, error, tooLarge);
        if (!source.scaled.isNull() || *tooLarge) {
            return source;
        }
    }
    if (data->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(data->imageData());
        if (!picture.isNull()) {
            return sourceWithin(picture, error, tooLarge);
        }
    }
    return {};
}

}  // namespace kestrow
