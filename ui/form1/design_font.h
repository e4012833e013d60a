#pragma once

#include <QFont>
#include <QSize>

class QLabel;

namespace kestrow {

// The design's standard font, "MS Sans Serif", at the given size. Linux desktops do not have
// it; the fallbacks are the faces closest to its widths, before the platform's own sans serif,
// which is wider still.
QFont DesignFont(int points, QFont::Weight weight = QFont::Normal);

// Makes the label's text fit whole in the part of the label that the user sees (visible, from
// the label's top-left corner): where the fallback font is wider or taller than the design's,
// the label's font is made smaller, half a point at a time.
void FitText(QLabel* label, QSize visible);

}  // namespace kestrow
