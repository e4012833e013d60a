// Files dropped on the window: flash files are opened, pictures imported.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "editor_panel.h"
#include "form1.h"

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

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    dropFile(file);
}

void Form1::dropFile(const QString& file) {
    guardedCall([&] {
        if (QFileInfo(file).suffix().compare(QStringLiteral("fls"), Qt::CaseInsensitive) == 0) {
            openDropped(file);
        } else if (panel_ != nullptr) {
            panel_->importFile(file);
        }
    });
}

void Form1::openDropped(const QString& file) {
    // Open needs a search mode, which only the options give.
    if (!searchMode_) {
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
