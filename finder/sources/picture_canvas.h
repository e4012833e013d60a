#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "grey_conversion.h"
#include "page_codec.h"
#include "source_seeds.h"

// What the picture drawers share: a white 84 x 48 canvas that QPainter draws on, its
// conversion to cells, and the installed words, fonts and image files they draw from.
namespace kestrow::sources {

int Between(Seeded& random, int low, int high);
bool Chance(Seeded& random, double p);

template <typename T>
const T& OneOf(Seeded& random, const std::vector<T>& items) {
    return items[std::size_t(Between(random, 0, int(items.size()) - 1))];
}

QImage BlankCanvas();

// The canvas as black and white cells: a threshold of grey, or a dithering.
CellGrid ToCells(const QImage& canvas, const ConversionOptions& options);
CellGrid ThresholdCells(const QImage& canvas);
// A conversion of grey for a picture with shades: dithered three ways, or a threshold.
ConversionOptions ShadedConversion(Seeded& random, const QImage& canvas, std::string& description);

void Invert(CellGrid& cells);
PageBytes ToPage(const CellGrid& cells);

// Words of the licence texts that every Debian machine has, in their order there.
const std::vector<QString>& Words();
QString SomeWords(Seeded& random, int count);

// The outline fonts installed for text pictures, as faces to draw with.
struct Face {
    QString family;
    bool bold;
    bool italic;
};
const std::vector<Face>& Faces();  // throws SourcesMissingError
// The faces of the outline font files (.ttf, .otf) of packages that filter accepts, in the
// files' order, bold and italic as their names say; none when none is installed.
std::vector<Face> LoadFaces(const std::vector<std::string>& packages,
                            const std::function<bool(const std::filesystem::path&)>& filter);
// A face at a pixel size, drawn without antialiasing.
QFont FontOf(const Face& face, int pixelSize);

// An image file, as ARGB; throws SourceFormatError for one that does not decode.
QImage LoadImage(const std::filesystem::path& path);

}  // namespace kestrow::sources
