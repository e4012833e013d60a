// Address entry and paging: the search-mode options, the decimal address field with its key
// filter and hexadecimal mirror, "go", the paging buttons and Update Graphics.

#include <QLineEdit>
#include <QPushButton>

#include "cell_grid_view.h"
#include "dialogs.h"
#include "form1.h"
#include "number_text.h"
#include "page_codec.h"
#include "qt_text.h"

namespace kestrow {

namespace {

constexpr int kPageStep = kPageBytes;

// The characters that the decimal field refuses when typed, letter for letter as the field has
// always listed them: some repeat, and u and v are missing, so those two letters pass.
const QString kRejectedCharacters =
    QStringLiteral(R"x(abcdefghijklmnopqrstwxyz!@##$%^&*()(_-=\=|+_,.<>?/;:'[]{}`~)x");

// The hexadecimal mirror of a decimal address; empty when the address has no 32-bit form.
QString hexMirror(const QString& decimal) {
    const auto whole = WholeNumber(ParseNumber(decimal.toStdString()));
    return whole ? QString::fromStdString(HexText(*whole)) : QString();
}

// Lower-cases the ASCII letters only: the rejected list holds nothing else, and Unicode's own
// folding would turn a character from outside ASCII, such as the Kelvin sign, into one of its
// letters.
QString foldAscii(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return folded;
}

}  // namespace

double Form1::pageAddress() const {
    return ParseNumber(Text1->text().toStdString());
}

void Form1::Option1_Click(int index) {
    Command1->setEnabled(true);
    searchMode_ = SearchMode(index);
    Text1->setEnabled(searchMode_ == SearchMode::Manual);
}

void Form1::Text1_KeyPress(QString& key) {
    const QString folded = TrimBlanks(foldAscii(key));
    if (folded.isEmpty() || kRejectedCharacters.contains(folded)) {
        key.clear();
        // A title of the single character 0 leaves the title bar empty; an empty title would
        // show the program's name instead.
        message(QStringLiteral("letter not valid"), QString(QChar(u'\0')), 12);
    }
    Text2->setText(hexMirror(Text1->text()));
}

void Form1::Text1_KeyUp() {
    Text2->setText(hexMirror(Text1->text()));
}

void Form1::Command2_Click() {
    // The cells painted before a failing byte show too.
    struct RepaintOnExit {
        Form1* form;
        ~RepaintOnExit() { form->repaintCells(); }
    } repaint{this};
    DecodePage(image_, pageAddress(), cells_);
    cellsChanged_ = false;
}

void Form1::page(int step) {
    // A step from an address too large for a double leaves no number to show or use; the text
    // is made before the fields change, so they then keep what they held.
    Text1->setText(QString::fromStdString(DecimalText(pageAddress() + step)));
    Text2->setText(hexMirror(Text1->text()));
    Command2_Click();
}

void Form1::showPage(std::int64_t offset) {
    guardedCall([&] {
        asPageStep([&] {
            Text1->setText(QString::fromStdString(DecimalText(offset)));
            Text1_KeyUp();
            Command2_Click();
        });
    });
}

void Form1::Command3_Click() {
    page(-kPageStep);
}

void Form1::Command4_Click() {
    page(kPageStep);
}

void Form1::Command7_Click() {
    EncodePage(image_, pageAddress(), cells_);
    cellsChanged_ = false;
    emit workChanged();
}

}  // namespace kestrow
