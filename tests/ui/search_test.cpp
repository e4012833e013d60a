/*
 * Tests how a slideshow page is found in a flash image, working through the form's own controls.
 * The search looks for a signature, reads the four-byte address that starts 46 bytes before it,
 * and subtracts 0x00200000 to get the page's offset in the image. The address appears in text2 as
 * eight hex digits and the offset in text1 in decimal. Command11 then steps back from the same
 * signature to other addresses. The mode has to be chosen before a file is opened, since it
 * decides whether opening searches at all.
 */
#include <QRadioButton>

#include "firmware.h"
#include "form_fixture.h"
#include "slideshow_locator.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::Firmware;
using testing::FormTest;

class SearchTest : public FormTest {
  protected:
    // The caption once a file is open is this prefix followed by the file's path.
    const QString prefix = QStringLiteral("Kestrow 1.02 by Pemberlo - ");

    // Records the caption at the moment each message box shows.
    void SetUp() override {
        FormTest::SetUp();
        // The waiting caption is replaced by the time open returns, so it has to be sampled while
        // the box is up.
        dialogs.onMessage = [this](const auto&) { captionsAtMessages << caption(); };
    }

    QStringList captionsAtMessages;
};

TEST_F(SearchTest, AutomaticSearchShowsThePageOfTheAddressBeforeTheSignature) {
    struct Case {
        const char* name;
        std::vector<std::size_t> signatures;
        std::uint8_t fourth;
        // The signature offset that the search should settle on.
        std::size_t used;
    };
    const Case cases[] = {
        {"once", {9000}, 0xF0, 9000},
        {"twice: the lower wins", {15000, 9000}, 0xF0, 9000},
        {"at offset 46: address at 0 to 3", {46}, 0xF0, 46},
        {"D0 in place of F0", {9000}, 0xD0, 9000},
    };
    choose(SearchMode::Automatic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firmware firmware(20000);
        // The page depends on the signature's own offset, so picking the wrong signature shows up
        // as a wrong page: 9000 leads to page 12000, but 15000 to page 18000.
        for (std::size_t s : c.signatures) {
            firmware.signatureAt(s, c.fourth)
                .addressAt(s - 46, 0x00200000 + 3000 + std::uint32_t(s));
        }
        const std::string path = open(firmware.bytes, std::string(c.name) + ".fls");
        EXPECT_TRUE(dialogs.messages.empty());
        // For 9000 this is 12000, which text2 shows as 00202EE0.
        const int page = 3000 + int(c.used);
        EXPECT_EQ(text2()->text(),
                  QStringLiteral("%1").arg(0x00200000 + page, 8, 16, QChar(u'0')).toUpper());
        EXPECT_EQ(text1()->text(), QString::number(page));
        expectPage(firmware.bytes, page);
        EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
    }
}

TEST_F(SearchTest, AddressBytesBelow16KeepTheirLeadingZero) {
    choose(SearchMode::Automatic);
    Firmware firmware(2000);
    // The address starts at 1000 - 46 = 954. Its bytes 03 and 0C would each lose a digit if
    // printed without padding; 0x30C is 780.
    firmware.signatureAt(1000).addressAt(954, 0x0020030C);
    open(firmware.bytes);
    EXPECT_EQ(text2()->text(), QStringLiteral("0020030C"));
    EXPECT_EQ(text1()->text(), QStringLiteral("780"));
}

TEST_F(SearchTest, MissingSignatureSaysSoAndChangesNothing) {
    choose(SearchMode::Automatic);
    // A value put in beforehand shows that a failed search leaves text1 alone.
    text1()->setText(QStringLiteral("5"));
    const std::string path = open(Firmware(3000).bytes);
    ASSERT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("slideshow not found- pls. use the manual mode")});
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("pemberlo"));
    EXPECT_EQ(dialogs.messages[0].style, 64);
    EXPECT_EQ(captionsAtMessages, QStringList{QStringLiteral("please wait...")});
    EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
    EXPECT_EQ(text1()->text(), QStringLiteral("5"));
    EXPECT_TRUE(text2()->text().isEmpty());
    EXPECT_EQ(cell(1), CellColor::Blank);
}

