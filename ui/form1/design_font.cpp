#include "design_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrow {

namespace {

// Below this a label is no longer readable; a text that does not fit even then is shown cut.
constexpr qreal kSmallestPoints = 6;

bool fits(const QFont& font, const QString& text, QSize box, bool wraps) {
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0);
    const QRect needed =
        QFontMetrics(font).boundingRect(QRect(0, 0, box.width(), 10000), flags, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// The largest size, in half points from the designed one down, at which the text fits; the
// smallest readable one when none does. Each size measured loads a font of its own, which at
// start-up costs more than building the rest of the window: the search starts where the text's
// width at the designed size says it would fit (or its area, when it wraps) and moves from
// there, so that it measures two or three sizes instead of every one on the way down.
QFont largestFitting(const QFont& designed, const QString& text, QSize box, bool wraps) {
    const auto at = [&](qreal points) {
        QFont font = designed;
        font.setPointSizeF(points);
        return font;
    };
    const qreal top = designed.pointSizeF();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0);
    const QRect needed =
        QFontMetrics(designed).boundingRect(QRect(0, 0, box.width(), 10000), flags, text);
    if (needed.width() <= box.width() && needed.height() <= box.height()) {
        return designed;
    }
    const qreal widthRatio = needed.width() > 0 ? qreal(box.width()) / needed.width() : 1;
    const qreal heightRatio = needed.height() > 0 ? qreal(box.height()) / needed.height() : 1;
    const qreal ratio = wraps ? std::sqrt(std::min<qreal>(1, widthRatio * heightRatio))
                              : std::min({qreal(1), widthRatio, heightRatio});
    // On the grid of half points below the designed size, never above it nor below the least.
    qreal points = top - 0.5 * std::ceil((top - top * ratio) / 0.5);
    points = std::clamp(points, kSmallestPoints, std::max(kSmallestPoints, top - 0.5));
    if (fits(at(points), text, box, wraps)) {
        while (points + 0.5 < top && fits(at(points + 0.5), text, box, wraps)) {
            points += 0.5;
        }
    } else {
        while (points - 0.5 >= kSmallestPoints && !fits(at(points), text, box, wraps)) {
            points -= 0.5;
        }
    }
    return at(points);
}

// The design's face and its likenesses, those that this system has: for a first family that it
// lacks, Qt asks fontconfig for that family's own likenesses before it tries the next one in the
// list, which then matches all the same; the question costs the start-up more than a row of
// controls. With none of them installed, the list is asked for whole.
const QStringList& designFamilies() {
    static const QStringList families = [] {
        const QStringList wanted = {QStringLiteral("MS Sans Serif"),
                                    QStringLiteral("Microsoft Sans Serif"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
        const QStringList installed = QFontDatabase::families();
        QStringList found;
        for (const QString& family : wanted) {
            if (installed.contains(family, Qt::CaseInsensitive)) {
                found << family;
            }
        }
        return found.isEmpty() ? wanted : found;
    }();
    return families;
}

}  // namespace

QFont DesignFont(int points, QFont::Weight weight) {
    QFont font;
    font.setFamilies(designFamilies());
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

void FitText(QLabel* label, QSize visible) {
    // Measuring a text at several sizes costs more than building the rest of the window, and
    // the fonts do not change while the program runs: each fit is worked out once. The window
    // fits a handful of labels, so the fits are looked up in a short list, compared field by
    // field: a key spelled out as text would cost more than the lookup saves.
    struct Fit {
        QFont designed;
        QString text;
        QSize visible;
        bool wraps;
        QFont fitted;
    };
    static std::vector<Fit> fits;
    const QFont designed = label->font();
    const bool wraps = label->wordWrap();
    auto known = std::find_if(fits.begin(), fits.end(), [&](const Fit& fit) {
        return fit.visible == visible && fit.wraps == wraps && fit.text == label->text() &&
               fit.designed == designed;
    });
    if (known == fits.end()) {
        fits.push_back({designed, label->text(), visible, wraps,
                        largestFitting(designed, label->text(), visible, wraps)});
        known = fits.end() - 1;
    }
    label->setFont(known->fitted);
}

}  // namespace kestrow
