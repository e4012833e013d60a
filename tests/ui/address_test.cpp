/*
 * Tests the address field of the window, its hex mirror and the commands that page through a flash
 * image. Input arrives as single key events, as simulated typing, as text set directly or as
 * clicks. The results are read back from text1 (the decimal address), text2 (the same number in
 * hex), the grid, the image bytes and the recorded message boxes. Setting text directly sends no
 * key event, so tests use it to prepare an address and use keys where the key filter or the mirror
 * is the subject.
 */
#include <QClipboard>
#include <QKeyEvent>

#include "form_fixture.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::FormTest;

class AddressTest : public FormTest {
  protected:
    // A manual-mode image whose bytes all differ from their neighbours.
    std::vector<std::uint8_t> openManual(std::size_t size = 3000) {
        choose(SearchMode::Manual);
        // Byte i holds i * 7 + 3 modulo 256, so byte 0 is 3 and byte 504 is 203: pages one step
        // apart differ in their contents.
        auto bytes = CountingBytes(size);
        open(bytes);
        return bytes;
    }

    // Sends one half of a keystroke, so that a test can look at the fields between press and
    // release. sendEvent delivers at once and straight to the field, which is why the event can
    // live on the stack and the field needs no focus.
    void sendKey(QEvent::Type type, Qt::Key key, const QString& text, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(text1(), &event);
    }

    // Gives the whole image as a vector, so that one comparison covers both its length and its
    // contents.
    std::vector<std::uint8_t> imageBytes() const {
        return {form->image().bytes().begin(), form->image().bytes().end()};
    }
};

TEST_F(AddressTest, OptionsChooseTheModeAndEnableOpen) {
    choose(SearchMode::Automatic);
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_FALSE(text1()->isEnabled());
    // The text is set while the field is disabled: the switch to manual mode must enable the field
    // and keep what it holds.
    text1()->setText(QStringLiteral("42"));
    choose(SearchMode::Manual);
    EXPECT_TRUE(text1()->isEnabled());
    EXPECT_EQ(text1()->text(), QStringLiteral("42"));
}

