#pragma once

#include <QScrollArea>
#include <QSize>

namespace kestrow {

class PanelScroll;

// What the window shows, in a scroll area that fills it: the designed controls at their
// designed places, and right of them, from panelLeft, the room for the panel. Scroll bars
// appear only where the window is smaller than what it must show whole: the designed area and
// the panel at its narrowest. The focus, however it moves, is scrolled into view.
class WindowContent : public QWidget {
    Q_OBJECT

  public:
    WindowContent(PanelScroll* panelArea, int panelLeft);

    // Takes the window's controls, the panel's area among them if there is one.
    void take(const QList<QWidget*>& controls);

    // The designed controls' bounds, from the window's corner.
    QRect designedArea() const { return designed_; }

    // What the content must show whole and what it would show at ease: the panel counts only
    // while it is shown.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // The window's size when it is not maximised, on a screen whose free area is available:
    // the designed area and the whole panel beside it, as far as that area allows; what does
    // not fit scrolls. The panel counts also while it is hidden.
    QSize restoredSize(QSize available);

    // Shows or hides the panel; hidden, the content asks room for the designed area only.
    void setPanelShown(bool shown);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QSize designedSize() const;
    QSize narrowestWithPanel() const;
    QSize wholeWithPanel() const;
    bool panelShown() const;
    void showFocus(QWidget* now);

    QRect designed_;
    PanelScroll* panelArea_ = nullptr;
    int panelLeft_ = 0;
};

// Puts the window's children (the panel's area among them, if any) into a WindowContent inside
// a scroll area that fills the window,
// and gives the window its restored size, centred on the screen.
QScrollArea* ScrollWindowContent(QWidget& window, PanelScroll* panelArea, int panelLeft);

}  // namespace kestrow
