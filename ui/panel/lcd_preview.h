#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>

#include "cell_grid.h"
#include "lcd_colours.h"

namespace kestrow {

// The picture as the phone shows it: at its real size (1:1) and three times as large (3:1),
// dark pixels on a light LCD background. Blank cells show as white pixels. Where the room is
// narrower than the two side by side, the large view stands below the small one, at the
// largest whole scale (up to 3:1) that the width holds.
class LcdPreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kBackground = kLcdBackground;
    static constexpr QRgb kInk = kLcdInk;
    static constexpr int kLargeScale = 3;
    static constexpr int kGap = 12;

    explicit LcdPreview(const CellGrid& cells, QWidget* parent = nullptr);

    // Where each view stands in the widget.
    QRect smallView() const;
    QRect largeView() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The cells changed: followed once the waiting events are handled, however many changes
    // come before, and repainted only if the picture then differs from the one shown.
    void cellsChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();
    QImage pictureOfCells() const;
    static QRect largeViewFor(int width);

    const CellGrid& cells_;
    QImage shown_;
    // The cells that shown_ was made from: a turn that ends on them has nothing to redo.
    CellGrid shownCells_;
    bool pending_ = false;
};

// The cells at their real size in the LCD's colours; blank cells show as background.
QImage LcdPicture(const CellGrid& cells);
// The page that starts at offset in image, decoded as the editor would show it; bytes past the
// image's end show as background.
QImage LcdPageAt(std::span<const std::uint8_t> image, std::int64_t offset);

}  // namespace kestrow