TEST_F(AddressTest, KeyFilterRejectsLettersBlanksAndPunctuation) {
    struct Case {
        const char* name;
        Qt::Key key;
        QString text;
        bool rejected;
    };
    // The filter goes by a list of characters, not by a class: a and z are refused, yet u, V and
    // the accented e pass.
    const Case cases[] = {
        {"a", Qt::Key_A, "a", true},
        {"A", Qt::Key_A, "A", true},
        {"z", Qt::Key_Z, "z", true},
        {"dot", Qt::Key_Period, ".", true},
        {"blank", Qt::Key_Space, " ", true},
        {"backslash", Qt::Key_Backslash, "\\", true},
        {"tilde", Qt::Key_AsciiTilde, "~", true},
        {"minus", Qt::Key_Minus, "-", true},
        {"u", Qt::Key_U, "u", false},
        {"V", Qt::Key_V, "V", false},
        {"double quote", Qt::Key_QuoteDbl, "\"", false},
        {"7", Qt::Key_7, "7", false},
        {"e acute", Qt::Key_Eacute, QStringLiteral("\u00e9"), false},
        // Unicode lower-cases the Kelvin sign to an ASCII k, which is in the list.
        {"Kelvin sign", Qt::Key_unknown, QStringLiteral("\u212a"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setText leaves the cursor at the end, so an accepted character lands behind the 1 and a
        // refused one leaves the 1 alone.
        text1()->setText(QStringLiteral("1"));
        dialogs.messages.clear();
        sendKey(QEvent::KeyPress, c.key, c.text);
        sendKey(QEvent::KeyRelease, c.key, c.text);
        if (c.rejected) {
            EXPECT_EQ(text1()->text(), QStringLiteral("1"));
            // Press and release were both sent, so a count of one shows that only one of them
            // raises the message. The check is an ASSERT because the next lines index the list.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("letter not valid"));
            // The title is a string of length one that holds a null character; an empty title
            // would not compare equal.
            EXPECT_EQ(dialogs.messages[0].title, QString(QChar(u'\0')));
            EXPECT_EQ(dialogs.messages[0].style, 12);
        } else {
            EXPECT_EQ(text1()->text(), QStringLiteral("1") + c.text);
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

TEST_F(AddressTest, KeysWithoutACharacterAndControlKeysPass) {
    text1()->setText(QStringLiteral("123"));
    text1()->setFocus();
    QTest::keyClick(text1(), Qt::Key_Left);
    QTest::keyClick(text1(), Qt::Key_Home);
    // End brings the cursor back behind the 3 after Left and Home moved it away; otherwise
    // Backspace would have nothing to its left to delete and 123 would not become 12.
    QTest::keyClick(text1(), Qt::Key_End);
    QTest::keyClick(text1(), Qt::Key_Shift);
    QTest::keyClick(text1(), Qt::Key_F5);
    QTest::keyClick(text1(), Qt::Key_Backspace);
    EXPECT_EQ(text1()->text(), QStringLiteral("12"));
    QTest::keyClick(text1(), Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AddressTest, HexMirrorFollowsAtPressAndAtRelease) {
    text1()->setFocus();
    sendKey(QEvent::KeyPress, Qt::Key_7, "7");
    // The press updates the mirror before the character enters the field, so it still shows the
    // value of the empty field; the release then sees the 7.
    EXPECT_EQ(text2()->text(), QStringLiteral("0"));
    sendKey(QEvent::KeyRelease, Qt::Key_7, "7");
    EXPECT_EQ(text2()->text(), QStringLiteral("7"));

    text1()->clear();
    QTest::keyClicks(text1(), QStringLiteral("255"));
    EXPECT_EQ(text2()->text(), QStringLiteral("FF"));

    text1()->clear();
    QTest::keyClicks(text1(), QStringLiteral("1u2"));
    EXPECT_EQ(text1()->text(), QStringLiteral("1u2"));
    // The mirror takes the number from the leading digits and stops at the u, so 1u2 counts as 1.
    EXPECT_EQ(text2()->text(), QStringLiteral("1"));

    // Ten digits leave the 32-bit range: the mirror stays empty.
    text1()->clear();
    QTest::keyClicks(text1(), QStringLiteral("9999999999"));
    EXPECT_EQ(text2()->text(), QString());
}

TEST_F(AddressTest, HeldKeyUpdatesTheMirrorOnlyWhenReallyReleased) {
    text1()->setText(QStringLiteral("1"));
    sendKey(QEvent::KeyPress, Qt::Key_5, "5");
    // In each round the repeated release comes before the repeated press, so the loop ends on a
    // press, whose character the mirror has not seen yet.
    for (int repeat = 0; repeat < 3; ++repeat) {
        sendKey(QEvent::KeyRelease, Qt::Key_5, "5", true);
        sendKey(QEvent::KeyPress, Qt::Key_5, "5", true);
    }
    EXPECT_EQ(text1()->text(), QStringLiteral("15555"));
    EXPECT_EQ(text2()->text(), QStringLiteral("613"));  // 1555, before the latest character
    sendKey(QEvent::KeyRelease, Qt::Key_5, "5");
    EXPECT_EQ(text2()->text(), QStringLiteral("3CC3"));  // 15555
}

TEST_F(AddressTest, PastedTextIsNotFiltered) {
    QApplication::clipboard()->setText(QStringLiteral("abc 12"));
    text1()->setText(QStringLiteral("7"));
    text2()->setText(QStringLiteral("7"));
    text1()->setFocus();
    QTest::keyClick(text1(), Qt::Key_End);
    QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text1()->text(), QStringLiteral("7abc 12"));
    EXPECT_TRUE(dialogs.messages.empty());
    // 7 fits the field before and after the paste: the leading digit of 7abc 12 gives 7, just as
    // 1u2 gives 1.
    EXPECT_EQ(text2()->text(), QStringLiteral("7"));
}

TEST_F(AddressTest, GoShowsThePageAndPagingStepsBy504) {
    const auto bytes = openManual();
    // No address has been entered, and the empty field counts as 0.
    click("Command2");
    expectPage(bytes, 0);
    click("Command4");
    EXPECT_EQ(text1()->text(), QStringLiteral("504"));
    EXPECT_EQ(text2()->text(), QStringLiteral("1F8"));
    expectPage(bytes, 504);
    // Forward to 1008 and back again to 504, so both directions use the same step.
    click("Command4");
    click("Command3");
    EXPECT_EQ(text1()->text(), QStringLiteral("504"));
    expectPage(bytes, 504);
    text1()->clear();
    QTest::keyClicks(text1(), QStringLiteral("1000"));
    click("Command2");
    EXPECT_EQ(text2()->text(), QStringLiteral("3E8"));
    expectPage(bytes, 1000);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Counts the paint events that a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false passes the event on, so the watched widget still paints; true would
        // swallow it.
        return false;
    }
};

TEST_F(AddressTest, ShowingAPageIsOnePaintOfTheGrid) {
    openManual();
    // Delivers the paints still pending from opening the image, so that the counter starts with
    // none outstanding.
    QApplication::processEvents();
    PaintCounter counter;
    grid()->installEventFilter(&counter);
    click("Command4");
    // Paint requests wait in the event loop, where Qt merges them. Without this call the counter
    // could still be at zero; a separate repaint for each cell would push it above one.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(AddressTest, PagingBeforeTheStartShowsTheFailureAndKeepsTheWindowUsable) {
    const auto bytes = openManual();
    click("Command2");
    // 0 - 504 is written to the field although the page cannot be shown. The mirror gives it as
    // 32-bit two's complement: 0x100000000 - 0x1F8 = 0xFFFFFE08.
    click("Command3");
    EXPECT_EQ(text1()->text(), QStringLiteral("-504"));
    EXPECT_EQ(text2()->text(), QStringLiteral("FFFFFE08"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("the page address is outside the flash file"));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("pemberlo"));
    EXPECT_EQ(dialogs.messages[0].style, 64);
    expectPage(bytes, 0);  // a failure at the first byte paints nothing
    // The step starts from the -504 left in the field and so returns to address 0.
    click("Command4");
    expectPage(bytes, 0);
}

TEST_F(AddressTest, PageRunningPastTheEndPaintsTheBytesBeforeIt) {
    const auto bytes = openManual(1000);
    // A page from 600 would need bytes up to 1103, but the image ends at 999: 400 bytes can be
    // shown and 104 are missing.
    text1()->setText(QStringLiteral("600"));
    click("Command2");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    for (int k = 0; k < 400; ++k) {
        ASSERT_EQ(shownByte(k), bytes[std::size_t(600 + k)]) << k;
    }
    // Cells count from 1 and a byte takes eight of them, so cell 3201 is the first one of byte
    // 400, just past the end of the image.
    EXPECT_EQ(cell(8 * 400 + 1), CellColor::Blank);
    // What the cells show on screen follows as well.
    const QImage shot = grid()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(grid()->cellRect(8 * 400 + 1).center()),
              grid()->palette().color(QPalette::Base));
}

TEST_F(AddressTest, CommandsWithoutAFileSayThatNoneIsOpen) {
    for (const char* name : {"Command2", "Command3", "Command4"}) {
        SCOPED_TRACE(name);
        // Cleared for each command, since the check below expects exactly one message in the list.
        dialogs.messages.clear();
        click(name);
        ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral("no flash file is open")});
    }
    dialogs.messages.clear();
    click("Command7");  // an image that is not there takes no bytes, silently
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AddressTest, UpdateGraphicsPacksTheCellsAtTheAddressTypedNow) {
    const auto bytes = openManual();
    text1()->setText(QStringLiteral("100"));
    click("Command2");
    // Only the field changes here; without a click on Command2 the cells keep the page from
    // address 100.
    text1()->setText(QStringLiteral("2000"));
    click("Command7");
    EXPECT_TRUE(dialogs.messages.empty());
    auto expected = bytes;
    // The 504 bytes from 100 to 603 are expected again at 2000. The rest of expected equals the
    // original, so a stray write elsewhere fails the comparison.
    std::copy(bytes.begin() + 100, bytes.begin() + 604, expected.begin() + 2000);
    EXPECT_EQ(imageBytes(), expected);
    expectPage(bytes, 100);  // the cells still show the old page
}

TEST_F(AddressTest, UpdateGraphicsBeyondThe32BitRangeWritesNothing) {
    const auto bytes = openManual();
    text1()->setText(QStringLiteral("9999999999"));
    click("Command7");
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("the page address is outside the flash file")});
    EXPECT_EQ(imageBytes(), bytes);
}

