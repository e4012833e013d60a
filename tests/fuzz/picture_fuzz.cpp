// The picture loader and the bitmap import on arbitrary file bytes: no crash, and no
// allocation beyond the loader's limit, whatever size a header claims.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

#include "bitmap_import.h"
#include "cell_grid.h"
#include "picture_loader.h"
#include "qimage_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    const QImage picture = kestrow::ReadPicture(&buffer, &error);
    if (picture.isNull()) {
        return 0;
    }
    if (picture.sizeInBytes() > qsizetype(kestrow::kPictureAllocationLimitMiB) * 1024 * 1024) {
        std::abort();
    }
    kestrow::CellGrid cells;
    kestrow::ImportBitmap(cells, kestrow::QImagePicture(picture));
    for (int n = 1; n <= kestrow::kCellCount; ++n) {
        if (cells.color(n) == kestrow::CellColor::Blank) {
            std::abort();
        }
    }
    return 0;
}
