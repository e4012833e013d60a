#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QObject>

#include <functional>
#include <span>
#include <vector>

class QAction;

namespace kestrow {

class EditorPanel;
class PictureMenu;

// A tool's key, by the tool's name (its option's caption and objectName).
struct ToolKey {
    const char* tool;
    QKeyCombination keys;
};

std::span<const ToolKey> ToolKeys();

// The panel's keys in the window: the tool letters, Ctrl+I and Ctrl+E for the picture's
// import and export, and Shift+F10 or the Menu key for the grid's "Picture" menu with the
// operations' own shortcuts. Each control's tooltip names its key. They work wherever no text
// field has the focus, so that a field keeps every key it takes, and do nothing while a stroke
// or a shape is under way, which must end before anything else changes the cells.
class PanelKeys : public QObject {
    Q_OBJECT

  public:
    PanelKeys(QWidget& window, QWidget& grid, EditorPanel& panel,
              std::function<bool()> changingCells);

  private:
    void addKey(const QString& name, const QList<QKeySequence>& keys,
                const std::function<void()>& command);
    void followFocus();

    QWidget& window_;
    std::function<bool()> changingCells_;
    PictureMenu* menu_ = nullptr;
    std::vector<QAction*> actions_;
};

}  // namespace kestrow
