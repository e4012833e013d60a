/*
 * Puts questions to the user in modal Qt dialogs and hands back plain values. The calls block
 * until the user answers, and dismissing a dialog gives an empty name, Cancel, false or nullopt.
 * Progress works differently: progress() returns at once with an object that the caller feeds
 * through report() and destroys to close the dialog. File filters pass through QtFileFilter()
 * before Qt sees them.
 */
#include "qt_dialogs.h"

#include "import_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringList>

namespace kestrow {

namespace {

const QString kTitle = QStringLiteral("Kestrow");

// Half a second: shorter operations finish before a dialog would be worth showing.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressSteps = 1000;

class QtProgress : public ProgressIndicator {
  public:
    QtProgress(const QString& label, QWidget* parent)
        : dialog_(label, QStringLiteral("Cancel"), 0, kProgressSteps, parent) {
        dialog_.setWindowTitle(kTitle);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(kProgressDelayMs);
        // On reaching its maximum the dialog would otherwise reset and hide itself. It stays until
        // this object is destroyed, so an operation can report its full total and still go on.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
    }

    bool report(std::int64_t done, std::int64_t total) override {
        // Multiplying in 64 bits before dividing keeps the fraction: 3 of 8 gives 3000 / 8 = 375.
        // A total of zero or less counts as complete, which also avoids a division by zero.
        dialog_.setValue(total > 0 ? int(done * kProgressSteps / total) : kProgressSteps);
        // Until the dialog shows, the window takes no input: a click meanwhile waits until the
        // operation has ended. Once it shows, it is modal and only its Cancel takes input.
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        // Read after the events are processed, since that is when a click on Cancel arrives. False
        // tells the operation to stop.
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};

}  // namespace

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList types;
    // Parts are taken in pairs: "Pictures|*.png;*.jpg" becomes "Pictures (*.png *.jpg)". A last
    // description without patterns is dropped, and an empty filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        const QString suffix = u'(' + patterns + u')';
        types << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return types.join(u";;");
}

void QtDialogs::messageBox(const QString& text, const QString& title, int style) {
    const auto icon = style == kInformation ? QMessageBox::Information : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent_);
    box.exec();
}

QString QtDialogs::openFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, {}, {}, QtFileFilter(filter));
}

QString QtDialogs::saveFileName(const QString& filter, const QString& proposed) {
    // QFileDialog asks before it replaces an existing file.
    QString chosenType;
    QString name =
        QFileDialog::getSaveFileName(parent_, {}, proposed, QtFileFilter(filter), &chosenType);
    // A name typed without an extension takes the one of the file type chosen in the dialog.
    const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)"));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) {
        // The first pattern in the parentheses counts: with "1-bit BMP (*.bmp)" chosen, "a"
        // becomes "a.bmp". A type such as "(*.*)" does not match, and the name stays as typed.
        if (const auto match = pattern.match(chosenType); match.hasMatch()) {
            name += match.captured(1);
        }
    }
    return name;
}

Dialogs::SaveChoice QtDialogs::askToSave(const QString& question) {
    const auto answer = QMessageBox::warning(
        parent_, kTitle, question, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    switch (answer) {
        case QMessageBox::Save:
            return SaveChoice::Save;
        case QMessageBox::Discard:
            return SaveChoice::Discard;
        // Esc and the window's close button end here too, so dismissing the question neither saves
        // nor discards.
        default:
            return SaveChoice::Cancel;
    }
}

bool QtDialogs::askToDiscard(const QString& question) {
    // Cancel is the default button, so a stray Enter keeps the work.
    return QMessageBox::warning(parent_, kTitle, question,
                                QMessageBox::Discard | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Discard;
}

bool QtDialogs::confirm(const QString& question) {
    return QMessageBox::question(parent_, kTitle, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::unique_ptr<ProgressIndicator> QtDialogs::progress(const QString& label) {
    return std::make_unique<QtProgress>(label, parent_);
}

std::optional<TextRequest> QtDialogs::askText() {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("Text"));
    dialog.setAccessibleName(QStringLiteral("Text"));
    auto* text = new QLineEdit(&dialog);
    text->setAccessibleName(QStringLiteral("Text"));
    auto* family = new QFontComboBox(&dialog);
    family->setAccessibleName(QStringLiteral("Font"));
    auto* size = new QSpinBox(&dialog);
    size->setAccessibleName(QStringLiteral("Size in pixels"));
    size->setRange(4, 48);
    size->setValue(8);
    size->setSuffix(QStringLiteral(" px"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Text"), text);
    form->addRow(QStringLiteral("Font"), family);
    form->addRow(QStringLiteral("Size"), size);
    form->addRow(buttons);
    // An empty text counts as a cancel, so a returned request has at least one character. The spin
    // box keeps the size within 4 to 48.
    if (dialog.exec() != QDialog::Accepted || text->text().isEmpty()) {
        return std::nullopt;
    }
    return TextRequest{text->text(), family->currentFont().family(), size->value()};
}

std::optional<CellGrid> QtDialogs::importPicture(const ImportSource& source) {
    ImportDialog dialog(source, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.result();
}

}  // namespace kestrow
