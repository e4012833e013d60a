#include "first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kestrow {

namespace {

class FirstFrameWatch : public QObject {
  public:
    FirstFrameWatch(QWidget& window, std::function<void()> action)
        : QObject(&window), window_(window), action_(std::move(action)) {
        window.installEventFilter(this);
        watchSurface();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            watchSurface();
        } else if (watched == surface_ && event->type() == QEvent::Expose &&
                   surface_->isExposed() && !done_) {
            done_ = true;
            window_.removeEventFilter(this);
            surface_->removeEventFilter(this);
            // The frame is painted and flushed while this event is handled: act at the next
            // turn of the event loop.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> action = std::move(action_);
                deleteLater();
                action();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // The window's surface exists once the window is first shown.
    void watchSurface() {
        if (surface_ == nullptr && window_.windowHandle() != nullptr) {
            surface_ = window_.windowHandle();
            surface_->installEventFilter(this);
        }
    }

    QWidget& window_;
    std::function<void()> action_;
    QWindow* surface_ = nullptr;
    bool done_ = false;
};

}  // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> action) {
    new FirstFrameWatch(window, std::move(action));
}

void ReportFirstFrame(QWidget& window) {
    if (std::getenv("KESTROW_EXIT_AFTER_FIRST_FRAME") != nullptr) {
        AfterFirstFrame(window, [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
            // At once: what the program does after its first frame (the panel that follows
            // it, taking the window down) is no part of the time to that frame.
            std::_Exit(0);
        });
    }
}

}  // namespace kestrow
