// The file commands: Open and Save of the flash file, and Load BMP; and the questions that
// keep a user's work from being lost on the way.

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "dialogs/dialogs.h"
#include "document_error.h"
#include "errors.h"
#include "form1.h"
#include "picture_loader.h"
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

// Being defined in this source file, the template can be instantiated only here. The indicator is
// a local, so it is destroyed when the operation returns or throws, before a caller's catch block
// shows its message.
template <typename Operation>
void Form1::withProgress(const QString& label, Operation&& operation) {
    const auto indicator = dialogs_.progress(label);
    // The callback borrows the indicator by reference, so an operation must not keep it after
    // returning. What report returns goes back to the operation.
    operation(
        [&](std::int64_t done, std::int64_t total) { return indicator->report(done, total); });
}

// The open change is ended first, so that the check for unsaved work sees the document after it.
bool Form1::settleUnsavedWork(const QString& before) {
    document_.endOpenChange();
    if (!hasUnsavedWork()) {
        return true;
    }
    // With nothing open there is nothing to save the cells into.
    if (!document_.isOpen()) {
        return dialogs_.askToDiscard(QStringLiteral("Discard the changes to the picture before ") +
                                     before + u'?');
    }
    switch (dialogs_.askToSave(QStringLiteral("Save changes to ") + document_.filePath() +
                               QStringLiteral(" before ") + before + u'?')) {
        case Dialogs::SaveChoice::Save:
            // The question counted a drawing that is not packed yet as work to save: the save
            // packs it on the way, and a save that does not happen leaves it unpacked.
            try {
                // Checked before saveImage asks for a target, so a page that cannot be packed ends
                // in a message and false without a file dialog.
                document_.checkShownPagePackable();
            } catch (const DocumentError& e) {
                message(QString::fromLocal8Bit(e.what()));
                return false;
            }
            return saveImage(EditorDocument::CellsOnSave::PackShownPage);
        case Dialogs::SaveChoice::Discard:
            // Nothing is thrown away here: if the user goes on to cancel the file dialog in
            // Command1_Click, the document keeps its changes.
            return true;
        case Dialogs::SaveChoice::Cancel:
            return false;
    }
    // An answer outside the three choices counts as Cancel.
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
    // Trimmed here because openFlashFile takes its path as given; a dropped file's name reaches it
    // untouched.
    openFlashFile(TrimBlanks(name));
}

// A cancelled or failed load returns early, so the search below runs only after document_.open has
// succeeded.
void Form1::openFlashFile(const QString& path) {
    try {
        withProgress(QStringLiteral("Opening ") + path,
                     [&](const ProgressCallback& progress) { document_.open(path, progress); });
    } catch (const CancelledError&) {
        return;
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be opened:") + kLineBreak + path +
                kLineBreak + reasonOf(e));
        return;
    }
    // The search reports a DocumentError in its own message, so a file without a slideshow still
    // stays open.
    if (document_.searchMode() == SearchMode::Automatic) {
        Command5_Click();
    }
}

// Uses the default Leave: cells not yet packed by Update Graphics are not packed by this save.
void Form1::Command8_Click() {
    saveImage();
}

// True only once document_.save has returned; a declined question, a cancel or a FileError gives
// false, which stops settleUnsavedWork's caller from going on.
bool Form1::saveImage(EditorDocument::CellsOnSave cells) {
    document_.endOpenChange();
    if (!document_.isOpen()) {
        message(QStringLiteral("no flash file is open"));
        return false;
    }
    const QString target = dialogs_.saveFileName(kFlashFilter, document_.filePath());
    if (target.isEmpty()) {
        return false;
    }
    // Asked about the chosen target, so it must follow the file dialog and precede the write;
    // confirm appears only when the file has changed.
    if (document_.changedOnDisk(target) &&
        !dialogs_.confirm(
            target + QStringLiteral(" has changed on disk since it was opened. Replace it?"))) {
        return false;
    }
    try {
        withProgress(QStringLiteral("Saving ") + target, [&](const ProgressCallback& progress) {
            document_.save(target, progress, cells);
        });
    } catch (const CancelledError&) {
        return false;
    } catch (const FileError& e) {
        message(QStringLiteral("The flash file could not be saved:") + kLineBreak + target +
                kLineBreak + reasonOf(e));
        return false;
    }
    return true;
}

void Form1::Command6_Click() {
    document_.endOpenChange();
    const QString name = dialogs_.openFileName(kBitmapFilter);
    if (name.isEmpty()) {
        return;
    }
    QString error;
    // A null image signals failure, with the reason left in error.
    const QImage loaded = ReadPicture(name, &error);
    if (loaded.isNull()) {
        message(QStringLiteral("The picture could not be loaded:") + kLineBreak + name +
                kLineBreak + error);
        return;
    }
    // contentsRect leaves out the frame of Picture1, so the size passed is the area inside it.
    document_.loadBmp(loaded, Picture1->contentsRect().size());
    // Loading does not pack the picture; that waits for Command7_Click.
    message(QStringLiteral("Pls. click Update Graphics Button"), QStringLiteral("Dont Forget!"),
            Dialogs::kOkOnly);
}

}  // namespace kestrow
