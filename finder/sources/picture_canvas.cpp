/*
 * Supplies what a drawn page needs, from the white canvas to the encoded bytes. Text and fonts
 * come from files of installed packages: SomeWords draws on a word list and Faces on a font list,
 * both built on first use and then shared by later callers. A finished canvas becomes black and
 * white cells through ToCells, either at a fixed level or with options from ShadedConversion, and
 * ToPage encodes the cells. Random choices come from the Seeded object passed in, so adding,
 * dropping or reordering a draw changes what follows for the same seed.
 */
#include "picture_canvas.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QRegularExpression>

#include <mutex>
#include <set>

#include "qimage_picture.h"
#include "source_files.h"

namespace kestrow::sources {

namespace fs = std::filesystem;

// Both ends are included, and low must not exceed high.
int Between(Seeded& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool Chance(Seeded& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

QImage BlankCanvas() {
    QImage canvas(kColumns, kRows, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so without the fill the background would be
    // arbitrary.
    canvas.fill(Qt::white);
    return canvas;
}

CellGrid ToCells(const QImage& canvas, const ConversionOptions& options) {
    CellGrid cells;
    ConvertPicture(cells, QImagePicture(canvas), options);
    return cells;
}

CellGrid ThresholdCells(const QImage& canvas) {
    return ToCells(canvas, {Conversion::Threshold, 128, false});
}

// Appends the chosen way to description, as in ", Bayer". The canvas must already be fully drawn,
// since the Otsu level is computed from its pixels.
ConversionOptions ShadedConversion(Seeded& random, const QImage& canvas, std::string& description) {
    static const std::vector<std::pair<Conversion, const char*>> kWays = {
        {Conversion::FloydSteinberg, "Floyd-Steinberg"},
        {Conversion::Atkinson, "Atkinson"},
        {Conversion::OrderedBayer8, "Bayer"},
        {Conversion::Threshold, "Otsu threshold"}};
    const auto& [way, name] = OneOf(random, kWays);
    description += std::string(", ") + name;
    ConversionOptions options{way, 128, false};
    // Only this way replaces the level of 128 with one that fits the picture.
    if (way == Conversion::Threshold) {
        options.threshold = OtsuThreshold(QImagePicture(canvas));
    }
    return options;
}

void Invert(CellGrid& cells) {
    // Cells are numbered from 1, so kCellCount itself is included.
    for (int cell = 1; cell <= kCellCount; ++cell) {
        cells.setColor(cell,
                       cells.color(cell) == CellColor::Black ? CellColor::White : CellColor::Black);
    }
}

PageBytes ToPage(const CellGrid& cells) {
    return EncodePageBytes(cells);
}

const std::vector<QString>& Words() {
    static const std::vector<QString> words = [] {
        std::vector<QString> out;
        std::set<QString> seen;
        // Longer runs of letters are cut, not skipped: "internationalization" gives "internation"
        // and "alization". A single letter left over is dropped.
        static const QRegularExpression kWord("[A-Za-z]{2,11}");
        for (const auto& path : FilesUnder("/usr/share/common-licenses", false,
                                           [](const fs::path&) { return true; })) {
            const Bytes text = ReadWholeFile(path);
            // Latin-1 maps each byte to one character, so no byte sequence fails to decode.
            const QString all = QString::fromLatin1(reinterpret_cast<const char*>(text.data()),
                                                    qsizetype(text.size()));
            for (auto it = kWord.globalMatch(all); it.hasNext();) {
                const QString w = it.next().captured();
                // The set holds lower-case forms while the list keeps the first spelling met:
                // after "The", a later "the" is ignored.
                if (seen.insert(w.toLower()).second) {
                    out.push_back(w);
                }
            }
        }
        if (out.empty()) {
            out.push_back("Kestrow");  // base-files is never missing; this keeps drawing going
        }
        return out;
    }();
    return words;
}

QString SomeWords(Seeded& random, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        QString w = OneOf(random, Words());
        switch (Between(random, 0, 5)) {
            case 0:
                w = w.toUpper();
                break;
            case 1:
                w = w.left(1).toUpper() + w.mid(1).toLower();
                break;
            case 2:
                // Only the last word can turn into a time, such as "07:05"; elsewhere this case
                // leaves the word as it is.
                if (i == count - 1) {
                    w = QString("%1:%2")
                            .arg(Between(random, 0, 23), 2, 10, QChar('0'))
                            .arg(Between(random, 0, 59), 2, 10, QChar('0'));
                }
                break;
            default:
                break;
        }
        parts << w;
    }
    return parts.join(' ');
}

// Qt's font database needs a QGuiApplication, so one must exist before the first call. An empty
// list is kept as well, and later calls then throw without searching again.
const std::vector<Face>& Faces() {
    static const std::vector<Face> faces = [] {
        std::vector<Face> out;
        {
            for (const auto& path :
                 PackageFiles({"fonts-dejavu-core", "fonts-liberation2", "fonts-freefont-ttf"},
                              [](const fs::path& p) { return p.extension() == ".ttf"; })) {
                const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                // A font that Qt cannot load has no families and is passed over.
                if (families.isEmpty()) {
                    continue;
                }
                // The style is read from the file name: "LiberationSans-BoldItalic.ttf" sets both
                // flags.
                const std::string name = path.filename().string();
                const bool bold = name.find("Bold") != std::string::npos;
                const bool italic = name.find("Italic") != std::string::npos ||
                                    name.find("Oblique") != std::string::npos;
                out.push_back({families.front(), bold, italic});
            }
        }
        return out;
    }();
    if (faces.empty()) {
        throw SourcesMissingError("text", "/usr/share/fonts/truetype");
    }
    return faces;
}

// Nothing is cached here: each call searches and registers the fonts again, so keep the result. If
// no font passes the filter or loads, the list comes back empty, with no check like the one in
// Faces.
std::vector<Face> LoadFaces(const std::vector<std::string>& packages,
                            const std::function<bool(const fs::path&)>& filter) {
    std::vector<Face> out;
    for (const auto& path : PackageFiles(packages, [&](const fs::path& p) {
             return (p.extension() == ".ttf" || p.extension() == ".otf") && filter(p);
         })) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            continue;
        }
        const std::string name = path.stem().string();
        const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        // URW's names: Demi for bold, BdIta for bold italic.
        out.push_back({families.front(), has("Bold") || has("Demi") || has("Bd"),
                       has("Italic") || has("Oblique") || has("Ita")});
    }
    return out;
}

QFont FontOf(const Face& face, int pixelSize) {
    QFont font(face.family);
    // A size in pixels keeps the text independent of the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    // Without antialiasing, glyph edges have no grey pixels that a later threshold would have to
    // decide on.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QImage LoadImage(const fs::path& path) {
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        throw SourceFormatError(path.string(),
                                "does not decode: " + reader.errorString().toStdString());
    }
    // One pixel format whatever the file held, with transparency kept and not flattened onto a
    // background.
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace kestrow::sources
