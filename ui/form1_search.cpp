// The slideshow search: the automatic one that Open runs, and the alternate one that steps
// back from the signature.

#include <QLineEdit>

#include "errors.h"
#include "form1.h"
#include "number_text.h"
#include "qt_text.h"
#include "slideshow_locator.h"

namespace kestrow {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void Form1::showFileCaption() {
    setWindowTitle(titlePrefix_ + FromPath(image_.path()));
}

void Form1::showPageOfAddressAt(std::int64_t offset) {
    const std::string address = AddressTextAt(image_, offset);
    Text2->setText(fromStd(address));
    Text1->setText(fromStd(DecimalText(PageAddressOf(address))));
    Command2_Click();
}

void Form1::Command5_Click() {
    search();
}

void Form1::search() {
    setWindowTitle(QStringLiteral("please wait..."));
    struct RestoreCaptionOnExit {
        Form1* form;
        ~RestoreCaptionOnExit() { form->showFileCaption(); }
    } restore{this};

    const auto signature = FindSignature(image_.bytes());
    if (!signature) {
        message(QStringLiteral("slideshow not found- pls. use the manual mode"));
        return;
    }
    anchor_ = *signature + 1;
    try {
        showPageOfAddressAt(anchor_ - 1 - kAddressBeforeSignature);
    } catch (const Error&) {
        // The address would lie before the start of the image, or its page outside it.
        message(QStringLiteral("unable to find the slideshow"));
    }
}

void Form1::Command11_Click() {
    anchor_ -= kAlternateStep;
    try {
        showPageOfAddressAt(anchor_ + 1);
    } catch (const std::exception&) {
        message(QStringLiteral("unable to find the slideshow"));
    }
}

}  // namespace kestrow
