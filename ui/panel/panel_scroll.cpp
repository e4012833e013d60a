/*
 * Rearranges the panel's groups of buttons to suit the width at hand and scrolls what still does
 * not fit. The constructor picks the groups that can flow and measures the panel before the scroll
 * area takes it over. After that, a resize of the viewport reaches eventFilter, which settles on a
 * width; flowInto then chooses each group's columns and layOut moves the buttons.
 */
#include "panel_scroll.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace kestrow {

PanelScroll::PanelScroll(QWidget* panel, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("PanelScroll"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    for (auto* box : panel->findChildren<QGroupBox*>()) {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (grid == nullptr) {
            continue;
        }
        Flow flow{grid, {}, 0, 0};
        bool single = true;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            QWidget* control = grid->itemAt(i)->widget();
            // A spacer or a nested layout has no widget, and rules its group out just as a
            // spanning control does.
            single = single && control != nullptr && rows == 1 && columns == 1;
            flow.controls.push_back(control);
            flow.designedColumns = std::max(flow.designedColumns, column + 1);
        }
        // A group whose controls span several cells keeps its own arrangement.
        if (single && !flow.controls.empty()) {
            flow.columns = flow.designedColumns;
            flows_.push_back(flow);
        }
    }
    // Must come first, while the groups still stand as designed; the loops below narrow them to
    // measure narrowest_, then put them back.
    widest_ = std::max(panel->sizeHint().width(), panel->minimumSizeHint().width());
    for (Flow& flow : flows_) {
        layOut(flow, 1);
    }
    narrowest_ = panel->minimumSizeHint().width();
    for (Flow& flow : flows_) {
        layOut(flow, flow.designedColumns);
    }
    setWidget(panel);
    viewport()->installEventFilter(this);
}

QSize PanelScroll::minimumSizeHint() const {
    return {narrowest_ + verticalScrollBar()->sizeHint().width(),
            horizontalScrollBar()->sizeHint().height()};
}

QSize PanelScroll::sizeHint() const {
    return {widest_, widget()->heightForWidth(widest_)};
}

// Leaves the groups flowed for this width, which eventFilter relies on when the height fits.
int PanelScroll::wholeHeightAt(int width) {
    flowInto(width);
    QWidget* panel = widget();
    const int inner = std::max(width, panel->minimumSizeHint().width());
    return panel->hasHeightForWidth() ? panel->heightForWidth(inner) : panel->sizeHint().height();
}

int PanelScroll::columnsOf(const QString& group) const {
    for (const Flow& flow : flows_) {
        if (auto* box = qobject_cast<QGroupBox*>(flow.grid->parentWidget());
            box && box->title() == group) {
            return flow.columns;
        }
    }
    return 0;
}

bool PanelScroll::eventFilter(QObject* watched, QEvent* event) {
    // Flowing can show or hide the scroll bar and so resize the viewport again; flowing_ keeps
    // that inner resize from starting another round.
    if (watched == viewport() && event->type() == QEvent::Resize && !flowing_) {
        flowing_ = true;
        // Flowed for the whole width the panel fits in without its scroll bar, which then goes;
        // otherwise a bar that came while the room was low would stay for good, its own width
        // keeping the groups in the narrower rows that need it.
        const QScrollBar* bar = verticalScrollBar();
        const int whole = viewport()->width() + (bar->isVisible() ? bar->width() : 0);
        // With a viewport 300 wide beside a bar of 16, the panel is tried at 316, and flowed again
        // for 300 only if it is too high there. Without a bar the trial is skipped.
        if (whole == viewport()->width() || wholeHeightAt(whole) > viewport()->height()) {
            flowInto(viewport()->width());
        }
        flowing_ = false;
    }
    return QScrollArea::eventFilter(watched, event);
}

void PanelScroll::flowInto(int width) {
    const QMargins margins =
        widget()->layout() ? widget()->layout()->contentsMargins() : QMargins();
    const int room = width - margins.left() - margins.right();
    for (Flow& flow : flows_) {
        QWidget* box = flow.grid->parentWidget();
        // Starting from the designed count lets a group widen again when room returns. Halving
        // rounds down: 5 columns become 2, then 1, which stays even if too wide.
        int columns = flow.designedColumns;
        layOut(flow, columns);
        while (columns > 1 && box->minimumSizeHint().width() > room) {
            columns = std::max(1, columns / 2);
            layOut(flow, columns);
        }
    }
}

void PanelScroll::layOut(Flow& flow, int columns) {
    if (flow.columns == columns) {
        return;
    }
    while (flow.grid->count() > 0) {
        // Deletes the layout's item only; the button lives on and is added again below.
        delete flow.grid->takeAt(0);
    }
    for (std::size_t i = 0; i < flow.controls.size(); ++i) {
        // Fills row by row, counting from 0: in 2 columns, control 5 lands in row 2, column 1.
        flow.grid->addWidget(flow.controls[i], int(i) / columns, int(i) % columns);
    }
    flow.columns = columns;
    // What the panel's layout knows of the group's size is out of date now, also before the
    // panel is first shown.
    QWidget* box = flow.grid->parentWidget();
    box->updateGeometry();
    if (QLayout* outer = box->parentWidget() ? box->parentWidget()->layout() : nullptr) {
        outer->invalidate();
    }
}

}  // namespace kestrow
