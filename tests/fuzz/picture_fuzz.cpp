// The picture loader, the bitmap import, and the import's placements and conversions on
// arbitrary file bytes: no crash, and no allocation beyond the loader's limit, whatever size a
// header claims.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

#include "bitmap_import.h"
#include "cell_grid.h"
#include "grey_conversion.h"
#include "picture_loader.h"
#include "picture_placement.h"
#include "qimage_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    // The import's own read, decoding once, at a reduced size for a JPEG, its corner on demand.
    {
        QMimeData clipboard;
        clipboard.setData(QStringLiteral("image/x-fuzz"), bytes);
        bool tooLarge = false;
        const kestrow::ImportSource read =
            kestrow::ReadClipboardSource(&clipboard, &error, &tooLarge);
        if (!read.scaled.isNull()) {
            for (const auto placement : {kestrow::Placement::TopLeft, kestrow::Placement::Fit}) {
                if (kestrow::PlacePicture(read, placement).size() !=
                        QSize(kestrow::kColumns, kestrow::kRows) ||
                    !QRect(0, 0, kestrow::kColumns, kestrow::kRows)
                         .contains(kestrow::PlacedArea(read, placement))) {
                    std::abort();
                }
            }
        }
    }
    const QImage picture = kestrow::ReadPicture(&buffer, &error);
    if (picture.isNull()) {
        return 0;
    }
    if (picture.sizeInBytes() > qsizetype(kestrow::kPictureAllocationLimitMiB) * 1024 * 1024) {
        std::abort();
    }
    const auto expectWhole = [](const kestrow::CellGrid& cells) {
        for (int n = 1; n <= kestrow::kCellCount; ++n) {
            if (cells.color(n) == kestrow::CellColor::Blank) {
                std::abort();
            }
        }
    };
    kestrow::CellGrid cells;
    kestrow::ImportBitmap(cells, kestrow::QImagePicture(picture));
    expectWhole(cells);
    // Every placement with every conversion, as the import dialog offers them.
    const kestrow::ImportSource source = kestrow::SourceOf(picture);
    if (source.scaled.isNull()) {
        return 0;  // refused as too large for the scaling
    }
    for (const auto placement : {kestrow::Placement::TopLeft, kestrow::Placement::Fit,
                                 kestrow::Placement::Fill, kestrow::Placement::Stretch}) {
        const QImage placed = kestrow::PlacePicture(source, placement);
        if (placed.size() != QSize(kestrow::kColumns, kestrow::kRows)) {
            std::abort();
        }
        const kestrow::QImagePicture placedPicture(placed);
        const int otsu = kestrow::OtsuThreshold(placedPicture);
        if (otsu < 0 || otsu > 255) {
            std::abort();
        }
        for (const auto method :
             {kestrow::Conversion::ExactBlack, kestrow::Conversion::Threshold,
              kestrow::Conversion::FloydSteinberg, kestrow::Conversion::Atkinson,
              kestrow::Conversion::OrderedBayer8}) {
            kestrow::CellGrid converted;
            kestrow::ConvertPicture(converted, placedPicture, {method, otsu, false});
            expectWhole(converted);
        }
    }
    return 0;
}
