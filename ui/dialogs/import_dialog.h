#pragma once

#include <QDialog>

#include <array>
#include <optional>

#include "cell_grid.h"
#include "grey_conversion.h"
#include "picture_placement.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace kestrow {

// Brings any picture onto the cells: its placement on the screen, its conversion to black and
// white and whether to invert it, with a preview at 3:1 that follows every option.
class ImportDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ImportDialog(ImportSource source, QWidget* parent = nullptr);

    // The cells as the preview shows them.
    const CellGrid& result() const { return cells_; }

    void setPlacement(Placement placement);
    void setConversion(Conversion conversion);
    void setThreshold(int threshold);
    void setInverted(bool inverted);
    // Sets the threshold to Otsu's of the placed picture's own pixels, and keeps it so as the
    // placement changes until a level is set by hand.
    void autoThreshold();

  private:
    int automaticThreshold();
    const QImage& placed();
    void update();

    ImportSource source_;
    std::array<std::optional<QImage>, 4> placed_;  // by placement, made when first needed
    Placement placement_ = Placement::Fit;
    ConversionOptions options_;
    bool automaticLevel_ = true;
    CellGrid cells_;

    QButtonGroup* placements_ = nullptr;
    QButtonGroup* conversions_ = nullptr;
    QSlider* slider_ = nullptr;
    QSpinBox* number_ = nullptr;
    QCheckBox* invert_ = nullptr;
    QLabel* preview_ = nullptr;
};

}  // namespace kestrow
