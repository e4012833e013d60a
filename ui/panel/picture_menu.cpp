/*
 * Makes one action per picture operation and shares it between the window, where its shortcut
 * works, and a menu built when first asked for.
 */
#include "picture_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kestrow {

PictureMenu::PictureMenu(QWidget& window, QWidget& grid, const Apply& apply)
    : QObject(&window), window_(window), grid_(grid) {
    for (const PictureOperation& operation : PictureOperations()) {
        auto* action = new QAction(operation.caption(), this);
        action->setObjectName(operation.caption());
        action->setShortcut(operation.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The reference stays good because the operations stand in a static table; apply is
        // copied.
        connect(action, &QAction::triggered, this, [apply, &operation] { apply(operation); });
        actions_.push_back(action);
    }
    window.addActions(actions_);
}

void PictureMenu::popUpOverGrid() {
    if (menu_ == nullptr) {
        menu_ = new QMenu(QStringLiteral("Picture"), &window_);
        menu_->setObjectName(QStringLiteral("PictureMenu"));
        menu_->setAccessibleName(QStringLiteral("Picture"));
        menu_->addActions(actions_);
    }
    // Opens just inside the part of the grid that is on view, or at the grid's own corner when
    // none is.
    const QRect seen = grid_.visibleRegion().boundingRect();
    const QPoint at = seen.isEmpty() ? QPoint() : seen.topLeft() + QPoint(8, 8);
    menu_->popup(grid_.mapToGlobal(at));
}

}  // namespace kestrow
