// The file commands: Open and Save of the flash file, and Load BMP.

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "bitmap_import.h"
#include "cell_grid_view.h"
#include "dialogs.h"
#include "errors.h"
#include "form1.h"
#include "picture_loader.h"
#include "qimage_picture.h"
#include "qt_text.h"

namespace kestrow {

namespace {

const QString kFlashFilter = QStringLiteral("flash Files (*.fls)|*.fls");
const QString kBitmapFilter = QStringLiteral("flash Files (*.bmp)|*.bmp");
const QString kLineBreak = QStringLiteral("\r\n");

QString reasonOf(const FileError& e) {
    return QString::fromLocal8Bit(e.reason());
}

}  // namespace

void Form1::Command1_Click() {
    // Enabled before the dialog, so it stays enabled when the user cancels.
    Command11->setEnabled(true);
    const QString name = dialogs_.openFileName(kFlashFilter);
    if (name.isEmpty()) {
        return;
    }
    const QString path = TrimBlanks(name);
    try {
        image_.load(ToPath(path));
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be opened:") + kLineBreak + path +
                kLineBreak + reasonOf(e));
        return;
    }
    showFileCaption();
    if (searchMode_ == SearchMode::Automatic) {
        Command5_Click();
    }
}

void Form1::Command8_Click() {
    if (!image_.loaded()) {
        message(QStringLiteral("no flash file is open"));
        return;
    }
    const QString target = dialogs_.saveFileName(kFlashFilter, FromPath(image_.path()));
    if (target.isEmpty()) {
        return;
    }
    try {
        image_.save(ToPath(target));
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be saved:") + kLineBreak + target +
                kLineBreak + reasonOf(e));
    }
}

void Form1::Command6_Click() {
    const QString name = dialogs_.openFileName(kBitmapFilter);
    if (name.isEmpty()) {
        return;
    }
    QString error;
    const QImage loaded = ReadPicture(name, &error);
    if (loaded.isNull()) {
        message(QStringLiteral("The picture could not be loaded:") + kLineBreak + name +
                kLineBreak + error);
        return;
    }
    // Only the top-left corner fits in the picture area, and only that is kept on screen.
    Picture1->setPixmap(QPixmap::fromImage(
        loaded.copy(QRect(QPoint(0, 0), Picture1->contentsRect().size()) & loaded.rect())));
    ImportBitmap(cells_, QImagePicture(loaded));
    Label1->repaintAll();
    message(QStringLiteral("Pls. click Update Graphics Button"), QStringLiteral("Dont Forget!"),
            Dialogs::kOkOnly);
}

}  // namespace kestrow
