/*
 * Builds the two fixed texts, help and about, each as a list of lines joined with carriage return
 * and line feed. Both functions assemble their text anew on each call and share only the line
 * break, so lines can be added or removed in a list without touching the joining.
 */
#include "info_texts.h"

#include "kestrow_version.h"

#include <QStringList>

namespace kestrow {

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
}

QString HelpText() {
    const QStringList lines = {
        QStringLiteral("Its Very Easy"),
        QStringLiteral("You just open an fls file patched by V4ntrel"),
        QStringLiteral("then use the automatic option"),
        QStringLiteral("..if your file is not patched with Vantrel.."),
        QStringLiteral("You can use the manual search..by entering the address in dec. format"),
        QStringLiteral("and dali d b?...enjoy "),
        QString(),
        QStringLiteral("dont use this for destructing or else..."),
        QStringLiteral("grwwww..!!"),
    };
    // join puts breaks only between entries, so the added one ends the last line: nine entries
    // give eight breaks from join and nine in all.
    return lines.join(kLineBreak) + kLineBreak;
}

QString AboutText() {
    const QStringList lines = {
        QStringLiteral("Kestrow ") + QString::fromLatin1(kVersion) +
            QStringLiteral(", written by Pemberlo"),
        QStringLiteral("made in the little town of Exampleton"),
        QStringLiteral("mail pemberlo@example.org or call 555-0142"),
        QStringLiteral(" "),
        QStringLiteral("greetings to all members of the Kestrow modders' circle - www.example.org"),
        QStringLiteral("thanks to every user and tester: the first brave flashers, the bug "
                       "hunters and the patient pixel artists"),
        QStringLiteral(" hello to the two corner phone shops that lent us their test handsets"),
        QStringLiteral("dedicated to everyone who keeps a backup of their firmware"),
        QStringLiteral("and to my idols: the makers of the tools that taught me"),
    };
    // No break is added after the last line here, unlike in HelpText.
    return lines.join(kLineBreak);
}

}  // namespace kestrow
