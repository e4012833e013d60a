#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace kestrow {

// What the Pages window is placed by, in the screen's logical pixels, window frames included.
struct PagesRoom {
    QRect available;  // the screen's available area
    QRect main;       // the main window's frame
    // The widths of the main window that show its content at ease (the designed controls and
    // the panel in its narrowest arrangement) and the designed controls alone.
    int mainAtEase = 0;
    int mainDesigned = 0;
    QSize least;   // the Pages window's least size
    QSize wanted;  // and the size it would take
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// Where the Pages window opens: its frame, and the main window's where the main window makes
// room for it.
struct PagesPlace {
    QRect pages;
    std::optional<QRect> main;
};

// Beside the main window where the screen has room for it, on the side that follows in
// reading order first; else in a strip of the whole height at that edge of the screen, with
// the main window beside it in the rest: the main window keeps its content at ease where it
// can, else its designed controls, else as much as the Pages window's least width leaves, and
// what it cannot show scrolls. The Pages window covers nothing of the main window.
PagesPlace PlacePages(const PagesRoom& room);

}  // namespace kestrow
