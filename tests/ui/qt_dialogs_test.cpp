/*
 * Checks the boxes that QtDialogs puts up by answering them from inside the event loop. Message
 * and question boxes hold up the call that shows them, so a zero-delay timer is queued first; it
 * fires once the box runs its own loop, finds it as the active modal widget and clicks a button.
 * The progress dialog does not hold up its caller, so its test reaches for it directly between two
 * reports.
 */
#include "dialogs/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(QtFileFilter, TurnsDescriptionAndPatternIntoQtsForm) {
    EXPECT_EQ(QtFileFilter(QStringLiteral("flash Files (*.fls)|*.fls")),
              QStringLiteral("flash Files (*.fls)"));
    // Within a pattern the semicolon becomes a space, and the description and pattern pairs are
    // joined by a double semicolon.
    EXPECT_EQ(QtFileFilter(QStringLiteral("Pictures|*.bmp;*.png|All|*")),
              QStringLiteral("Pictures (*.bmp *.png);;All (*)"));
}

// Lets the real box appear, reads what it shows and closes it with its OK button.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // Stays false when no message box was up as the timer fired, so tests assert it before
    // trusting the other fields.
    bool seen = false;
};

ShownBox ShowAndClose(const QString& text, const QString& title, int style) {
    ShownBox shown;
    // Must be queued before messageBox, which returns after the box is closed. The lambda writes
    // to the local shown by reference, so it has to run before this function returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        shown.seen = true;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            shown.buttons << b->text();
        }
        box->button(QMessageBox::Ok)->click();
    });
    QtDialogs dialogs;
    dialogs.messageBox(text, title, style);
    return shown;
}

TEST(QtDialogs, InformationBoxHasTheIconAndOneOkButton) {
    const ShownBox shown =
        ShowAndClose(QStringLiteral("no flash file is open"), QStringLiteral("pemberlo"), 64);
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.title, QStringLiteral("pemberlo"));
    EXPECT_EQ(shown.text, QStringLiteral("no flash file is open"));
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    EXPECT_EQ(shown.buttons.size(), 1);
}

TEST(QtDialogs, PlainBoxesHaveNoIcon) {
    for (int style : {0, 12}) {
        SCOPED_TRACE(style);
        const ShownBox shown = ShowAndClose(QStringLiteral("letter not valid"), QString(), style);
        ASSERT_TRUE(shown.seen);
        EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
        EXPECT_EQ(shown.buttons.size(), 1);
    }
}

// Answers the next modal box with the given button.
void AnswerNextBox(QMessageBox::StandardButton answer) {
    QTimer::singleShot(0, [answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(answer)->click();
        }
    });
}

TEST(QtDialogs, QuestionsAnswerWithTheButtonChosen) {
    QtDialogs dialogs;
    const struct {
        QMessageBox::StandardButton button;
        Dialogs::SaveChoice choice;
    } choices[] = {{QMessageBox::Save, Dialogs::SaveChoice::Save},
                   {QMessageBox::Discard, Dialogs::SaveChoice::Discard},
                   {QMessageBox::Cancel, Dialogs::SaveChoice::Cancel}};
    // A single-shot timer answers one box, so an answer is queued again before each question.
    for (const auto& c : choices) {
        AnswerNextBox(c.button);
        EXPECT_EQ(dialogs.askToSave(QStringLiteral("Save changes to a.fls before closing?")),
                  c.choice);
    }
    AnswerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("Replace it?")));
    AnswerNextBox(QMessageBox::No);
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("Replace it?")));
}

TEST(QtDialogs, ProgressGoesOnUntilCancelled) {
    QWidget window;
    window.show();
    QtDialogs dialogs;
    // The parent has to be set before progress is called, because the dialog is looked up below as
    // a child of window.
    dialogs.setParent(&window);
    auto progress = dialogs.progress(QStringLiteral("Opening big.fls"));
    EXPECT_TRUE(progress->report(1, 4));
    auto* dialog = window.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Opening big.fls"));
    // Cancelling interrupts nothing by itself: the caller learns of it from the next report, which
    // returns false.
    dialog->cancel();
    EXPECT_FALSE(progress->report(2, 4));
}

}  // namespace
}  // namespace kestrow
