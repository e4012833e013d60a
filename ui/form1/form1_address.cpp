// Address entry and paging: the search-mode options, the decimal address field with its key
// filter and hexadecimal mirror, "go", the paging buttons and Update Graphics.

#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialogs.h"
#include "form1.h"
#include "qt_text.h"

namespace kestrow {

namespace {

// The characters that the decimal field refuses when typed, letter for letter as the field has
// always listed them: some repeat, and u and v are missing, so those two letters pass.
const QString kRejectedCharacters =
    QStringLiteral(R"x(abcdefghijklmnopqrstwxyz!@##$%^&*()(_-=\=|+_,.<>?/;:'[]{}`~)x");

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

void Form1::Option1_Click(int index) {
    Command1->setEnabled(true);
    document_.setSearchMode(SearchMode(index));
    Text1->setEnabled(SearchMode(index) == SearchMode::Manual);
}

void Form1::Text1_KeyPress(QString& key) {
    const QString folded = TrimBlanks(foldAscii(key));
    if (folded.isEmpty() || kRejectedCharacters.contains(folded)) {
        key.clear();
        // A title of the single character 0 leaves the title bar empty; an empty title would
        // show the program's name instead.
        message(QStringLiteral("letter not valid"), QString(QChar(u'\0')), 12);
    }
    document_.mirrorDec();
}

void Form1::Text1_KeyUp() {
    document_.mirrorDec();
}

void Form1::Command2_Click() {
    document_.showPage();
}

void Form1::Command3_Click() {
    document_.stepPage(-1);
}

void Form1::Command4_Click() {
    document_.stepPage(1);
}

void Form1::Command7_Click() {
    document_.pack();
}

}  // namespace kestrow
