#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>

#include <vector>

namespace kestrow {

// A push button that keeps a picture of each look that it has shown (enabled, disabled,
// pressed, with the focus), so that a repaint in a look seen before is one copy. Undo and
// Redo turn off and on again with every undo and redo; laying out and drawing their captions
// anew each time would cost more than the rest of the panel's answer to the step.
class KeptLookButton : public QPushButton {
    Q_OBJECT

  public:
    KeptLookButton(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Look {
        QStyle::State state;
        QStyleOptionButton::ButtonFeatures features;
        QSize size;
        QString text;
        QPixmap picture;
    };
    std::vector<Look> looks_;
};

}  // namespace kestrow
