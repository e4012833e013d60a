// Pictures in and out of the cells: the import dialog, export in every format, the clipboard
// and dropped files, through the real widgets.

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gmock/gmock.h>

#include "editor_panel.h"
#include "form_fixture.h"
#include "import_dialog.h"
#include "page_codec.h"
#include "picture_export.h"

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
