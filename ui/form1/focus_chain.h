#pragma once

class QWidget;

namespace kestrow {

// Lets Tab go on from the last designed control into the panel and, after the panel's last
// control, round to the first designed one; Shift+Tab goes the same way back. The designed
// controls keep their order among themselves. In the panel the order is its reading order:
// the tools (one stop, at the chosen tool; the arrow keys move inside the group), then the
// operations, the picture commands and the history.
void ChainPanelAfter(QWidget& lastDesigned, QWidget& panel);

}  // namespace kestrow
