// Pictures in and out of the cells: the import dialog, export in every format, the clipboard
// and dropped files, through the real widgets.

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gmock/gmock.h>

#include <cstring>

#include "dialogs/import_dialog.h"
#include "form_fixture.h"
#include "page_codec.h"
#include "panel/editor_panel.h"
#include "picture_export.h"
#include "picture_loader.h"
#include "picture_placement.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FormTest;
using ::testing::HasSubstr;

// 168 x 96: black on the left half, white on the right, with a transparent band at the top.
QImage halfBlack() {
    QImage picture(168, 96, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 84; ++x) {
            picture.setPixel(x, y, qRgba(0, 0, 0, y < 8 ? 0 : 255));
        }
    }
    return picture;
}

bool black(const CellGrid& cells, int x, int y) {
    return cells.color(CellNumberAt({x, y})) == CellColor::Black;
}

TEST(ImportDialog, OptionsFollowAndThePreviewShowsTheResult) {
    ImportDialog dialog(SourceOf(halfBlack()));
    EXPECT_EQ(dialog.accessibleName(), QStringLiteral("Import picture"));
    // Fit and Otsu's threshold at first: halved, the black half is columns 0 to 41, and the
    // transparent band (rows 0 to 3 once halved) is white.
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("Fit"))->isChecked());
    EXPECT_TRUE(black(dialog.result(), 0, 10) && black(dialog.result(), 41, 47));
    EXPECT_FALSE(black(dialog.result(), 42, 10) || black(dialog.result(), 10, 1));
    const QImage before = dialog.findChild<QLabel*>(QStringLiteral("Preview"))->pixmap().toImage();

    dialog.setPlacement(Placement::TopLeft);  // one to one: all 84 columns are black
    EXPECT_TRUE(black(dialog.result(), 83, 20));
    EXPECT_FALSE(black(dialog.result(), 83, 7));
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("Preview"))->pixmap().toImage(), before);
    dialog.setInverted(true);
    EXPECT_FALSE(black(dialog.result(), 83, 20));
    EXPECT_TRUE(black(dialog.result(), 83, 7));

    auto* slider = dialog.findChild<QSlider*>(QStringLiteral("Threshold level"));
    auto* number = dialog.findChild<QSpinBox*>(QStringLiteral("Threshold number"));
    slider->setValue(40);
    EXPECT_EQ(number->value(), 40);
    number->setValue(200);
    EXPECT_EQ(slider->value(), 200);
    dialog.autoThreshold();
    EXPECT_EQ(slider->value(), 1);  // Otsu between 0 and 255: the lowest level that splits them
    dialog.setConversion(Conversion::FloydSteinberg);
    EXPECT_FALSE(slider->isEnabled());
}

// A photo's mid-tones, wide, so that Fit puts white above and below it: dark grey on the left
// half, light grey on the right.
QImage greyPhoto() {
    QImage picture(400, 100, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int level = x < 200 ? 90 : 160;
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return picture;
}

TEST(ImportDialog, AutoLevelCountsOnlyThePicturesOwnPixelsAndFollowsThePlacement) {
    ImportDialog dialog(SourceOf(greyPhoto()));
    auto* slider = dialog.findChild<QSlider*>(QStringLiteral("Threshold level"));
    // Fit: 84 x 21 in rows 13 to 33, white above and below. The level splits the two greys, not
    // the greys from the white, which would make the whole picture one black box.
    EXPECT_GE(slider->value(), 90);
    EXPECT_LT(slider->value(), 160);
    EXPECT_TRUE(black(dialog.result(), 10, 20));
    EXPECT_FALSE(black(dialog.result(), 70, 20));
    EXPECT_FALSE(black(dialog.result(), 10, 5));

    // At one to one the corner is dark grey throughout, a single level, for which Otsu's level
    // is 128; the level follows the placement while it was set by Auto.
    dialog.setPlacement(Placement::TopLeft);
    EXPECT_EQ(slider->value(), 128);
    dialog.setPlacement(Placement::Fit);
    const int fitLevel = slider->value();
    EXPECT_LT(fitLevel, 160);

    // A level set by hand stays through a change of placement, until Auto is pressed.
    slider->setValue(200);
    dialog.setPlacement(Placement::TopLeft);
    EXPECT_EQ(slider->value(), 200);
    dialog.findChild<QAbstractButton*>(QStringLiteral("Auto"))->click();
    EXPECT_EQ(slider->value(), 128);
    dialog.setPlacement(Placement::Fit);
    EXPECT_EQ(slider->value(), fitLevel);
}

// A JPEG of picture with an EXIF block that states orientation, as a camera writes it.
QByteArray jpegWithOrientation(const QImage& picture, int orientation, bool progressive = false) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(picture));
    if (orientation == 0) {
        return jpeg;
    }
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, 0x0112 (orientation), SHORT.
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0\0\0\0\0", 6);
    QByteArray segment("\xff\xe1", 2);
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(ImportSource, ExifOrientationIsAppliedOnTheReducedAndTheWholeDecode) {
    // Stored 200 x 120 with the left quarter black; orientation 6 turns it a quarter clockwise,
    // so that the black stands along the top, 50 rows high.
    QImage stored(200, 120, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 50; ++x) {
            stored.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    testing::TempDir dir;
    const std::string path = dir.file("turned.jpg");
    const QByteArray jpeg = jpegWithOrientation(stored, 6);
    testing::WriteFile(path, {jpeg.begin(), jpeg.end()});
    QString error;
    const ImportSource source = ReadImportSource(path, &error);
    ASSERT_FALSE(source.scaled.isNull()) << error.toStdString();
    EXPECT_EQ(source.size, QSize(120, 200));
    EXPECT_LT(source.scaled.width(), source.scaled.height());
    const QImage corner = PlacePicture(source, Placement::TopLeft);
    EXPECT_LT(qGray(corner.pixel(70, 10)), 64);  // upright: black across the top
    EXPECT_LT(qGray(ReadPicture(path, &error).pixel(100, 10)), 64);
}

std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(QByteArray& bytes, qsizetype at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = char((value >> (8 * (size - 1 - i))) & 0xFF);
    }
}

