#pragma once

#include <QObject>

#include <functional>

#include "operation_table.h"

class QAction;
class QMenu;
class QWidget;

namespace kestrow {

// The grid's "Picture" menu: every whole-picture operation with its shortcut, opened from the
// keyboard (Shift+F10 or the Menu key) over the grid, where a right click paints white as
// designed. Its actions stand in the window from the start, so that their shortcuts work
// there; the menu itself is made when it is first opened.
class PictureMenu : public QObject {
    Q_OBJECT

  public:
    using Apply = std::function<void(const PictureOperation&)>;

    PictureMenu(QWidget& window, QWidget& grid, const Apply& apply);

    const QList<QAction*>& actions() const { return actions_; }

    // Opens the menu over the part of the grid that can be seen.
    void popUpOverGrid();

  private:
    QWidget& window_;
    QWidget& grid_;
    QList<QAction*> actions_;
    QMenu* menu_ = nullptr;
};

}  // namespace kestrow
