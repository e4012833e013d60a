/*
 * Builds one action per table entry, shares the actions with the window, and opens the menu at the
 * visible part of the grid.
 */
#include "picture_menu.h"

#include <QAction>

namespace kestrow {

PictureMenu::PictureMenu(QWidget& window, QWidget& grid, const Apply& apply)
    : QMenu(QStringLiteral("Picture"), &window), grid_(grid) {
    setObjectName(QStringLiteral("PictureMenu"));
    setAccessibleName(QStringLiteral("Picture"));
    for (const PictureOperation& operation : PictureOperations()) {
        QAction* action = addAction(operation.caption());
        action->setObjectName(operation.caption());
        action->setShortcut(operation.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The lambda copies apply but holds operation by reference, so the table's entries must
        // outlive the menu.
        connect(action, &QAction::triggered, this, [apply, &operation] { apply(operation); });
    }
    window.addActions(actions());
}

void PictureMenu::popUpOverGrid() {
    const QRect seen = grid_.visibleRegion().boundingRect();
    // With nothing visible, the grid's own origin serves.
    const QPoint at = seen.isEmpty() ? QPoint() : seen.topLeft() + QPoint(8, 8);
    popup(grid_.mapToGlobal(at));
}

}  // namespace kestrow
