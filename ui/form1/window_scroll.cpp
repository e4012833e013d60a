#include "window_scroll.h"

#include "panel/panel_scroll.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrow {

WindowContent::WindowContent(PanelScroll* panelArea, int panelLeft)
    : panelArea_(panelArea), panelLeft_(panelLeft) {
    setObjectName(QStringLiteral("WindowContent"));
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* /*old*/, QWidget* now) { showFocus(now); });
}

void WindowContent::take(const QList<QWidget*>& controls) {
    // In their order, so that what stood above stays above.
    for (QWidget* control : controls) {
        if (control != panelArea_) {
            designed_ |= control->geometry();
        }
        control->setParent(this);
    }
}

QSize WindowContent::designedSize() const {
    return {designed_.right() + 1, designed_.bottom() + 1};
}

QSize WindowContent::narrowestWithPanel() const {
    QSize size = designedSize();
    if (panelArea_ != nullptr) {
        size.setWidth(std::max(size.width(), panelLeft_ + panelArea_->minimumSizeHint().width()));
    }
    return size;
}

QSize WindowContent::wholeWithPanel() const {
    QSize size = narrowestWithPanel();
    if (panelArea_ != nullptr) {
        const QSize panel = panelArea_->sizeHint();
        size = size.expandedTo({panelLeft_ + panel.width(), panel.height()});
    }
    return size;
}

bool WindowContent::panelShown() const {
    return panelArea_ != nullptr && !panelArea_->isHidden();
}

QSize WindowContent::minimumSizeHint() const {
    return panelShown() ? narrowestWithPanel() : designedSize();
}

QSize WindowContent::sizeHint() const {
    return panelShown() ? wholeWithPanel() : minimumSizeHint();
}

QSize WindowContent::restoredSize(QSize available) {
    const int width = std::min(wholeWithPanel().width(), available.width());
    int height = designed_.bottom() + 1;
    if (panelArea_ != nullptr) {
        height = std::max(height, panelArea_->wholeHeightAt(width - panelLeft_));
    }
    // Narrower than the content's narrowest: the window's scroll bar takes a strip below.
    if (narrowestWithPanel().width() > width) {
        height += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    return {width, std::min(height, available.height())};
}

void WindowContent::setPanelShown(bool shown) {
    if (panelArea_ != nullptr) {
        panelArea_->setVisible(shown);
        updateGeometry();
    }
}

void WindowContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (panelArea_ != nullptr) {
        panelArea_->setGeometry(panelLeft_, 0, width() - panelLeft_, height());
    }
}

void WindowContent::showFocus(QWidget* now) {
    if (now == nullptr || !isAncestorOf(now)) {
        return;
    }
    // The innermost area first: the panel's own scrolling brings the control into the panel's
    // view, the window's then brings that part of the panel into the window's.
    for (QWidget* w = now->parentWidget(); w != nullptr && w != window(); w = w->parentWidget()) {
        // The whole control, not only its current line or cursor, as far as the area holds it.
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            const QRect shown(now->mapTo(area->widget(), QPoint()), now->size());
            area->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 4,
                                shown.height() / 2 + 4);
        }
    }
}

QScrollArea* ScrollWindowContent(QWidget& window, PanelScroll* panelArea, int panelLeft) {
    const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("WindowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // The window paints its grey once beneath everything.
    scroll->viewport()->setAutoFillBackground(false);
    // In the window before the controls move into it: they then stay inside their window, and
    // keep the focus and their places in the Tab order.
    auto* content = new WindowContent(panelArea, panelLeft);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    content->take(controls);

    if (const QScreen* screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        window.resize(content->restoredSize(available.size()));
        window.move(available.center() - window.rect().center());
    }
    return scroll;
}

}  // namespace kestrow
