#include "kept_look_button.h"

#include <QEvent>
#include <QPainter>
#include <QStylePainter>

#include <algorithm>

namespace kestrow {

namespace {

// A button has few looks; more than this means that something else changes, such as its size
// while a window is resized, and the old pictures are let go.
constexpr std::size_t kMostLooks = 8;

}  // namespace

KeptLookButton::KeptLookButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void KeptLookButton::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionButton option;
    initStyleOption(&option);
    const auto kept = std::find_if(looks_.begin(), looks_.end(), [&](const Look& look) {
        return look.state == option.state && look.features == option.features &&
               look.size == size() && look.text == option.text;
    });
    if (kept == looks_.end()) {
        if (looks_.size() == kMostLooks) {
            looks_.clear();
        }
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // What QPushButton itself paints, on the picture instead of the window.
            QStylePainter painter(&picture, this);
            // A painter on a widget takes the widget's font and direction; on a picture, it
            // must be told them.
            painter.setFont(font());
            painter.setLayoutDirection(layoutDirection());
            painter.drawControl(QStyle::CE_PushButton, option);
        }
        looks_.push_back({option.state, option.features, size(), option.text, std::move(picture)});
        QPainter(this).drawPixmap(0, 0, looks_.back().picture);
        return;
    }
    QPainter(this).drawPixmap(0, 0, kept->picture);
}

void KeptLookButton::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::LocaleChange:
            looks_.clear();
            break;
        default:
            break;
    }
    QPushButton::changeEvent(event);
}

}  // namespace kestrow
