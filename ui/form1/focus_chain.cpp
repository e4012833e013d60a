#include "focus_chain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QWidget>

namespace kestrow {

namespace {

// Of a group of options, only the chosen one is a Tab stop.
void followChoice(QRadioButton* option) {
    option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

void ChainPanelAfter(QWidget& lastDesigned, QWidget& panel) {
    QWidget* previous = &lastDesigned;
    // Depth first in the order the panel made them, which is the order it shows them in.
    for (QWidget* control : panel.findChildren<QWidget*>()) {
        if (auto* option = qobject_cast<QRadioButton*>(control)) {
            followChoice(option);
            QObject::connect(option, &QRadioButton::toggled, option,
                             [option] { followChoice(option); });
        } else if (qobject_cast<QAbstractButton*>(control) != nullptr ||
                   qobject_cast<QAbstractItemView*>(control) != nullptr) {
            control->setFocusPolicy(Qt::StrongFocus);
        } else {
            continue;
        }
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace kestrow
