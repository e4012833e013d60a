#include "picture_placement.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "cell_grid.h"
#include "errors.h"
#include "picture_loader.h"
#include "qimage_picture.h"
#include "qt_text.h"
#include "regular_file.h"

namespace kestrow {

namespace {

const QSize kScreen(kColumns, kRows);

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

QFile* openForReading(QFile& file, const QString& fileName, QString* error) {
    try {
        OpenedFile opened = OpenRegularFile(ToPath(fileName));
        if (!file.open(opened.descriptor.get(), QIODevice::ReadOnly,
                       QFileDevice::AutoCloseHandle)) {
            *error = file.errorString();
            return nullptr;
        }
        opened.descriptor.release();
        return &file;
    } catch (const FileError& e) {
        *error = QString::fromLocal8Bit(e.reason());
        return nullptr;
    }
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
            return onWhite(overWhite(source.topLeft), {0, 0});
        case Placement::Fit: {
            const QImage fitted =
                overWhite(source.scaled)
                    .scaled(kScreen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return onWhite(fitted,
                           {(kColumns - fitted.width()) / 2, (kRows - fitted.height()) / 2});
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

ImportSource SourceOf(const QImage& picture) {
    constexpr qint64 kLimit = qint64(kPictureAllocationLimitMiB) << 20;
    if (qint64(picture.width()) * picture.height() * 4 > kLimit) {
        return {};
    }
    const QSize cover = CoverSize(picture.size());
    return {cover == picture.size()
                ? picture
                : picture.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            picture.copy(QRect(QPoint(0, 0), kScreen) & picture.rect())};
}

ImportSource ReadImportSource(const QString& fileName, QString* error) {
    QFile file;
    if (openForReading(file, fileName, error) == nullptr) {
        return {};
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) || !reader.size().isValid()) {
        const QImage whole = ReadPicture(&file, error);
        if (whole.isNull()) {
            return {};
        }
        ImportSource source = SourceOf(whole);
        if (source.scaled.isNull()) {
            *error = QStringLiteral("the picture has more pixels than %1 MiB hold at 32 bits")
                         .arg(kPictureAllocationLimitMiB);
        }
        return source;
    }
    // Decoded twice, at a reduced size for the scaled placements and as its corner for the
    // one-to-one one, rather than once at full size.
    reader.setScaledSize(CoverSize(reader.size()));
    ImportSource source;
    source.scaled = reader.read();
    if (source.scaled.isNull()) {
        *error = reader.errorString();
        return {};
    }
    file.seek(0);
    QImageReader corner(&file);
    corner.setDecideFormatFromContent(true);
    corner.setAllocationLimit(kPictureAllocationLimitMiB);
    corner.setClipRect(QRect(QPoint(0, 0), kScreen) & QRect(QPoint(0, 0), corner.size()));
    source.topLeft = corner.read();
    if (source.topLeft.isNull()) {
        *error = corner.errorString();
        return {};
    }
    return source;
}

}  // namespace kestrow
