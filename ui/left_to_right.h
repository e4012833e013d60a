#pragma once

#include <QString>

namespace kestrow {

// Text of numbers and Latin words, each line marked at both ends as left-to-right, so that a
// right-to-left layout keeps its signs and stops where they stand: "−504" does not become
// "504−", nor "1.  score 0.99" become "score 0.99  .1".
inline QString LeftToRight(const QString& text) {
    constexpr QChar kMark(0x200E);  // LEFT-TO-RIGHT MARK
    QString marked;
    marked.reserve(text.size() + 8);
    marked += kMark;
    for (const QChar c : text) {
        if (c == u'\n') {
            marked += kMark;
            marked += c;
            marked += kMark;
        } else {
            marked += c;
        }
    }
    marked += kMark;
    return marked;
}

}  // namespace kestrow
