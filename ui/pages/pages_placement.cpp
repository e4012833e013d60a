/*
 * Works out window frames from plain numbers and moves no window itself: it tries the free space
 * on each side of the main window, then falls back to splitting the screen's width.
 */
#include "pages_placement.h"

#include <algorithm>

namespace kestrow {

namespace {

// Between the Pages window and the main window.
constexpr int kGap = 8;

}  // namespace

PagesPlace PlacePages(const PagesRoom& room) {
    const QRect& screen = room.available;
    const QSize least = room.least.boundedTo(screen.size());
    // Capping at the screen also keeps the clamp below valid, its lower bound never above its
    // upper.
    const QSize wanted = room.wanted.expandedTo(least).boundedTo(screen.size());
    const bool rightFirst = room.direction != Qt::RightToLeft;

    // QRect::right() is the last column inside: a screen ending at 1919 and a main window ending
    // at 1199 leave 1919 - 1199 - 8 = 712.
    const int rightRoom = screen.right() - room.main.right() - kGap;
    const int leftRoom = room.main.left() - screen.left() - kGap;
    for (const bool right : {rightFirst, !rightFirst}) {
        const int width = std::min(right ? rightRoom : leftRoom, wanted.width());
        if (width < least.width()) {
            continue;
        }
        const int left = right ? room.main.right() + 1 + kGap : room.main.left() - kGap - width;
        const int top =
            std::clamp(room.main.top(), screen.top(), screen.bottom() - wanted.height() + 1);
        return {QRect(left, top, width, wanted.height()), std::nullopt};
    }

    // The main window gives up a strip of the screen.
    const auto leaving = [&](int mainWidth) { return screen.width() - mainWidth - kGap; };
    int width = least.width();
    if (leaving(room.mainAtEase) >= least.width()) {
        width = leaving(room.mainAtEase);
    } else if (leaving(room.mainDesigned) >= least.width()) {
        width = leaving(room.mainDesigned);
    }
    // Width beyond the wanted size goes to the main window.
    width = std::min(width, wanted.width());
    const int mainWidth = std::max(0, screen.width() - width - kGap);
    QRect pages(screen.topLeft(), QSize(width, screen.height()));
    // Both start at the left edge; moving one right opens the gap.
    QRect main(screen.topLeft(), QSize(mainWidth, screen.height()));
    (rightFirst ? pages : main).moveRight(screen.right());
    return {pages, main};
}

}  // namespace kestrow
