#include "design_font.h"

#include <QFontMetrics>
#include <QHash>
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
    // Measuring a text at several sizes costs more than building the rest of the window, and
    // the fonts do not change while the program runs: each fit is worked out once.
    static QHash<QString, QFont> fitted;
    const QFont designed = label->font();
    const QString key = designed.key() + u'|' + label->text() + u'|' +
                        QString::number(visible.width()) + u'x' +
                        QString::number(visible.height()) + (label->wordWrap() ? u'w' : u'-');
    auto known = fitted.constFind(key);
    if (known == fitted.constEnd()) {
        QFont font = designed;
        while (!fits(font, label->text(), visible, label->wordWrap()) &&
               font.pointSizeF() - 0.5 >= kSmallestPoints) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        known = fitted.insert(key, font);
    }
    label->setFont(*known);
}

}  // namespace kestrow
