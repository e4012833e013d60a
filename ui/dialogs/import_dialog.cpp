/*
 * Builds the import options and turns each change of them into a fresh conversion of the picture.
 * A widget's signal reaches a setter, which stores the option, brings the widgets in line with it
 * and calls update(); that converts the placed picture into cells_ and redraws the preview from
 * those cells, so what is shown and what result() returns cannot drift apart. The threshold also
 * carries a mode, automaticLevel_, which decides whether a new placement recomputes the level.
 */
#include "import_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "panel/lcd_preview.h"
#include "qimage_picture.h"

namespace kestrow {

namespace {

constexpr int kScale = 3;

template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

// The button ids are the positions in captions, and the constructor casts them straight to
// Placement or Conversion, so the captions must stand in the order of the enumerators. chosen must
// be one of those positions, as button() gives null for any other id.
QButtonGroup* options(QGroupBox* box, const std::vector<QString>& captions, int chosen) {
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < int(captions.size()); ++i) {
        auto* option =
            named(new QRadioButton(captions[std::size_t(i)], box), captions[std::size_t(i)]);
        group->addButton(option, i);
        layout->addWidget(option);
    }
    group->button(chosen)->setChecked(true);
    return group;
}

}  // namespace

ImportDialog::ImportDialog(ImportSource source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Import picture"));
    setAccessibleName(QStringLiteral("Import picture"));

    auto* placementBox = new QGroupBox(QStringLiteral("Placement"), this);
    placements_ = options(placementBox,
                          {QStringLiteral("Top-left 1:1"), QStringLiteral("Fit"),
                           QStringLiteral("Fill"), QStringLiteral("Stretch")},
                          int(Placement::Fit));
    auto* conversionBox = new QGroupBox(QStringLiteral("Conversion"), this);
    conversions_ = options(conversionBox,
                           {QStringLiteral("Exact black"), QStringLiteral("Threshold"),
                            QString::fromUtf8("Floyd\u2013Steinberg"), QStringLiteral("Atkinson"),
                            QString::fromUtf8("Ordered (Bayer 8 \u00d7 8)")},
                           int(Conversion::Threshold));
    auto* thresholdRow = new QHBoxLayout;
    slider_ = named(new QSlider(Qt::Horizontal, this), QStringLiteral("Threshold level"));
    number_ = named(new QSpinBox(this), QStringLiteral("Threshold number"));
    for (auto* range : {static_cast<QAbstractSlider*>(slider_)}) {
        range->setRange(0, 255);
    }
    number_->setRange(0, 255);
    auto* automatic = named(new QPushButton(QStringLiteral("Auto"), this), QStringLiteral("Auto"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would press Auto
    // instead of accepting the dialog.
    automatic->setAutoDefault(false);
    thresholdRow->addWidget(slider_);
    thresholdRow->addWidget(number_);
    thresholdRow->addWidget(automatic);
    invert_ = named(new QCheckBox(QStringLiteral("Invert"), this), QStringLiteral("Invert"));
    preview_ = named(new QLabel(this), QStringLiteral("Preview"));
    // An exact multiple of the grid, so that scaling turns each cell into a square of 3 by 3
    // pixels.
    preview_->setFixedSize(kColumns * kScale, kRows * kScale);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(preview_, 0, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(placementBox, 1, 0);
    layout->addWidget(conversionBox, 1, 1);
    layout->addLayout(thresholdRow, 2, 0, 1, 2);
    layout->addWidget(invert_, 3, 0, 1, 2);
    layout->addWidget(buttons, 4, 0, 1, 2);

    // setChecked() does not emit idClicked, so the setters can check a button without being called
    // again.
    connect(placements_, &QButtonGroup::idClicked, this,
            [this](int id) { setPlacement(Placement(id)); });
    connect(conversions_, &QButtonGroup::idClicked, this,
            [this](int id) { setConversion(Conversion(id)); });
    // A level that the user sets ends Auto's following of the placement.
    const auto chosenLevel = [this](int threshold) {
        automaticLevel_ = false;
        setThreshold(threshold);
    };
    connect(slider_, &QSlider::valueChanged, this, chosenLevel);
    connect(number_, &QSpinBox::valueChanged, this, chosenLevel);
    connect(automatic, &QPushButton::clicked, this, &ImportDialog::autoThreshold);
    connect(invert_, &QCheckBox::toggled, this, &ImportDialog::setInverted);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes last because it writes to the slider, the number and the preview. It also fills
    // cells_, so result() holds a conversion before the user touches anything.
    autoThreshold();
}

const QImage& ImportDialog::placed() {
    // Each placement is worked out once and kept, which holds good because source_ does not change
    // after construction. Moving the threshold therefore repeats only the conversion.
    auto& picture = placed_[std::size_t(placement_)];
    if (!picture) {
        picture = PlacePicture(source_, placement_);
    }
    return *picture;
}

void ImportDialog::setPlacement(Placement placement) {
    placement_ = placement;
    placements_->button(int(placement))->setChecked(true);
    // The level depends on which pixels the placement shows, so it is computed anew; a level set
    // by hand stays as it is.
    if (automaticLevel_) {
        setThreshold(automaticThreshold());
    }
    update();
}

void ImportDialog::setConversion(Conversion conversion) {
    options_.method = conversion;
    conversions_->button(int(conversion))->setChecked(true);
    update();
}

void ImportDialog::setThreshold(int threshold) {
    options_.threshold = threshold;
    // Without the blockers setValue() would emit valueChanged, and chosenLevel would take it for
    // the user's choice and clear automaticLevel_ straight after Auto had set it. When the user
    // drags the slider to 140, the number follows to 140 silently.
    const QSignalBlocker blockSlider(slider_);
    const QSignalBlocker blockNumber(number_);
    slider_->setValue(threshold);
    number_->setValue(threshold);
    update();
}

void ImportDialog::setInverted(bool inverted) {
    options_.invert = inverted;
    // A call from code would otherwise come back through toggled and convert the picture twice.
    const QSignalBlocker block(invert_);
    invert_->setChecked(inverted);
    update();
}

int ImportDialog::automaticThreshold() {
    // Over the picture's own pixels: the white that Fit puts beside a picture, or that a small
    // one leaves at one to one, would count as a second mode and pull the level up to it.
    const QRect area = PlacedArea(source_, placement_);
    // With no picture area to cut out, the level is taken from the whole placed image.
    return OtsuThreshold(QImagePicture(area.isEmpty() ? placed() : placed().copy(area)));
}

void ImportDialog::autoThreshold() {
    // Set before the level so that later placements keep recomputing it; setThreshold() itself
    // leaves the mode alone.
    automaticLevel_ = true;
    setThreshold(automaticThreshold());
}

// Hides QWidget::update(): a call in this class converts at once instead of scheduling a repaint.
void ImportDialog::update() {
    const bool threshold = options_.method == Conversion::Threshold;
    // The level is kept in options_ while its widgets are disabled, so it is back in force when
    // Threshold is chosen again.
    slider_->setEnabled(threshold);
    number_->setEnabled(threshold);
    ConvertPicture(cells_, QImagePicture(placed()), options_);
    QImage shown(kColumns, kRows, QImage::Format_RGB32);
    // Cells are numbered from 1. Blank and white cells look the same here, as anything but black
    // gets the background colour.
    for (int cell = 1; cell <= kCellCount; ++cell) {
        const Pixel p = PixelOfCell(cell);
        shown.setPixel(
            p.x, p.y,
            cells_.color(cell) == CellColor::Black ? LcdPreview::kInk : LcdPreview::kBackground);
    }
    preview_->setPixmap(QPixmap::fromImage(shown.scaled(preview_->size())));
}

}  // namespace kestrow
