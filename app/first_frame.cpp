#include "first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace kestrow {

namespace {

class FirstFrameReporter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // The paint is flushed to the screen once its event has been handled: end at the
            // next turn of the event loop.
            QTimer::singleShot(0, this, [] {
                std::fputs("first frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool reported_ = false;
};

}  // namespace

void ReportFirstFrame(QWidget& window) {
    if (std::getenv("KESTROW_EXIT_AFTER_FIRST_FRAME") != nullptr) {
        window.installEventFilter(new FirstFrameReporter(&window));
    }
}

}  // namespace kestrow
