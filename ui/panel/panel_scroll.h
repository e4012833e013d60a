#pragma once

#include <QScrollArea>

#include <vector>

class QGridLayout;

namespace kestrow {

// The panel in a scroll area of its own, its scroll bars appearing only when the panel does
// not fit. The panel's groups of buttons flow into fewer columns (half as many, down to one)
// when the room is narrower than their designed rows, so that the controls fit the room
// rather than run off its edge. Its narrowest is the panel's width with its groups in one
// column, so that it only ever scrolls up and down.
class PanelScroll : public QScrollArea {
    Q_OBJECT

  public:
    explicit PanelScroll(QWidget* panel, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // The height that shows the whole panel in an area of the given width, its groups flowed
    // for that width.
    int wholeHeightAt(int width);

    // How many columns the group with this title now has.
    int columnsOf(const QString& group) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A group's grid of single controls, in their designed order.
    struct Flow {
        QGridLayout* grid;
        std::vector<QWidget*> controls;
        int designedColumns;
        int columns;
    };

    void flowInto(int width);
    static void layOut(Flow& flow, int columns);

    std::vector<Flow> flows_;
    // The panel's width with every group in its designed rows, and with every group in one
    // column.
    int widest_ = 0;
    int narrowest_ = 0;
    bool flowing_ = false;
};

}  // namespace kestrow
