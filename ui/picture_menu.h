#pragma once

#include <QMenu>

#include <functional>

#include "operation_table.h"

namespace kestrow {

// The grid's "Picture" menu: every whole-picture operation with its shortcut, opened from the
// keyboard (Shift+F10 or the Menu key) over the grid, where a right click paints white as
// designed. Its actions also stand in the window, so that their shortcuts work there.
class PictureMenu : public QMenu {
    Q_OBJECT

  public:
    using Apply = std::function<void(const PictureOperation&)>;

    PictureMenu(QWidget& window, QWidget& grid, const Apply& apply);

    // Opens the menu over the part of the grid that can be seen.
    void popUpOverGrid();

  private:
    QWidget& grid_;
};

}  // namespace kestrow
