#include "pages_link.h"

#include <QPointer>
#include <QPushButton>

#include "form1.h"
#include "pages_window.h"

namespace kestrow {

namespace {

// The one place where the Pages window meets the form: everything it is told comes from here.
class PagesLink : public QObject {
  public:
    PagesLink(Form1& form, QPushButton& button) : QObject(&button), form_(form), button_(button) {
        button.setEnabled(form.image().loaded());
        connect(&button, &QPushButton::clicked, this, &PagesLink::open);
        connect(&form, &Form1::workChanged, this, [this] {
            button_.setEnabled(form_.image().loaded());
            showShownPage();
        });
        connect(&form, &Form1::cellsShown, this, &PagesLink::showShownPage);
        connect(&form, &Form1::imageOpened, this, [this] {
            if (window_) {
                window_->setImage(form_.image().bytes());
            }
        });
        connect(&form, &Form1::imageBytesStored, this,
                [this](std::int64_t offset, std::int64_t count) {
                    if (window_) {
                        window_->imageBytesChanged(offset, count);
                    }
                });
    }

  private:
    void open() {
        if (!form_.image().loaded()) {
            return;
        }
        if (!window_) {
            window_ = new PagesWindow(&form_);
            window_->setImage(form_.image().bytes());
            connect(window_, &PagesWindow::pageChosen, &form_, &Form1::showPage);
        }
        window_->setShownPage(form_.pageInsideImage());
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

    // The cells are shown thousands of times a second during a drag; the page is looked up
    // once those that are waiting have been handled.
    void showShownPage() {
        if (window_ && !shownPending_) {
            shownPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    shownPending_ = false;
                    if (window_) {
                        window_->setShownPage(form_.pageInsideImage());
                    }
                },
                Qt::QueuedConnection);
        }
    }

    Form1& form_;
    QPushButton& button_;
    QPointer<PagesWindow> window_;
    bool shownPending_ = false;
};

}  // namespace

void LinkPagesWindow(Form1& form, QPushButton& button) {
    new PagesLink(form, button);
}

}  // namespace kestrow
