#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "dialogs.h"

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
    // Called while an open dialog is up, before it answers: the moment when, say, the chosen
    // file can vanish.
    std::function<void()> whileOpenDialog;

    void answerOpen(const QString& name) { openAnswers_.push_back(name); }
    void answerSave(const QString& name) { saveAnswers_.push_back(name); }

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
};

}  // namespace kestrow::testing
