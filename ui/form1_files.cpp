// The file commands: Open and Save of the flash file, and Load BMP; and the questions that
// keep a user's work from being lost on the way.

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

// The indicator and busy_ last exactly as long as operation runs. The guard clears busy_ also when
// operation throws, as it does on a cancel or a file error; it is destroyed before the indicator,
// so the window is no longer busy when the indicator goes.
template <typename Operation>
void Form1::withProgress(const QString& label, Operation&& operation) {
    const auto indicator = dialogs_.progress(label);
    busy_ = true;
    struct NotBusyOnExit {
        bool& busy;
        ~NotBusyOnExit() { busy = false; }
    } notBusy{busy_};
    operation(
        [&](std::int64_t done, std::int64_t total) { return indicator->report(done, total); });
}

// Returns true when the caller may go on and replace the work: nothing was unsaved, the user gave
// it up, or the save succeeded. A save that fails, or whose own dialog is closed, returns false
// like Cancel, so the caller stops.
bool Form1::settleUnsavedWork(const QString& before) {
    if (!hasUnsavedWork()) {
        return true;
    }
    const QString file = image_.loaded() ? FromPath(image_.path()) : QStringLiteral("the picture");
    switch (dialogs_.askToSave(QStringLiteral("Save changes to ") + file +
                               QStringLiteral(" before ") + before + u'?')) {
        case Dialogs::SaveChoice::Save:
            return saveImage();
        case Dialogs::SaveChoice::Discard:
            return true;
        case Dialogs::SaveChoice::Cancel:
            return false;
    }
    // Reached only with a value outside the three choices; it counts as a refusal, which keeps the
    // work.
    return false;
}

void Form1::Command1_Click() {
    // Enabled before the dialog, so it stays enabled when the user cancels.
    Command11->setEnabled(true);
    if (!settleUnsavedWork(QStringLiteral("opening another file"))) {
        return;
    }
    const QString name = dialogs_.openFileName(kFlashFilter);
    if (name.isEmpty()) {
        return;
    }
    openFlashFile(name);
}

// Takes a name from the dialog or from a drop; the callers settle unsaved work first, as nothing
// here asks. After a cancel or a file error it returns before the history, the caption and the
// search are touched.
void Form1::openFlashFile(const QString& name) {
    const QString path = TrimBlanks(name);
    try {
        withProgress(QStringLiteral("Opening ") + path, [&](const ProgressCallback& progress) {
            image_.load(ToPath(path), progress);
        });
    } catch (const CancelledError&) {
        return;
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be opened:") + kLineBreak + path +
                kLineBreak + reasonOf(e));
        return;
    }
    // A new image: the steps of the old one would write into it.
    history_.clear();
    emit imageOpened();
    emit workChanged();
    // Needed for manual search, where nothing else sets the caption; the automatic search replaces
    // it while it runs and puts it back at its end.
    showFileCaption();
    if (searchMode_ == SearchMode::Automatic) {
        Command5_Click();
    }
}

void Form1::Command8_Click() {
    saveImage();
}

// Returns true only once the image has been written. No open image, a closed dialog, a declined
// replacement, a cancel and a file error all give false, which settleUnsavedWork passes on to its
// caller.
bool Form1::saveImage() {
    if (!image_.loaded()) {
        message(QStringLiteral("no flash file is open"));
        return false;
    }
    const QString target = dialogs_.saveFileName(kFlashFilter, FromPath(image_.path()));
    if (target.isEmpty()) {
        return false;
    }
    if (image_.changedOnDisk(ToPath(target)) &&
        !dialogs_.confirm(
            target + QStringLiteral(" has changed on disk since it was opened. Replace it?"))) {
        return false;
    }
    try {
        withProgress(QStringLiteral("Saving ") + target, [&](const ProgressCallback& progress) {
            image_.save(ToPath(target), progress);
        });
    } catch (const CancelledError&) {
        return false;
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be saved:") + kLineBreak + target +
                kLineBreak + reasonOf(e));
        return false;
    }
    emit workChanged();
    return true;
}

// Changes the cells and leaves the image bytes alone: those follow when Command7_Click encodes the
// page.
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
    // The import reads the whole picture, not the corner cut out for Picture1.
    ImportBitmap(cells_, QImagePicture(loaded));
    // Marks the cells as differing from the image bytes, until a page is encoded or decoded.
    cellsChanged_ = true;
    repaintCells();
    message(QStringLiteral("Pls. click Update Graphics Button"), QStringLiteral("Dont Forget!"),
            Dialogs::kOkOnly);
}

}  // namespace kestrow