TEST_F(AddressTest, PagingWritesFractionsAndLargeAddressesAsPlainDigits) {
    openManual();
    // 10.5 + 504 = 514.5, and the mirror shows 514, which is 0x202; rounding the half up would
    // give 203.
    text1()->setText(QStringLiteral("10.5"));
    click("Command4");
    EXPECT_EQ(text1()->text(), QStringLiteral("514.5"));
    EXPECT_EQ(text2()->text(), QStringLiteral("202"));
    // Above 2^53 a double holds only even whole numbers. 10000000000000504 is even and so exact,
    // and it must not appear in exponent form. It is far beyond 32 bits, so the mirror is empty.
    text1()->setText(QStringLiteral("10000000000000000"));
    click("Command4");
    EXPECT_EQ(text1()->text(), QStringLiteral("10000000000000504"));
    EXPECT_EQ(text2()->text(), QString());
}

TEST_F(AddressTest, PagingFromANumberTooLargeForADoubleIsAPageOutsideTheFile) {
    openManual();
    // 400 nines exceed the largest double, which is about 1.8e308. Both signs are tried with both
    // commands, as neither direction may bring the address back into range.
    for (const QString& address : {QString(400, u'9'), u'-' + QString(400, u'9')}) {
        for (const char* name : {"Command3", "Command4"}) {
            SCOPED_TRACE(name);
            text1()->setText(address);
            // A marker that no address produces: it shows that the mirror is left alone here,
            // unlike the step to -504, which rewrites both fields.
            text2()->setText(QStringLiteral("before"));
            dialogs.messages.clear();
            click(name);
            EXPECT_EQ(onlyFailureMessage(), "the page address is outside the flash file");
            EXPECT_EQ(text1()->text(), address);
            EXPECT_EQ(text2()->text(), QStringLiteral("before"));
        }
    }
}

TEST_F(AddressTest, PagingWorksWhileTheFieldIsDisabled) {
    choose(SearchMode::Automatic);
    // No file is open either: the address still moves from 0 to 504 though there is no page to
    // show.
    click("Command4");
    EXPECT_EQ(text1()->text(), QStringLiteral("504"));
}

}  // namespace
}  // namespace kestrow
