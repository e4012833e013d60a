#pragma once

#include <QPushButton>

namespace kestrow {

// A push button whose caption wraps at word boundaries when it is wider than the button, as
// the design's narrow buttons ("alternate search") expect.
class CaptionButton : public QPushButton {
    Q_OBJECT

  public:
    CaptionButton(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrow
