/*
 * Ties keys to the panel's buttons, found by object name, so the panel must have built its
 * controls before PanelKeys is made. The shortcuts, those of PictureMenu included, are gathered in
 * actions_, and a key passes two gates: followFocus turns the whole list off while a text field
 * has the focus, and changingCells_ is asked at the moment an action fires.
 */
#include "panel_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "editor_panel.h"
#include "picture_menu.h"

namespace kestrow {

namespace {

constexpr ToolKey kToolKeys[] = {
    {"Pencil", Qt::Key_P},    {"Line", Qt::Key_L},
    {"Rectangle", Qt::Key_R}, {"Filled rectangle", Qt::SHIFT | Qt::Key_R},
    {"Ellipse", Qt::Key_E},   {"Fill", Qt::Key_F},
    {"Text", Qt::Key_T},
};

// A null widget gives false, since qobject_cast passes null through, so a window without a focus
// widget keeps its shortcuts. A spin box is tested for itself because it holds the focus in place
// of its inner line edit.
bool takesText(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

template <typename Widget = QAbstractButton>
Widget* control(QWidget& panel, const QString& name) {
    return panel.findChild<Widget*>(name);
}

}  // namespace

std::span<const ToolKey> ToolKeys() {
    return kToolKeys;
}

PanelKeys::PanelKeys(QWidget& window, QWidget& grid, EditorPanel& panel,
                     std::function<bool()> changingCells)
    : QObject(&window), window_(window), changingCells_(std::move(changingCells)) {
    for (const ToolKey& key : kToolKeys) {
        const QString name = QString::fromLatin1(key.tool);
        // A tool whose option is not found gets neither tooltip nor key; the picture commands
        // below keep their keys even without a button.
        if (QAbstractButton* option = control(panel, name)) {
            option->setToolTip(WithKeys(name, key.keys));
            // As a click on the option would: the panel then takes the tool.
            addKey(name, {key.keys}, [option] { option->click(); });
        }
    }
    const struct {
        QString name;
        QKeyCombination keys;
        void (EditorPanel::*command)();
    } pictureCommands[] = {
        {QString::fromUtf8("Import picture\u2026"), Qt::CTRL | Qt::Key_I,
         &EditorPanel::importChosenFile},
        {QString::fromUtf8("Export picture\u2026"), Qt::CTRL | Qt::Key_E,
         &EditorPanel::exportPicture},
        // The panel's own shortcuts take these keys already.
        {QStringLiteral("Copy picture"), Qt::CTRL | Qt::Key_C, nullptr},
        {QStringLiteral("Paste picture"), Qt::CTRL | Qt::Key_V, nullptr},
    };
    for (const auto& [name, keys, command] : pictureCommands) {
        if (QAbstractButton* button = control(panel, name)) {
            button->setToolTip(WithKeys(name, keys));
        }
        // A null command sets the tooltip alone: a second window shortcut on the same keys would
        // be ambiguous, and Qt would then trigger neither.
        if (command != nullptr) {
            addKey(name, {keys}, [&panel, command] { (panel.*command)(); });
        }
    }

    menu_ = new PictureMenu(window, grid, [this, &panel](const PictureOperation& operation) {
        if (!changingCells_()) {
            panel.applyOperation(operation);
        }
    });
    for (QAction* action : menu_->actions()) {
        actions_.push_back(action);
    }
    for (const PictureOperation& operation : PictureOperations()) {
        if (QAbstractButton* button = control(panel, operation.caption())) {
            button->setToolTip(WithKeys(operation.caption(), operation.keys));
        }
    }
    addKey(QStringLiteral("Picture menu"), {Qt::SHIFT | Qt::Key_F10, Qt::Key_Menu},
           [this] { menu_->popUpOverGrid(); });

    connect(qApp, &QApplication::focusChanged, this, &PanelKeys::followFocus);
    // The signal tells only of later changes, so the state at the start is set here.
    followFocus();
}

void PanelKeys::addKey(const QString& name, const QList<QKeySequence>& keys,
                       const std::function<void()>& command) {
    auto* action = new QAction(name, this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, command] {
        if (!changingCells_()) {
            command();
        }
    });
    window_.addAction(action);
    actions_.push_back(action);
}

void PanelKeys::followFocus() {
    // A disabled action gives up its shortcut, so a P typed in a field arrives there as a letter.
    const bool free = !takesText(window_.focusWidget());
    for (QAction* action : actions_) {
        action->setEnabled(free);
    }
}

}  // namespace kestrow
