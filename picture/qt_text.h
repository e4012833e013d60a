#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace kestrow {

// Drops the blanks (spaces only) at both ends; other white space, such as a typed carriage
// return, is kept.
inline QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ') {
        ++first;
    }
    while (last > first && text[last - 1] == u' ') {
        --last;
    }
    return text.mid(first, last - first);
}

// File names cross to core in the file system's own encoding.
inline std::string ToPath(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

inline QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace kestrow
