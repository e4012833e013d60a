#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "form1/cell_grid_view.h"
#include "form1/form1.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"

namespace kestrow::testing {

// A shown Form1 with scripted dialogs and a folder for the files that a test makes.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<Form1>(dialogs);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override { EXPECT_FALSE(dialogs.unscriptedDialog); }

    template <typename Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    QLineEdit* text1() const { return control<QLineEdit>("Text1"); }
    QLineEdit* text2() const { return control<QLineEdit>("Text2"); }
    CellGridView* grid() const { return control<CellGridView>("Label1"); }

    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Chooses the search mode with a real click on its option.
    void choose(SearchMode mode) const {
        auto* option =
            control<QRadioButton>(mode == SearchMode::Automatic ? "Option1(1)" : "Option1(0)");
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }

    // Opens a file with the bytes given through the Open button and its scripted dialog.
    std::string open(const std::vector<std::uint8_t>& bytes,
                     const std::string& name = "image.fls") {
        const std::string path = dir.file(name);
        WriteFile(path, bytes);
        dialogs.answerOpen(QString::fromStdString(path));
        click("Command1");
        return path;
    }

    CellColor cell(int n) const { return form->cells().color(n); }

    // The byte that the cells 8k + 1 .. 8k + 8 show.
    int shownByte(int k) const {
        int value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            value |= (cell(8 * k + bit + 1) == CellColor::Black ? 1 : 0) << bit;
        }
        return value;
    }

    // Expects the cells to show the 504 bytes of the given content from offset on.
    void expectPage(const std::vector<std::uint8_t>& content, int offset) const {
        for (int k = 0; k < kPageBytes; ++k) {
            ASSERT_EQ(shownByte(k), content.at(std::size_t(offset + k))) << "page byte " << k;
        }
    }

    QString caption() const { return form->windowTitle(); }

    // The text of the one failure message shown, checking that it is the information box
    // titled "pemberlo".
    std::string onlyFailureMessage() const {
        EXPECT_EQ(dialogs.messages.size(), 1u);
        if (dialogs.messages.empty()) {
            return {};
        }
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("pemberlo"));
        EXPECT_EQ(dialogs.messages[0].style, 64);
        return dialogs.messages[0].text.toStdString();
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;
};

}  // namespace kestrow::testing
