#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/dialogs.h"

namespace kestrow::testing {

// Dialogs for tests: records every message box instead of showing it, and answers the file
// dialogs from a script. A dialog that is shown without a scripted answer fails the test.
class ScriptedDialogs : public Dialogs {
  public:
    struct Message {
        QString text;
        QString title;
        int style;
    };

    // Called when a message box is shown, with what the window looks like at that moment.
    std::function<void(const Message&)> onMessage;
    // Called at every progress report, while the load or save is under way.
    std::function<void()> onProgress;
    // Called while an open dialog is up, before it answers: the moment when, say, the chosen
    // file can vanish.
    std::function<void()> whileOpenDialog;

    void answerOpen(const QString& name) { openAnswers_.push_back(name); }
    void answerSave(const QString& name) { saveAnswers_.push_back(name); }
    void answerSaveChanges(SaveChoice choice) { saveChoices_.push_back(choice); }
    void answerConfirm(bool yes) { confirmAnswers_.push_back(yes); }
    // An empty text answers as a cancelled dialog.
    void answerText(const TextRequest& request) { textAnswers_.push_back(request); }
    // The next long operation is cancelled at its report number n (from 1).
    void cancelProgressAt(int n) { cancelAt_ = n; }

    void messageBox(const QString& text, const QString& title, int style) override {
        messages.push_back({text, title, style});
        if (onMessage) {
            onMessage(messages.back());
        }
    }

    QString openFileName(const QString& filter) override {
        openFilters.push_back(filter);
        if (whileOpenDialog) {
            whileOpenDialog();
        }
        return next(openAnswers_);
    }

    QString saveFileName(const QString& filter, const QString& proposed) override {
        saveFilters.push_back(filter);
        saveProposals.push_back(proposed);
        return next(saveAnswers_);
    }

    SaveChoice askToSave(const QString& question) override {
        questions << question;
        if (saveChoices_.empty()) {
            unscriptedDialog = true;
            return SaveChoice::Cancel;
        }
        const SaveChoice choice = saveChoices_.front();
        saveChoices_.pop_front();
        return choice;
    }

    // Answered from the same script as askToSave; a scripted Save cannot be given here, since
    // the question does not offer it.
    bool askToDiscard(const QString& question) override {
        questions << question;
        discardQuestions << question;
        if (saveChoices_.empty() || saveChoices_.front() == SaveChoice::Save) {
            unscriptedDialog = true;
            return false;
        }
        const SaveChoice choice = saveChoices_.front();
        saveChoices_.pop_front();
        return choice == SaveChoice::Discard;
    }

    bool confirm(const QString& question) override {
        questions << question;
        if (confirmAnswers_.empty()) {
            unscriptedDialog = true;
            return false;
        }
        const bool yes = confirmAnswers_.front();
        confirmAnswers_.pop_front();
        return yes;
    }

    // Counts the reports and cancels where the script says.
    class Progress : public ProgressIndicator {
      public:
        Progress(ScriptedDialogs& owner, int cancelAt) : owner_(owner), cancelAt_(cancelAt) {}
        bool report(std::int64_t done, std::int64_t total) override {
            owner_.progressReports.push_back({done, total});
            if (owner_.onProgress) {
                owner_.onProgress();
            }
            return ++count_ != cancelAt_;
        }

      private:
        ScriptedDialogs& owner_;
        int cancelAt_;
        int count_ = 0;
    };

    std::unique_ptr<ProgressIndicator> progress(const QString& label) override {
        progressLabels << label;
        const int cancelAt = cancelAt_;
        cancelAt_ = 0;
        return std::make_unique<Progress>(*this, cancelAt);
    }

    std::optional<TextRequest> askText() override {
        if (textAnswers_.empty()) {
            unscriptedDialog = true;
            return std::nullopt;
        }
        const TextRequest answer = textAnswers_.front();
        textAnswers_.pop_front();
        if (answer.text.isEmpty()) {
            return std::nullopt;
        }
        return answer;
    }

    // Called for the import dialog; without it the dialog counts as unscripted.
    std::function<std::optional<CellGrid>(const ImportSource&)> onImport;
    std::optional<CellGrid> importPicture(const ImportSource& source) override {
        if (!onImport) {
            unscriptedDialog = true;
            return std::nullopt;
        }
        return onImport(source);
    }

    QStringList texts() const {
        QStringList result;
        for (const auto& m : messages) {
            result << m.text;
        }
        return result;
    }

    std::vector<Message> messages;
    QStringList openFilters;
    QStringList saveFilters;
    QStringList saveProposals;
    // The questions of askToSave, askToDiscard and confirm, in the order asked.
    QStringList questions;
    // The questions that offered Discard and Cancel only.
    QStringList discardQuestions;
    QStringList progressLabels;
    std::vector<std::pair<std::int64_t, std::int64_t>> progressReports;
    bool unscriptedDialog = false;

  private:
    QString next(std::deque<QString>& answers) {
        if (answers.empty()) {
            unscriptedDialog = true;
            return {};
        }
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<QString> openAnswers_;
    std::deque<QString> saveAnswers_;
    std::deque<SaveChoice> saveChoices_;
    std::deque<bool> confirmAnswers_;
    std::deque<TextRequest> textAnswers_;
    int cancelAt_ = 0;
};

}  // namespace kestrow::testing
