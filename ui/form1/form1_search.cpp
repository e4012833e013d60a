// The slideshow search: the automatic one that Open runs, and the alternate one that steps
// back from the signature.

#include "document_error.h"
#include "form1.h"

namespace kestrow {

void Form1::showFileCaption() {
    setWindowTitle(titlePrefix_ + document_.filePath());
}

void Form1::Command5_Click() {
    search();
}

void Form1::search() {
    // The search's messages stand under this caption.
    setWindowTitle(QStringLiteral("please wait..."));
    struct RestoreCaptionOnExit {
        Form1* form;
        ~RestoreCaptionOnExit() { form->showFileCaption(); }
    } restore{this};
    try {
        document_.search();
    } catch (const DocumentError& e) {
        message(e.kind() == DocumentError::Kind::SlideshowNotFound
                    ? QStringLiteral("slideshow not found- pls. use the manual mode")
                    : QStringLiteral("unable to find the slideshow"));
    }
}

void Form1::Command11_Click() {
    try {
        document_.alternateSearch();
    } catch (const DocumentError&) {
        message(QStringLiteral("unable to find the slideshow"));
    }
}

}  // namespace kestrow
