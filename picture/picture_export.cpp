#include "picture_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include "errors.h"
#include "page_codec.h"
#include "picture_text.h"

namespace kestrow {

QImage MonoImageOf(const CellGrid& cells) {
    QImage image(kColumns, kRows, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        image.setPixel(p.x, p.y, cells.color(cell) == CellColor::Black ? 1 : 0);
    }
    return image;
}

std::optional<PictureFormat> PictureFormatOfName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"bmp") {
        return PictureFormat::Bmp;
    }
    if (suffix == u"pbm") {
        return PictureFormat::Pbm;
    }
    if (suffix == u"xbm") {
        return PictureFormat::Xbm;
    }
    if (suffix == u"png") {
        return PictureFormat::Png;
    }
    if (suffix == u"h" || suffix == u"c") {
        return PictureFormat::CSource;
    }
    return std::nullopt;
}

QByteArray EncodePicture(const CellGrid& cells, PictureFormat format, const QString& fileName) {
    const std::string name = CIdentifier(QFileInfo(fileName).completeBaseName().toStdString());
    switch (format) {
        case PictureFormat::Xbm:
            return QByteArray::fromStdString(XbmText(cells, name));
        case PictureFormat::CSource:
            return QByteArray::fromStdString(CSourceText(EncodePageBytes(cells), name));
        case PictureFormat::Bmp:
        case PictureFormat::Pbm:
        case PictureFormat::Png:
            break;
    }
    const char* qtFormat = format == PictureFormat::Bmp   ? "bmp"
                           : format == PictureFormat::Pbm ? "pbm"
                                                          : "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (!writer.write(MonoImageOf(cells))) {
        throw Error("the " + std::string(qtFormat) +
                    " writer failed: " + writer.errorString().toStdString());
    }
    return bytes;
}

}  // namespace kestrow