QByteArray encoded(const char* format) {
    QImage picture(84, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return bytes;
}

// Small files whose headers claim far more pixels than the limit allows.
QByteArray pngClaiming(std::uint32_t side) {
    QByteArray png = encoded("png");
    putBigEndian(png, 16, side, 4);  // IHDR's width and height, then its CRC
    putBigEndian(png, 20, side, 4);
    putBigEndian(png, 29, crc32(png.mid(12, 17)), 4);
    return png;
}

QByteArray bmpClaiming(qint32 side) {
    QByteArray bmp = encoded("bmp");
    std::memcpy(bmp.data() + 18, &side, 4);
    std::memcpy(bmp.data() + 22, &side, 4);
    return bmp;
}

QByteArray progressiveJpegClaiming(std::uint32_t side) {
    QImage picture(84, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray jpeg = jpegWithOrientation(picture, 0, true);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc2", 2));
    EXPECT_GT(frame, 0);
    putBigEndian(jpeg, frame + 5, side, 2);  // after the length and the precision: height, width
    putBigEndian(jpeg, frame + 7, side, 2);
    return jpeg;
}

TEST(PictureLimits, ADeclaredSizeBeyondTheLimitIsRefusedBeforeDecodingOnEveryPath) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* mimeType;
    };
    const Case cases[] = {
        {"PNG claiming 12000 x 12000", pngClaiming(12000), "image/png"},
        {"BMP claiming 60000 x 60000", bmpClaiming(60000), "image/bmp"},
        {"progressive JPEG claiming 45000 x 45000", progressiveJpegClaiming(45000), "image/jpeg"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("claims");
        testing::WriteFile(path, {c.bytes.begin(), c.bytes.end()});
        QString error;
        EXPECT_TRUE(ReadPicture(path, &error).isNull());
        EXPECT_THAT(error.toStdString(), HasSubstr("the picture claims"));
        error.clear();
        EXPECT_TRUE(ReadImportSource(path, &error).scaled.isNull());
        EXPECT_THAT(error.toStdString(), HasSubstr("the picture claims"));
        QMimeData clipboard;
        clipboard.setData(QString::fromLatin1(c.mimeType), c.bytes);
        bool tooLarge = false;
        EXPECT_TRUE(ReadClipboardSource(&clipboard, &error, &tooLarge).scaled.isNull());
        EXPECT_TRUE(tooLarge);
    }
}

class PictureIoTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        form->resize(1280, 680);
        dialogs.onImport = [this](const ImportSource& source) -> std::optional<CellGrid> {
            ++imports;
            ImportDialog dialog(source);
            dialog.setPlacement(placement);
            dialog.setConversion(Conversion::ExactBlack);
            if (cancelImport) {
                return std::nullopt;
            }
            return dialog.result();
        };
    }

    EditorPanel& panel() const { return *control<EditorPanel>("EditorPanel"); }

    // Some black pixels, Blank elsewhere.
    void drawSomething() {
        for (int n = 1; n <= kCellCount; n += 5) {
            form->Label1_MouseDown(n, 1);
        }
    }

    // The cells with Blank as White, as every export writes them.
    CellGrid blackAndWhite() const {
        CellGrid cells = form->cells();
        for (int n = 1; n <= kCellCount; ++n) {
            if (cells.color(n) == CellColor::Blank) {
                cells.setColor(n, CellColor::White);
            }
        }
        return cells;
    }

    int imports = 0;
    bool cancelImport = false;
    Placement placement = Placement::TopLeft;
};