TEST_F(SearchTest, AddressBeforeTheImageOrAPageOutsideItCannotBeFound) {
    struct Case {
        const char* name;
        std::size_t signature;
        std::uint32_t flash;
        const char* text2;
    };
    // At 45 there is no room for an address 46 bytes earlier, so text2 stays empty. The other two
    // addresses can be read and are shown, though their pages lie outside the 3000 bytes:
    // 0x00300000 gives offset 1048576, and 0x00100000 lies below the base and gives a negative
    // one.
    const Case cases[] = {
        {"signature below offset 46", 45, 0x00200000, ""},
        {"page beyond the image", 1000, 0x00300000, "00300000"},
        {"page before the image", 1000, 0x00100000, "00100000"},
    };
    choose(SearchMode::Automatic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one form and one message list, so what an earlier case left must be
        // cleared first.
        dialogs.messages.clear();
        captionsAtMessages.clear();
        text2()->clear();
        Firmware firmware(3000);
        firmware.signatureAt(c.signature);
        // The offsets are unsigned: 45 - 46 would wrap round to a huge value.
        if (c.signature >= 46) {
            firmware.addressAt(c.signature - 46, c.flash);
        }
        const std::string path = open(firmware.bytes);
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("unable to find the slideshow")});
        EXPECT_EQ(captionsAtMessages, QStringList{QStringLiteral("please wait...")});
        EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
        EXPECT_EQ(text2()->text(), QString::fromLatin1(c.text2));
    }
}

TEST_F(SearchTest, AlternateSearchStepsBack116BytesAPressAcrossFiles) {
    choose(SearchMode::Automatic);
    const std::size_t s = 5000;
    Firmware first(8000);
    first.signatureAt(s).addressAt(s - 46, 0x00200000 + 100);
    // The first press goes to s - 114, which is 68 bytes before the automatic address at s - 46;
    // later presses go 116 further back. With s at 5000 that is 4886, then 4770.
    first.addressAt(s - 114, 0x00200000 + 700).addressAt(s - 230, 0x00200000 + 1300);
    open(first.bytes, "first.fls");
    EXPECT_EQ(text1()->text(), QStringLiteral("100"));
    const QString captionAfterSearch = caption();

    click("Command11");
    EXPECT_EQ(text2()->text(), QStringLiteral("002002BC"));
    EXPECT_EQ(text1()->text(), QStringLiteral("700"));
    expectPage(first.bytes, 700);
    click("Command11");
    EXPECT_EQ(text1()->text(), QStringLiteral("1300"));
    expectPage(first.bytes, 1300);
    EXPECT_EQ(caption(), captionAfterSearch);

    // A second file in manual mode keeps the anchor: the third press reads S - 346.
    choose(SearchMode::Manual);
    Firmware second(8000);
    // No signature is placed in this file, so page 2000 is reached through the anchor kept from
    // the first one: 5000 - 346 = 4654.
    second.addressAt(s - 346, 0x00200000 + 2000);
    open(second.bytes, "second.fls");
    click("Command11");
    EXPECT_EQ(text1()->text(), QStringLiteral("2000"));
    expectPage(second.bytes, 2000);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SearchTest, AlternateSearchFailsBeforeAnyAutomaticSearch) {
    choose(SearchMode::Manual);
    open(Firmware(3000).bytes);
    text1()->setText(QStringLiteral("12"));
    // With no signature found yet there is nothing to step back from, so each press gives its own
    // message and both text fields keep their contents.
    for (int press = 0; press < 3; ++press) {
        click("Command11");
    }
    EXPECT_EQ(dialogs.texts(), QStringList(3, QStringLiteral("unable to find the slideshow")));
    EXPECT_EQ(text1()->text(), QStringLiteral("12"));
    EXPECT_TRUE(text2()->text().isEmpty());
}

