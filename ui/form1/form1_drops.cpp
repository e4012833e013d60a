// Files dropped on the window: flash files are opened, pictures imported.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "form1.h"
#include "panel/editor_panel.h"

namespace kestrow {

namespace {

QString droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

// Taken as a copy, whatever the source proposes: a source that honours a move would delete
// the user's file once it is dropped. Nothing is taken while a load or save is under way, as
// closing is not: a question would open behind the progress box.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!document_.busy() && !droppedFile(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    const QString file = droppedFile(event->mimeData());
    if (document_.busy() || file.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropFile(file);
}

void Form1::dropFile(const QString& file) {
    guard_.run([&] {
        if (QFileInfo(file).suffix().compare(QStringLiteral("fls"), Qt::CaseInsensitive) == 0) {
            openDropped(file);
        } else if (panel_ != nullptr) {
            panel_->importFile(file);
        }
    });
}

void Form1::openDropped(const QString& file) {
    // Open needs a search mode, which only the options give.
    if (!document_.searchMode()) {
        message(
            QStringLiteral("Choose automatic or manual search first, then drop the file "
                           "again"));
        return;
    }
    // As Open does, with the file in the dialog's place.
    Command11->setEnabled(true);
    if (settleUnsavedWork(QStringLiteral("opening another file"))) {
        openFlashFile(file);
    }
}

}  // namespace kestrow
