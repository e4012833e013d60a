#pragma once

#include <functional>

class QWidget;

namespace kestrow {

// Runs action once, at the turn of the event loop after the window's first frame: the first
// time the window is exposed on the screen, which paints and flushes it whole. A widget that
// its controls cover entirely gets no paint event of its own, so the frame is told by the
// exposure of the window's surface instead.
void AfterFirstFrame(QWidget& window, std::function<void()> action);

// For the start-up benchmark, which times the program from exec to the first frame on screen:
// when the environment variable KESTROW_EXIT_AFTER_FIRST_FRAME is set, the program prints
// "first frame" on standard output once window has been painted for the first time, and
// ends at once. Without the variable this does nothing.
void ReportFirstFrame(QWidget& window);

}  // namespace kestrow
