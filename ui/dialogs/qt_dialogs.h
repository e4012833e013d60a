#pragma once

#include <QPointer>
#include <QWidget>

#include "dialogs.h"

namespace kestrow {

// "flash Files (*.fls)|*.fls" becomes the Qt filter "flash Files (*.fls)": one line a file
// type, its patterns in parentheses after the description unless they are there already.
QString QtFileFilter(const QString& filter);

// The dialogs as the user sees them: QMessageBox, QFileDialog and QProgressDialog.
class QtDialogs : public Dialogs {
  public:
    // The window that the boxes are modal to; may be set after construction.
    void setParent(QWidget* parent) { parent_ = parent; }

    void messageBox(const QString& text, const QString& title, int style) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString& filter, const QString& proposed) override;
    SaveChoice askToSave(const QString& question) override;
    bool askToDiscard(const QString& question) override;
    bool confirm(const QString& question) override;
    std::unique_ptr<ProgressIndicator> progress(const QString& label) override;
    std::optional<TextRequest> askText() override;
    std::optional<CellGrid> importPicture(const ImportSource& source) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace kestrow
