#include "design_font.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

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

}  // namespace

QFont DesignFont(int points, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

void FitText(QLabel* label, QSize visible) {
    QFont font = label->font();
    while (!fits(font, label->text(), visible, label->wordWrap()) &&
           font.pointSizeF() - 0.5 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
}

}  // namespace kestrow
