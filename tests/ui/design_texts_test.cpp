// Every designed text shows whole in the box where the user sees it, with the fonts that this
// machine has: measured with the control's own font, against the part of the control that no
// other control covers.

#include <QAbstractButton>
#include <QLabel>
#include <QStyleOptionButton>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::FormTest;

class DesignTextsTest : public FormTest {
  protected:
    // The area inside a button in which the style draws its caption.
    static QRect captionArea(QAbstractButton* b) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const bool radio = b->inherits("QRadioButton");
        const QRect area = b->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, b);
        return area;
    }

    static void expectFits(const char* name, const QString& text, const QFont& font, QSize box,
                           bool wraps) {
        SCOPED_TRACE(name);
        const QFontMetrics metrics(font);
        const int flags = Qt::AlignLeft | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0);
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 10000), flags, text);
        EXPECT_LE(needed.width(), box.width()) << text.toStdString();
        EXPECT_LE(needed.height(), box.height()) << text.toStdString();
    }
};

TEST_F(DesignTextsTest, EveryDesignedCaptionShowsWholeInItsVisibleBox) {
    for (const char* name :
         {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8",
          "Command9", "Command10", "Command11", "Option1(0)", "Option1(1)"}) {
        auto* b = control<QAbstractButton>(name);
        const bool wraps = b->inherits("kestrow::CaptionButton");
        expectFits(name, b->text(), b->font(), captionArea(b).size(), wraps);
    }
    // Labels that run under a field or a button show only up to its left edge.
    struct Label {
        const char* name;
        const char* coveredBy;
    };
    for (const Label& l :
         {Label{"Label2", "Text2"}, Label{"Label3", "Text1"}, Label{"Label4", "Command2"},
          Label{"Label5", nullptr}, Label{"Label6", nullptr}}) {
        auto* label = control<QLabel>(l.name);
        QSize box = label->contentsRect().size();
        if (l.coveredBy != nullptr) {
            box.setWidth(control(l.coveredBy)->x() - label->x());
        }
        expectFits(l.name, label->text(), label->font(), box, label->wordWrap());
    }
}

}  // namespace
}  // namespace kestrow