TEST_F(PictureIoTest, ExportThenImportGivesTheSameCellsInEveryFormat) {
    drawSomething();
    const CellGrid expected = blackAndWhite();
    for (const char* name : {"out.bmp", "out.pbm", "out.xbm", "out.png"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(dir.file(name));
        dialogs.answerSave(path);
        panel().exportPicture();
        dialogs.answerOpen(path);
        panel().importChosenFile();
        EXPECT_EQ(form->cells(), expected);
        EXPECT_EQ(form->history().undoText(), QStringLiteral("Import picture"));
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_THAT(dialogs.saveFilters.last().toStdString(), HasSubstr("C source (*.h)|*.h"));
}

TEST_F(PictureIoTest, CSourceHoldsTheBytesThatUpdateGraphicsWrites) {
    choose(SearchMode::Manual);
    open(CountingBytes(1000));
    drawSomething();
    click("Command7");
    dialogs.answerSave(QString::fromStdString(dir.file("logo.h")));
    panel().exportPicture();
    const auto text = testing::ReadFile(dir.file("logo.h"));
    const std::string source(text.begin(), text.end());
    EXPECT_THAT(source, HasSubstr("const unsigned char logo[504] = {"));
    std::vector<std::uint8_t> listed;
    for (auto at = source.find("0x"); at != std::string::npos; at = source.find("0x", at + 2)) {
        listed.push_back(std::uint8_t(std::stoi(source.substr(at + 2, 2), nullptr, 16)));
    }
    const auto written = form->image().bytes().first(kPageBytes);
    EXPECT_EQ(listed, std::vector<std::uint8_t>(written.begin(), written.end()));
}

TEST_F(PictureIoTest, FailuresAreReportedAndChangeNothing) {
    drawSomething();
    const CellGrid before = form->cells();
    dialogs.answerSave(QString::fromStdString(dir.file("nowhere/out.png")));
    panel().exportPicture();
    testing::WriteFile(dir.file("broken.png"), {'n', 'o'});
    dialogs.answerOpen(QString::fromStdString(dir.file("broken.png")));
    panel().importChosenFile();
    cancelImport = true;
    const QString good = QString::fromStdString(dir.file("good.png"));
    ASSERT_TRUE(halfBlack().save(good));
    dialogs.answerOpen(good);
    panel().importChosenFile();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_THAT(dialogs.messages[0].text.toStdString(), HasSubstr("could not be saved"));
    EXPECT_THAT(dialogs.messages[0].text.toStdString(), HasSubstr("No such file or directory"));
    EXPECT_THAT(dialogs.messages[1].text.toStdString(), HasSubstr("could not be loaded"));
    EXPECT_EQ(form->cells(), before);
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.png", "good.png"}));
}

TEST_F(PictureIoTest, CopyAndPasteGoThroughTheClipboard) {
    QGuiApplication::clipboard()->clear();
    panel().pastePicture();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("The clipboard holds no picture"));
    drawSomething();
    const CellGrid expected = blackAndWhite();
    panel().copyPicture();
    if (QGuiApplication::clipboard()->image().isNull()) {
        GTEST_SKIP() << "this platform has no clipboard";
    }
    form->changeCells(QStringLiteral("Clear"), [](CellGrid& cells) { cells = CellGrid(); });
    panel().pastePicture();
    EXPECT_EQ(form->cells(), expected);

    // A picture too large to import is told as such, not as no picture.
    auto* tooLarge = new QMimeData;
    tooLarge->setData(QStringLiteral("image/png"), pngClaiming(12000));
    QGuiApplication::clipboard()->setMimeData(tooLarge);
    dialogs.messages.clear();
    panel().pastePicture();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("The picture on the clipboard is too large"));
    EXPECT_EQ(form->cells(), expected);
}

TEST_F(PictureIoTest, DroppedFilesAreOpenedOrImported) {
    // The window system's drag and drop hands the file to the window's drop handler.
    const auto drop = [this](const std::string& path) {
        form->dropFile(QString::fromStdString(path));
    };
    const std::string flash = dir.file("dropped.fls");
    testing::WriteFile(flash, CountingBytes(700));
    drop(flash);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_THAT(dialogs.messages[0].text.toStdString(), HasSubstr("Choose automatic or manual"));
    EXPECT_FALSE(form->image().loaded());

    choose(SearchMode::Manual);
    drop(flash);
    EXPECT_EQ(form->image().path(), flash);
    EXPECT_TRUE(button("Command11")->isEnabled());

    const std::string picture = dir.file("dropped.png");
    ASSERT_TRUE(halfBlack().save(QString::fromStdString(picture)));
    drop(picture);
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(black(form->cells(), 83, 20));
}

}  // namespace
}  // namespace kestrow