TEST_F(SearchTest, AlternateSearchWhosePageLiesBeyondTheImage) {
    choose(SearchMode::Automatic);
    Firmware firmware(3000);
    // The automatic search finds page 0, which fits, so the one message comes from the press. That
    // reads 1000 - 114 = 886 and gets page 2800, where 200 of the 3000 bytes remain, fewer than a
    // page needs.
    firmware.signatureAt(1000).addressAt(954, 0x00200000).addressAt(886, 0x00200000 + 2800);
    open(firmware.bytes);
    click("Command11");
    EXPECT_EQ(text2()->text(), QStringLiteral("00200AF0"));
    EXPECT_EQ(text1()->text(), QStringLiteral("2800"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("unable to find the slideshow")});
    for (int k = 0; k < 200; ++k) {  // the bytes up to the end of the image were painted
        ASSERT_EQ(shownByte(k), firmware.bytes[std::size_t(2800 + k)]) << k;
    }
}

TEST_F(SearchTest, AlternateSearchIsDisabledUntilOpenIsPressed) {
    EXPECT_FALSE(button("Command11")->isEnabled());
    choose(SearchMode::Manual);
    // No file is chosen here: the press on Command1 is enough to enable Command11, whatever the
    // dialog returns.
    dialogs.answerOpen(QString());
    click("Command1");
    EXPECT_TRUE(button("Command11")->isEnabled());
}

TEST_F(SearchTest, FileNamedOnTheCommandLineIsOpenedAndSearched) {
    Firmware firmware(5000);
    firmware.signatureAt(3000).addressAt(3000 - 46, 0x00200400);  // page 1024
    const std::string path = dir.file("named.fls");
    testing::WriteFile(path, firmware.bytes);
    form->OpenAtStartUp(QString::fromStdString(path), SearchMode::Automatic);
    // Starting with a file also selects the mode, as a click would: Option1(1) is automatic and
    // disables text1, while Option1(0) is manual and leaves it enabled.
    EXPECT_TRUE(control<QRadioButton>("Option1(1)")->isChecked());
    EXPECT_FALSE(text1()->isEnabled());
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_TRUE(button("Command11")->isEnabled());
    EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
    EXPECT_EQ(text2()->text(), QStringLiteral("00200400"));
    EXPECT_EQ(text1()->text(), QStringLiteral("1024"));
    expectPage(firmware.bytes, 1024);
    // An empty list shows that the open dialog was not used.
    EXPECT_TRUE(dialogs.openFilters.isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SearchTest, ManualStartUpOpensWithoutASearchAndAMissingFileGetsTheOpenFailureBox) {
    Firmware firmware(5000);
    firmware.signatureAt(3000).addressAt(3000 - 46, 0x00200400);
    const std::string path = dir.file("named.fls");
    testing::WriteFile(path, firmware.bytes);
    form->OpenAtStartUp(QString::fromStdString(path), SearchMode::Manual);
    EXPECT_TRUE(control<QRadioButton>("Option1(0)")->isChecked());
    EXPECT_TRUE(text1()->isEnabled());
    // The image holds a signature and a valid address, so an empty text1 and a blank cell prove
    // that manual mode did not search.
    EXPECT_TRUE(text1()->text().isEmpty());
    EXPECT_EQ(caption(), prefix + QString::fromStdString(path));
    EXPECT_EQ(cell(1), CellColor::Blank);

    // A fresh form has no file yet, so its title shows whether the failed opening left it
    // unchanged. It shares dialogs with the first form, so the count of one below also shows that
    // the manual start raised no message.
    Form1 other(dialogs);
    other.OpenAtStartUp(QString::fromStdString(dir.file("missing.fls")), SearchMode::Automatic);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(
        dialogs.messages[0].text.startsWith(QStringLiteral("The flash file could not be opened:")));
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("No such file or directory")));
    EXPECT_EQ(other.windowTitle(), QStringLiteral("Kestrow 1.02 by Pemberlo  "));
}

}  // namespace
}  // namespace kestrow
