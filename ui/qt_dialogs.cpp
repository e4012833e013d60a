/*
 * Shows Qt's message and file dialogs over parent_, turning filters written with bars and
 * semicolons into Qt's form.
 */
#include "qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace kestrow {

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList types;
    // Parts go in pairs, description then patterns: "Bitmap|*.bmp;*.dib" becomes "Bitmap (*.bmp
    // *.dib)". A last part without a partner is dropped, so an empty filter gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        const QString suffix = u'(' + patterns + u')';
        // A description that already ends in the same bracketed patterns isn't given them twice.
        types << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return types.join(u";;");
}

void QtDialogs::messageBox(const QString& text, const QString& title, int style) {
    const auto icon = style == kInformation ? QMessageBox::Information : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent_);
    box.exec();
}

// Cancelling returns a null string.
QString QtDialogs::openFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, {}, {}, QtFileFilter(filter));
}

QString QtDialogs::saveFileName(const QString& filter, const QString& proposed) {
    // QFileDialog asks before it replaces an existing file.
    return QFileDialog::getSaveFileName(parent_, {}, proposed, QtFileFilter(filter));
}

}  // namespace kestrow
