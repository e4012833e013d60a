#pragma once

#include <QString>
#include <QWidget>

namespace kestrow {

// A control found by its name: by the tests (objectName) and by screen readers (its
// accessible name), which both read the same text.
template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

}  // namespace kestrow
