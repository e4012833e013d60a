#pragma once

class QWidget;

namespace kestrow {

// For the start-up benchmark, which times the program from exec to the first frame on screen:
// when the environment variable KESTROW_EXIT_AFTER_FIRST_FRAME is set, the program prints
// "first frame" on standard output once window has been painted for the first time, and
// ends. Without the variable this does nothing.
void ReportFirstFrame(QWidget& window);

}  // namespace kestrow
