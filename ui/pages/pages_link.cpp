#include "pages_link.h"

#include <QPushButton>
#include <QStyle>

#include <memory>

#include "connect_guarded.h"
#include "editor_document.h"
#include "form1/window_scroll.h"
#include "pages_window.h"

namespace kestrow {

namespace {

// The one place where the Pages window meets the document: everything it is told comes from
// here. The link owns the window: it lives in the panel, which Form1 deletes before the
// document, so that no Pages window ever holds the bytes of an image that is gone.
class PagesLink : public QObject {
  public:
    PagesLink(EditorDocument& document, QPushButton& button, const SlotGuard& guard)
        : QObject(&button), document_(document), button_(button), guard_(guard) {
        button.setEnabled(document.isOpen());
        connectGuarded(&button, &QPushButton::clicked, this, guard, [this] { open(); });
        connect(&document, &EditorDocument::workChanged, this, [this] {
            button_.setEnabled(document_.isOpen());
            showShownPage();
        });
        connect(&document, &EditorDocument::fieldsChanged, this, &PagesLink::showShownPage);
        connect(&document, &EditorDocument::imageReplaced, this, [this] {
            if (window_) {
                window_->setImage(document_.image().bytes());
            }
        });
        connect(&document, &EditorDocument::bytesStored, this,
                [this](std::int64_t offset, std::int64_t count) {
                    if (window_) {
                        window_->imageBytesChanged(offset, count);
                    }
                });
    }

  private:
    // The main window's widths that show its content at ease, the designed controls with
    // the panel at its narrowest, and the designed controls alone.
    static std::pair<int, int> mainWidths(const QWidget& form) {
        const auto* content = form.findChild<const WindowContent*>();
        if (content == nullptr) {
            return {0, 0};
        }
        // With room for the window's vertical scroll bar, which a low screen shows.
        const int bar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return {content->minimumSizeHint().width() + bar,
                content->designedArea().right() + 1 + bar};
    }

    void open() {
        if (!document_.isOpen()) {
            return;
        }
        if (!window_) {
            window_ = std::make_unique<PagesWindow>(button_.window());
            window_->setMainWidths([form = button_.window()] { return mainWidths(*form); });
            window_->setImage(document_.image().bytes());
            connectGuarded(window_.get(), &PagesWindow::pageChosen, this, guard_,
                           [this](std::int64_t offset) { document_.showPageAt(offset); });
        }
        window_->setShownPage(document_.shownPageInsideImage());
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

    // The fields change at every key typed into Dec, and a step that shows a page tells
    // several changes; the page is looked up once those that are waiting have been handled.
    void showShownPage() {
        if (window_ && !shownPending_) {
            shownPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    shownPending_ = false;
                    if (window_) {
                        window_->setShownPage(document_.shownPageInsideImage());
                    }
                },
                Qt::QueuedConnection);
        }
    }

    EditorDocument& document_;
    QPushButton& button_;
    const SlotGuard& guard_;
    std::unique_ptr<PagesWindow> window_;
    bool shownPending_ = false;
};

}  // namespace

void LinkPagesWindow(EditorDocument& document, QPushButton& button, const SlotGuard& guard) {
    new PagesLink(document, button, guard);
}

}  // namespace kestrow
