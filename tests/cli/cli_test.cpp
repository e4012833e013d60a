// kestrow-cli run as a whole program, its results checked against the core functions that the
// window uses.

#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap_import.h"
#include "contact_sheet.h"
#include "drawing.h"
#include "flash_image.h"
#include "image_file.h"
#include "lcd_colours.h"
#include "page_codec.h"
#include "page_corpus.h"
#include "page_scanner.h"
#include "run_process.h"
#include "slideshow_locator.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using testing::CountingBytes;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ProcessResult;
using testing::ReadFile;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteFile;

// The signature at offset 200000 and, 46 bytes before it, the flash address 0x00210000,
// whose page lies at 65536.
constexpr std::size_t kSignatureAt = 200000;
// The flash address counts from 0x00200000: 0x00210000 less that base is 0x10000, which is 65536.
// The sample image agrees, with 00208000 for page 32768.
constexpr std::int64_t kPage = 65536;

// Builds an image that the automatic search can follow to a page. The size must reach past the end
// of the signature, as the copies below do not check it; the default of 300000 also leaves the
// whole page, bytes 65536 to 66039, inside the image.
std::vector<std::uint8_t> patchedImage(std::size_t size = 300000) {
    auto bytes = CountingBytes(size);
    std::copy(std::begin(kSignature), std::end(kSignature), bytes.begin() + long(kSignatureAt));
    // The high byte comes first, so these four bytes read as the text 00210000. They go to offset
    // 200000 - 46 = 199954.
    const std::uint8_t address[] = {0x00, 0x21, 0x00, 0x00};
    std::copy(std::begin(address), std::end(address),
              bytes.begin() + long(kSignatureAt - kAddressBeforeSignature));
    return bytes;
}

// GoogleTest builds a new fixture for each test, so each test starts with an empty folder of its
// own and may compare the folder's whole listing. Expected values come from core functions called
// in this process or are written out in the test, and are held against what the child process
// printed or wrote.
class CliTest : public ::testing::Test {
  protected:
    // Gives back the exit code and both output streams of one run. The second parameter sends
    // standard output elsewhere, for the tests that need it closed or on a device; the others
    // leave it at its default and read the text from the result.
    ProcessResult cli(const std::vector<std::string>& args,
                      const testing::StandardOutputTo& output = {}) const {
        return testing::RunProcess(KESTROW_CLI, args, dir.path(), output);
    }

    // Writes the bytes into the test's folder and returns the full path, ready for an argument
    // list. A second call with the same name replaces the content, which the diff and the
    // round-trip tests rely on for b.fls and blanked.fls.
    std::string image(const std::vector<std::uint8_t>& bytes, const std::string& name = "a.fls") {
        WriteFile(dir.file(name), bytes);
        return dir.file(name);
    }

    // The cells that the window shows for the page at address of the file.
    static CellGrid windowCells(const std::string& path, std::int64_t address) {
        // Loads and decodes in this process, without the program, so that a mistake in how the
        // command line reads a file or an address shows up as a difference. The address is passed
        // as a double, which holds whole numbers of this size exactly.
        FlashImage flash;
        flash.load(path);
        CellGrid cells;
        DecodePage(flash, double(address), cells);
        return cells;
    }

    TempDir dir;
};

// Three images go into one call, so the test also fixes the order of the output: one JSON line for
// each image, in the order of the arguments. The first image has two signatures, and the address
// must come from the first of them, the one that leads to page 65536.
TEST_F(CliTest, LocateReportsEveryMatchAndTheAddressesTheSearchesRead) {
    auto twice = patchedImage();
    std::copy(std::begin(kSignature), std::end(kSignature), twice.begin() + 250000);
    twice[250003] = 0xD0;  // the other-case form of F0
    // The address is then read from offsets 0 to 3, which hold 03 0A 11 18.
    auto atStart = CountingBytes(1000);
    // Offset 46 is the earliest place that leaves room for the address, at 46 - 46 = 0. The first
    // alternate press reads 114 bytes before the signature, here at -68, so the list of alternates
    // has to be empty while the automatic search still succeeds.
    std::copy(std::begin(kSignature), std::end(kSignature), atStart.begin() + 46);
    // Across the border of the first buffer in which locate streams an image.
    auto straddling = CountingBytes(kStreamBufferBytes + 100);
    // Starting three bytes before the border puts the signature's fourth byte, the one that may be
    // F0 or D0, first in the next buffer. A search that looked at the buffers one by one, without
    // carrying the end of one over to the next, would miss this match.
    std::copy(std::begin(kSignature), std::end(kSignature),
              straddling.begin() + long(kStreamBufferBytes) - 3);

    const auto r = cli({"locate", "--json", "--alternates", "2", image(twice, "twice.fls"),
                        image(atStart, "start.fls"), image(straddling, "border.fls")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The lines are indexed below, so a wrong number of them has to end the test here.
    ASSERT_EQ(lines.size(), 3u);
    // A press steps back 116 bytes: the first reads at 200000 - 114 = 199886, the second at
    // 199770. These offsets are written out so that a changed step is noticed, while the addresses
    // found there are worked out from the image's own bytes. Both lead to pages outside the image.
    EXPECT_EQ(lines[0], "{\"file\":\"" + dir.file("twice.fls") +
                            "\",\"size\":300000,\"signatures\":[200000,250000],"
                            "\"flash_address\":\"00210000\",\"page_address\":65536,"
                            "\"page_inside\":true,\"alternates\":[{\"press\":1,\"offset\":199886,"
                            "\"flash_address\":\"" +
                            AddressText(std::span<const std::uint8_t, 4>(&twice[199886], 4)) +
                            "\",\"page_address\":" +
                            std::to_string(PageAddressOf(
                                AddressText(std::span<const std::uint8_t, 4>(&twice[199886], 4)))) +
                            ",\"page_inside\":false},{\"press\":2,\"offset\":199770,"
                            "\"flash_address\":\"" +
                            AddressText(std::span<const std::uint8_t, 4>(&twice[199770], 4)) +
                            "\",\"page_address\":" +
                            std::to_string(PageAddressOf(
                                AddressText(std::span<const std::uint8_t, 4>(&twice[199770], 4)))) +
                            ",\"page_inside\":false}]}");
    EXPECT_THAT(lines[1], HasSubstr("\"signatures\":[46],\"flash_address\":\"030A1118\""));
    // Its first press would read before the image's start: no press is listed.
    EXPECT_THAT(lines[1], HasSubstr("\"alternates\":[]"));
    EXPECT_THAT(lines[2],
                HasSubstr("\"signatures\":[" + std::to_string(kStreamBufferBytes - 3) + "]"));
}

// The sample's address 00208000 less the base 0x00200000 gives 0x8000, which is page 32768.
// Finding the right page is not enough, so its first row is looked at too.
TEST_F(CliTest, TheSampleImageShowsItsPictureByTheAutomaticSearch) {
    const auto r = cli({"locate", KESTROW_SAMPLE});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(KESTROW_SAMPLE) +
                         "\tsignatures=100000\tflash=00208000\tpage=32768\tinside=yes\n");
    const auto shown = cli({"show", "--auto", KESTROW_SAMPLE});
    // The first 85 characters are one row of 84 cells and its newline; the sample's top row is
    // black from end to end.
    EXPECT_EQ(shown.out.substr(0, 85), std::string(84, '#') + "\n");
}

// Exit code 1 says that the search ran and found nothing, unlike 2 for wrong usage or 3 for an
// image that cannot be read. The text form writes a dash for a missing value and JSON writes null,
// but page_inside stays a plain false, so a reader of the JSON need not expect a third state
// there.
TEST_F(CliTest, LocateWithoutASignatureFindsNothing) {
    const auto r = cli({"locate", image(CountingBytes(500), "plain.fls")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, dir.file("plain.fls") + "\tsignatures=-\tflash=-\tpage=-\tinside=no\n");
    const auto json = cli({"locate", "--json", dir.file("plain.fls")});
    EXPECT_THAT(json.out, HasSubstr("\"signatures\":[],\"flash_address\":null,"
                                    "\"page_address\":null,\"page_inside\":false,"
                                    "\"alternates\":[]"));
}

TEST_F(CliTest, ShowPrintsThePageAsTheWindowDecodesIt) {
    const std::string path = image(patchedImage());
    // Three ways to name one page: the search arrives at 65536, and 0x10000 is the same number in
    // hexadecimal. The printed picture must not depend on which one was used.
    for (const auto& where :
         {std::vector<std::string>{"--auto"}, std::vector<std::string>{"--at", "0x10000"},
          std::vector<std::string>{"--at", "65536"}}) {
        std::vector<std::string> args{"show"};
        args.insert(args.end(), where.begin(), where.end());
        args.push_back(path);
        const auto r = cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const CellGrid cells = windowCells(path, kPage);
        std::string expected;
        // Rows on the outside, as the output has one line of 84 characters for each of the 48
        // rows. CellNumberAt turns a position into the cell's number, so this loop does not depend
        // on the order in which cells are numbered.
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                expected += cells.color(CellNumberAt({x, y})) == CellColor::Black ? '#' : '.';
            }
            expected += '\n';
        }
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(CliTest, ExportThenImportGivesTheSameImageInEveryPictureFormat) {
    const auto bytes = patchedImage();
    const std::string path = image(bytes);
    // PNG stands in capitals because an extension names its format in either case. C source is
    // left to the tests that follow, which read or compile it instead of importing it.
    for (const char* name : {"logo.bmp", "logo.pbm", "logo.xbm", "logo.PNG"}) {
        SCOPED_TRACE(name);
        const auto exported = cli({"export", "--auto", path, "-o", dir.file(name)});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // Blank out the page first, so that the import has to bring every bit back.
        auto blanked = bytes;
        std::fill_n(blanked.begin() + kPage, kPageBytes, 0);
        const std::string target = image(blanked, "blanked.fls");
        const auto imported =
            cli({"import", "--at", "65536", target, dir.file(name), "-o", dir.file("out.fls")});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        // Comparing the whole file also shows that nothing outside the page was touched. The
        // target is checked as well, since with -o the result goes to another file and the input
        // image has to stay blank.
        EXPECT_EQ(ReadFile(dir.file("out.fls")), bytes);
        EXPECT_EQ(ReadFile(target), blanked);
    }
}

TEST_F(CliTest, CSourceHoldsThePageBytesThatUpdateGraphicsWouldWrite) {
    const std::string path = image(patchedImage());
    ASSERT_EQ(cli({"export", "--auto", path, "-o", dir.file("3310 logo.h")}).exitCode, 0);
    const std::string text = testing::ReadText(dir.file("3310 logo.h"));
    // A C name can neither begin with a digit nor hold a blank, so "3310 logo" becomes _3310_logo.
    // The length is 84 x 48 cells at 8 cells to a byte, which is 504.
    EXPECT_THAT(text, HasSubstr("const unsigned char _3310_logo[504] = {"));
    FlashImage flash;
    flash.load(path);
    const PageBytes page = EncodePageBytes(windowCells(path, kPage));
    std::vector<std::uint8_t> listed;
    // Collects the numbers back from the text: two hexadecimal digits are read after each 0x, and
    // the search goes on behind the prefix. A 0x anywhere else in the file would add a byte to the
    // list and fail the comparison below.
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        listed.push_back(std::uint8_t(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
    }
    EXPECT_EQ(listed, std::vector<std::uint8_t>(page.begin(), page.end()));
    // Decoding the page and encoding it again must give the image's own bytes. Together with the
    // comparison above, this ties the listed numbers to the flash content itself and not just to
    // the encoder.
    EXPECT_TRUE(std::equal(page.begin(), page.end(), flash.bytes().begin() + kPage));
}

TEST_F(CliTest, CSourceFromEveryAwkwardNameCompiles) {
    const std::string path = image(patchedImage());
    // Keywords of C or C++, a leading digit, an empty base name, quotes, a backslash, a tab and
    // bytes that are not UTF-8 all have to end in a file that compiles. Two of the names are split
    // into adjacent literals because a \x escape takes in every hexadecimal digit that follows:
    // the b of "ber" or of "byte" would otherwise join it.
    const char* const names[] = {
        "int.h",
        "static.c",
        "class.h",
        "3310 logo.h",
        "\xc3\xbc"
        "ber-\xc3\x9f.h",
        ".h",
        "a\"b\\c.h",
        "tab\there.c",
        "bad\xff"
        "byte.h",
        "int.xbm",
        "while.xbm",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string picture = dir.file(name);
        const auto exported = cli({"export", "--auto", path, "-o", picture});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // Both languages are needed: class is an ordinary name in C and a keyword in C++. The -x
        // option sets the language, whatever the extension, so an .xbm or a .h is compiled as
        // source. Warnings count as errors, except the one about an unused variable, as nothing in
        // the file uses the picture.
        for (const char* compiler : {"/usr/bin/cc", "/usr/bin/c++"}) {
            SCOPED_TRACE(compiler);
            const auto compiled = testing::RunProcess(
                compiler,
                {"-fsyntax-only", "-Wall", "-Werror", "-Wno-unused-variable", "-x",
                 std::string(compiler).ends_with("++") ? "c++" : "c", picture},
                dir.path());
            EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
        }
    }
}

TEST_F(CliTest, NamesThatAreNotUtf8OrHoldControlCharactersStayExact) {
    const auto bytes = patchedImage();
    // The bytes ff and fe do not occur in UTF-8, so this name cannot be put into JSON as it is.
    // The tab and the newline in the other name are valid UTF-8, but they would break up a record
    // of the text form.
    const std::string odd = image(bytes, "bad\xff\xfe name.fls");
    const std::string split = image(bytes, "tab\there\nnewline.fls");

    // The text form: one record a line, the name quoted where it holds a tab or a newline.
    auto r = cli({"locate", split});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_THAT(r.out, StartsWith("\"" + dir.path().string() + "/tab\\there\\nnewline.fls\"\t"));

    // JSON: valid UTF-8, parsed strictly, the exact name in file_bytes.
    r = cli({"locate", "--json", odd, split});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    WriteFile(dir.file("locate.json"), {r.out.begin(), r.out.end()});
    // Python serves as an independent JSON reader. The two bad bytes must show as two U+FFFD in
    // file, while file_bytes holds the exact path in base64. Python keeps undecodable argument
    // bytes as surrogates, and surrogateescape turns them back into the original bytes for the
    // comparison. The second name is valid UTF-8, so its record must carry no file_bytes.
    const std::string check =
        "import base64, json, sys\n"
        "lines = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict').splitlines()\n"
        "odd, split = (json.loads(line) for line in lines)\n"
        "assert odd['file'].endswith('bad\\ufffd\\ufffd name.fls'), odd['file']\n"
        "assert base64.b64decode(odd['file_bytes']) == sys.argv[2].encode('utf-8', "
        "'surrogateescape'), odd['file_bytes']\n"
        "assert split['file'] == sys.argv[3] and 'file_bytes' not in split\n";
    const auto parsed = testing::RunProcess(
        "/usr/bin/python3", {"-c", check, dir.file("locate.json"), odd, split}, dir.path());
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;

    // Pictures named so are written and read by their own bytes.
    const std::string picture = dir.file("logo\xfe.png");
    ASSERT_EQ(cli({"export", "--auto", odd, "-o", picture}).exitCode, 0);
    r = cli({"import", "--auto", odd, picture, "-o", dir.file("out\xfd.fls")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The picture was exported from the very page it is imported into, so the result must equal
    // the untouched image.
    EXPECT_EQ(ReadFile(dir.file("out\xfd.fls")), bytes);
}

TEST_F(CliTest, AlternatesAreListedOnlyWhileTheyReadInsideTheImage) {
    // The signature at 200000: press 1724 reads at offset 18, press 1725 would read before 0.
    const std::string path = image(patchedImage());
    // The offsets follow 200002 - 116 x press: 18 for press 1724 and -98 for the next. Both counts
    // lie far beyond that, so the listing has to stop at the start of the image rather than run
    // through the number it was given.
    for (const char* count : {"4000000", "100000000000000000"}) {
        SCOPED_TRACE(count);
        const auto r = cli({"locate", "--alternates", count, path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Four tabs set off the signatures, flash, page and inside fields, and each alternate adds
        // one more.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\t'), 4 + 1724);
        EXPECT_THAT(r.out, HasSubstr("\talternate1724=18:"));
    }
    // The four bytes at offset 18 are ordinary filler and may name a page outside the image, so
    // success is not required. The test rules out exit code 2, which would mean that the press was
    // refused as wrong usage.
    const auto last = cli({"show", "--alternate", "1724", path});
    EXPECT_NE(last.exitCode, 2) << last.err;
}

TEST_F(CliTest, ImportChangesOnlyThePageAndInPlaceKeepsThePermissionBits) {
    const auto bytes = patchedImage();
    const std::string path = image(bytes);
    ::chmod(path.c_str(), 0640);
    // One black pixel on white gives a page whose bytes are known without calling the encoder.
    QImage picture(84, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("dot.png"))));
    const auto r = cli({"import", "--auto", path, dir.file("dot.png"), "--in-place"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto after = ReadFile(path);
    ASSERT_EQ(after.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool inPage = std::int64_t(i) >= kPage && std::int64_t(i) < kPage + kPageBytes;
        // The top-left cell is bit 0 of the page's first byte, hence 1 there and 0 in the other
        // 503 bytes of the page. Outside the page the old byte has to remain.
        const std::uint8_t expected = !inPage ? bytes[i] : i == std::size_t(kPage) ? 1 : 0;
        ASSERT_EQ(after[i], expected) << i;
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission bits. A new file put in the image's
    // place would have its own mode, so these bits have to be carried over to it.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The listing also shows that no temporary file stays behind beside the image.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.fls", "dot.png"}));
}

// The table keeps the exit codes apart: 1 for a search that finds nothing, 2 for wrong usage, 3
// for an input that cannot be used and 4 for an output that cannot be written. The cases share one
// folder, whose files are prepared first, and the checks after the loop then cover the effects of
// the whole table.
TEST_F(CliTest, EveryFailureHasItsExitCodeAndOneLineSayingWhy) {
    const std::string path = image(patchedImage());
    // Two links lead to the same image. The second ends in .png so that its extension gives export
    // and the sheet no reason to refuse it, which leaves the fact that it is the input image.
    fs::create_symlink(path, dir.file("link.fls"));
    fs::create_symlink(path, dir.file("victim.png"));
    ::mkfifo(dir.file("pipe.fls").c_str(), 0644);
    WriteFile(dir.file("broken.png"), {'n', 'o', 'p', 'e'});
    // With 504 bytes to a page, 600 bytes hold a whole one from addresses 0 to 96. Address 599
    // therefore lies inside the file while its page does not. The file has no signature either,
    // which serves the case of a search that fails.
    WriteFile(dir.file("small.fls"), CountingBytes(600));
    // Made read-only below. The system lets root write in spite of the permission bits, so the
    // same refusal for root requires the program to look at the bits itself.
    WriteFile(dir.file("locked.fls"), patchedImage());
    QImage small(84, 48, QImage::Format_Mono);
    small.fill(0);
    ASSERT_TRUE(small.save(QString::fromStdString(dir.file("huge.bmp"))));
    {
        // A BMP header holds the width at offset 18 and the height at 22, each in four bytes. Only
        // these are changed, so a small file claims 60000 x 60000 pixels. Even at 1 bit a pixel,
        // DeclaredSizeFits gets rows of 7500 bytes, while 128 MiB shared among 60000 rows leaves
        // 2236 bytes for each.
        auto huge = ReadFile(dir.file("huge.bmp"));
        const std::int32_t side = 60000;
        std::memcpy(huge.data() + 18, &side, 4);
        std::memcpy(huge.data() + 22, &side, 4);
        WriteFile(dir.file("huge.bmp"), huge);
    }
    ::chmod(dir.file("locked.fls").c_str(), 0444);
    // Flash content under a .png name: the extension passes, so the expected message can come only
    // from comparing the sheet with the input.
    WriteFile(dir.file("locked.png"), patchedImage());
    ::chmod(dir.file("locked.png").c_str(), 0444);
    fs::create_symlink(dir.file("locked.png"), dir.file("locked-link.png"));
    WriteFile(dir.file("b.fls"), patchedImage());
    WriteFile(dir.file("b.PNG"), patchedImage());
    // A hard link has a path of its own and is no symbolic link, so resolving paths does not
    // reveal that both names are one file; it takes the file's identity in the file system.
    fs::create_hard_link(path, dir.file("hard.png"));
    const std::string tooMany = std::to_string(SheetPageLimit() + 1);
    QImage dot(84, 48, QImage::Format_RGB32);
    dot.fill(Qt::white);
    ASSERT_TRUE(dot.save(QString::fromStdString(dir.file("dot.png"))));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // The long press number is chosen for its product: times 116 it is 27 x 2^64 + 48, so
    // unchecked 64-bit arithmetic would keep 48. The offset would then be 200002 - 48 = 199954,
    // the place of the real address, and the command would seem to succeed. Press 1725 is the
    // plain form of the same refusal, the first one that falls before the image.
    const Case cases[] = {
        {"unknown option", {"show", "--sideways", "--auto", path}, 2, "usage"},
        {"missing WHERE", {"show", path}, 2, "say which page"},
        {"fraction in --at", {"show", "--at", "10.5", path}, 2, "whole number"},
        {"text in --at", {"show", "--at", "page", path}, 2, "whole number"},
        {"two WHEREs", {"show", "--auto", "--at", "5", path}, 2, "only one"},
        {"-o is the image, through a link",
         {"import", "--auto", path, dir.file("broken.png"), "-o", dir.file("link.fls")},
         2,
         "-o names the input image itself"},
        {"unknown picture format",
         {"export", "--auto", path, "-o", dir.file("a.gif")},
         2,
         "unknown picture format"},
        {"missing image", {"show", "--auto", dir.file("none.fls")}, 3, "No such file"},
        {"folder", {"show", "--auto", dir.path().string()}, 3, "folder"},
        {"pipe", {"locate", dir.file("pipe.fls")}, 3, "device or a pipe"},
        {"page outside", {"show", "--at", "599", dir.file("small.fls")}, 3, "do not lie inside"},
        {"no signature", {"show", "--auto", dir.file("small.fls")}, 1, "no slideshow"},
        {"picture that does not decode",
         {"import", "--auto", path, dir.file("broken.png"), "-o", dir.file("out.fls")},
         3,
         "cannot load the picture"},
        {"scan of no candidate", {"scan", "--top", "0", path}, 2, "--top"},
        {"scan with text in --top", {"scan", "--top", "many", path}, 2, "--top"},
        {"sheet of two images", {"scan", "--sheet", dir.file("s.png"), path, path}, 2, "one IMAGE"},
        {"sheet folder missing",
         {"scan", "--sheet", dir.file("nowhere/s.png"), path},
         4,
         "No such file"},
        {"output folder missing",
         {"export", "--auto", path, "-o", dir.file("nowhere/logo.png")},
         4,
         "No such file"},
        {"alternate press that wraps round in 64 bits",
         {"show", "--alternate", "4293638706811705980", path},
         3,
         "the alternate search has passed the start of the image"},
        {"import at an alternate press before the start",
         {"import", "--alternate", "1725", path, dir.file("dot.png"), "-o", dir.file("out.fls")},
         3,
         "the alternate search has passed the start of the image"},
        {"export onto the input image, through a link",
         {"export", "--auto", path, "-o", dir.file("victim.png")},
         2,
         "-o names the input image itself"},
        {"-o and --in-place together",
         {"import", "--auto", path, dir.file("dot.png"), "-o", dir.file("out.fls"), "--in-place"},
         2,
         "not both"},
        {"write-protected image, also for root",
         {"import", "--auto", dir.file("locked.fls"), dir.file("dot.png"), "--in-place"},
         4,
         "the file is write-protected"},
        {"write-protected output, also for root",
         {"import", "--auto", path, dir.file("dot.png"), "-o", dir.file("locked.fls")},
         4,
         "the file is write-protected"},
        {"usage error from the parser", {"show", "--auto"}, 2, "usage: IMAGE is required"},
        {"negative --alternates", {"locate", "--alternates", "-3", path}, 2, "counts presses"},
        {"picture whose header claims too many pixels, told without Qt's own warning",
         {"import", "--auto", path, dir.file("huge.bmp"), "-o", dir.file("out.fls")},
         3,
         "the picture claims 60000 x 60000 pixels"},
        // Every way of naming an input image as the sheet: a shell's *.fls after a forgotten
        // name makes the first image the sheet.
        {"sheet that is the first of the images",
         {"scan", "--sheet", path, dir.file("b.fls")},
         2,
         "must end in .png"},
        {"sheet that is the image",
         {"scan", "--sheet", path, path},
         2,
         "--sheet names the input image itself"},
        {"sheet that is the image by another path",
         {"scan", "--sheet", dir.file("./a.fls"), path},
         2,
         "--sheet names the input image itself"},
        {"sheet that is a read-only image, also for root",
         {"scan", "--sheet", dir.file("locked.png"), dir.file("locked.png")},
         2,
         "--sheet names the input image itself"},
        {"sheet that is a read-only image through a link",
         {"scan", "--sheet", dir.file("locked-link.png"), dir.file("locked.png")},
         2,
         "--sheet names the input image itself"},
        {"sheet that is an image named .png, by another path",
         {"scan", "--sheet", dir.file("./b.PNG"), dir.file("b.PNG")},
         2,
         "--sheet names the input image itself"},
        {"sheet that is the image through a link",
         {"scan", "--sheet", dir.file("victim.png"), path},
         2,
         "--sheet names the input image itself"},
        {"sheet that is the image by a hard link",
         {"scan", "--sheet", dir.file("hard.png"), path},
         2,
         "--sheet names the input image itself"},
        {"sheet that is not a PNG", {"scan", "--sheet", dir.file("s.jpg"), path}, 2, ".png"},
        {"sheet to standard output", {"scan", "--sheet", "-", path}, 2, "not standard output"},
        {"sheet without a name", {"scan", "--sheet", "", path}, 2, "needs the name"},
        {"sheet taller than a PNG may be",
         {"scan", "--top", tooMany, "--sheet", dir.file("s.png"), path},
         2,
         "a sheet holds at most " + std::to_string(SheetPageLimit()) + " candidates"},
        {"a name that begins with '-', alone", {"scan", "-dash.fls"}, 2, "'--' ends the options"},
        {"a name that begins with '-', after another",
         {"scan", path, "-dash.fls"},
         2,
         "'--' ends the options"},
        {"a negative --at is a value, not a name that begins with '-'",
         {"export", "--at", "-5", path},
         2,
         "usage: -o is required (see 'kestrow-cli --help')"},
        {"export without a page", {"export", path, "-o", dir.file("s.png")}, 2, "say which page"},
        {"fraction in --at of export",
         {"export", "--at", "1.5", path, "-o", dir.file("s.png")},
         2,
         "whole number"},
        {"import without -o", {"import", "--auto", path, dir.file("dot.png")}, 2, "-o OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Scripts rely on this form: one line, the program's name in front, and nothing on
        // standard output that could be taken for a result.
        EXPECT_THAT(r.err, StartsWith("kestrow-cli: "));
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Wrong usage must also point to the help.
        if (c.exitCode == 2) {
            EXPECT_THAT(r.err, EndsWith(" (see 'kestrow-cli --help')\n"));
        }
    }
    // Several cases name an input image as the output, so the images are read back after the whole
    // table has run; a refusal that came after the first write would show here.
    EXPECT_EQ(ReadFile(path), patchedImage());
    EXPECT_EQ(ReadFile(dir.file("b.fls")), patchedImage());
    EXPECT_EQ(ReadFile(dir.file("b.PNG")), patchedImage());
    // These are the names under which the refused sheets and exports would have appeared.
    for (const char* name : {"s.png", "s.jpg", "-"}) {
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    }
    EXPECT_EQ(ReadFile(dir.file("locked.fls")), patchedImage());
    // Several imports above name this output, and each of them has to fail before creating it.
    EXPECT_FALSE(fs::exists(dir.file("out.fls")));
}

TEST_F(CliTest, OutputThatCannotBeWrittenIsToldWithTheSystemsReason) {
    const std::string path = image(patchedImage());
    using Output = testing::StandardOutputTo;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Output output;
        std::string message;
    };
    // Opening /dev/full succeeds and writing to it fails, so the error may not appear until
    // buffered output is flushed. A program that did not check its stream at the end would return
    // 0 with its output lost. In the last case /dev/stdout leads to /dev/null, which is a device
    // and so no place for a sheet.
    const Case cases[] = {
        {"standard output closed", {"locate", path}, {Output::Closed, ""}, "Bad file descriptor"},
        {"standard output on a full disk",
         {"show", "--auto", path},
         {Output::File, "/dev/full"},
         "No space left on device"},
        {"sheet to standard output on a device",
         {"scan", "--sheet", "/dev/stdout", path},
         {Output::File, "/dev/null"},
         "/dev/stdout: cannot save: it is a device or a pipe, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = cli(c.args, c.output);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_THAT(r.err, StartsWith("kestrow-cli: "));
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(ReadFile(path), patchedImage());
    // Neither a sheet nor a temporary file may be left beside the image.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.fls"});
}

TEST_F(CliTest, FailedWriteLeavesTheTargetAsItWas) {
    const std::string path = image(patchedImage());
    fs::create_directory(dir.file("taken.fls"));
    // With a file inside, the folder cannot be cleared away by a plain rmdir to make room for the
    // output.
    WriteFile(dir.file("taken.fls/inside"), {1});
    const auto r = cli({"export", "--auto", path, "-o", dir.file("taken.png")});
    ASSERT_EQ(r.exitCode, 0);
    // A folder in the output's place: the write is refused and nothing is left behind.
    const auto refused =
        cli({"import", "--auto", path, dir.file("taken.png"), "-o", dir.file("taken.fls")});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_THAT(refused.err, HasSubstr("Is a directory"));
    // The same three entries as before the refused import: a temporary file written ahead of the
    // failure would be a fourth.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.fls", "taken.fls", "taken.png"}));
}

TEST_F(CliTest, DiffListsTheRangesAndWhetherTheyLieInsideThePage) {
    const auto a = patchedImage();
    auto b = a;
    // Bytes 3 and 4 of the page are neighbours and form one range, 65539 with length 2. Byte 100
    // stands alone as 65636 with length 1.
    b[kPage + 3] ^= 1;
    b[kPage + 4] ^= 1;
    b[kPage + 100] ^= 1;
    const std::string pathA = image(a, "a.fls");
    const std::string pathB = image(b, "b.fls");
    auto r = cli({"diff", "--auto", pathA, pathB});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "65539 2\n65636 1\nevery difference lies inside the page at 65536\n");

    // The second image is now one byte longer, and that byte counts as a range of its own at
    // 300000. It lies outside the page, as does offset 10, so inside_page turns false although the
    // earlier ranges are still inside.
    b.push_back(7);
    b[10] ^= 1;
    image(b, "b.fls");
    r = cli({"diff", "--json", "--at", "65536", pathA, pathB});
    EXPECT_EQ(r.out,
              "{\"size_a\":300000,\"size_b\":300001,\"ranges\":[[10,1],[65539,2],[65636,1],"
              "[300000,1]],\"inside_page\":false}\n");

    // A run across the border of the chunks in which diff compares is one range, printed as
    // soon as it ends.
    auto big = CountingBytes(std::size_t{3} << 20);
    auto changed = big;
    // Two bytes on either side of the 1 MiB mark, offsets 1048574 to 1048577, must come out as one
    // range of 4. The changed last byte, at 3145727, tests a run that is still open when the files
    // end.
    for (std::size_t i = (1u << 20) - 2; i < (1u << 20) + 2; ++i) {
        changed[i] ^= 0xFF;
    }
    changed.back() ^= 1;
    r = cli({"diff", image(big, "big.fls"), image(changed, "changed.fls")});
    EXPECT_EQ(r.out, "1048574 4\n" + std::to_string((3u << 20) - 1) + " 1\n");

    // An image compared with itself gives exit code 0, where differences gave 1. Here inside_page
    // is null, as neither --at nor --auto named a page to judge by.
    r = cli({"diff", "--json", pathA, pathA});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "{\"size_a\":300000,\"size_b\":300000,\"ranges\":[],\"inside_page\":null}\n");
}

// Random bytes with a drawn picture at each offset: a frame, and a circle that moves.
std::vector<std::uint8_t> imageWithPictures(const std::vector<std::int64_t>& offsets) {
    std::vector<std::uint8_t> bytes(100000);
    // The seed is fixed, so the noise and with it the candidates and their scores are the same in
    // each run.
    corpus::Seeded random(18);
    corpus::FillBackground(bytes, corpus::Background::Random, random);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        CellGrid cells;
        Paint(cells, RectanglePixels({0, 0}, {kColumns - 1, kRows - 1}), CellColor::Black);
        // Shifting the circle by 12 columns makes each picture differ from the others. The circle
        // ends at column x + 30, so up to four pictures fit: the fourth reaches column 76 of 0 to
        // 83, a fifth would reach 88.
        const int x = 10 + 12 * int(i);
        Paint(cells, EllipsePixels({x, 8}, {x + 30, 38}), CellColor::Black);
        corpus::Plant(bytes, offsets[i], EncodePageBytes(cells));
    }
    return bytes;
}

TEST_F(CliTest, ScanListsTheCandidatesOfEveryImageBestFirst) {
    const auto bytes = imageWithPictures({5001, 60007});
    const std::string path = image(bytes, "two.fls");
    // ScanImage works on the same bytes in memory, so the offsets, the scores and their order are
    // expected from the core and not written out here.
    const auto expected = ScanImage(bytes);
    ASSERT_EQ(expected.size(), 2u);
    const auto score = [](double s) {
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", s);
        return std::string(text);
    };
    auto r = cli({"scan", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, path + "\t1\t" + std::to_string(expected[0].offset) + "\t" +
                         score(expected[0].score) + "\n" + path + "\t2\t" +
                         std::to_string(expected[1].offset) + "\t" + score(expected[1].score) +
                         "\n");

    // One image without a candidate and one that cannot be read: the others are still told.
    const std::string blank = image(std::vector<std::uint8_t>(3000, 0), "blank.fls");
    r = cli({"scan", "--json", "--top", "1", path, blank, dir.file("none.fls")});
    // The image that cannot be read decides the exit code, although the first has a candidate and
    // the second merely has none.
    EXPECT_EQ(r.exitCode, 3);
    // With --top 1 the second candidate is cut off. The blank image still gets a record, with an
    // empty list, while the missing file appears on the error stream alone.
    EXPECT_EQ(r.out, "{\"file\":" + ("\"" + path + "\"") +
                         ",\"size\":100000,\"candidates\":[{\"offset\":" +
                         std::to_string(expected[0].offset) +
                         ",\"score\":" + score(expected[0].score) + ",\"page_inside\":true}]}\n" +
                         "{\"file\":\"" + blank + "\",\"size\":3000,\"candidates\":[]}\n");
    EXPECT_THAT(r.err, HasSubstr("none.fls: cannot open"));
    r = cli({"scan", blank});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, ScoresHaveAPointInALocaleThatWritesACommaAlsoWithTheSheet) {
    const std::string locales = dir.file("locales");
    fs::create_directory(locales);
    // The German locale is built in the test's own folder, so the test does not depend on which
    // locales the system has installed. Where it cannot be built, the test is skipped rather than
    // passed without having tried anything.
    if (std::system(("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' > /dev/null 2>&1")
                        .c_str()) != 0) {
        GTEST_SKIP() << "no German locale to build (localedef and Debian's locales package)";
    }
    const auto bytes = imageWithPictures({777});
    const std::string path = image(bytes, "one.fls");
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Both runs inherit the two variables set above, which are taken back before the first
    // assertion, so that a failure cannot leave the tests that follow in the German locale.
    const auto text = cli({"scan", path});
    const auto json = cli({"scan", "--json", "--sheet", dir.file("sheet.png"), path});
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto candidates = ScanImage(bytes);
    ASSERT_FALSE(candidates.empty());
    char score[16];
    // A C or C++ program starts in the "C" locale whatever the environment says, so this text has
    // a point. In JSON a comma would end the number and spoil the record.
    std::snprintf(score, sizeof score, "%.3f", candidates[0].score);
    EXPECT_THAT(text.out, HasSubstr(std::string("\t") + score + "\n"));
    EXPECT_THAT(json.out, HasSubstr(std::string("\"score\":") + score + ","));
}

TEST_F(CliTest, ScanSheetShowsEachCandidateAtTwiceItsSize) {
    // The first two pictures start 1000 bytes apart, more than the 504 bytes of a page, so they do
    // not overlap and three separate candidates are expected.
    const auto bytes = imageWithPictures({777, 1777, 50001});
    const std::string path = image(bytes, "three.fls");
    const auto r = cli({"scan", "--sheet", dir.file("sheet.png"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto candidates = ScanImage(bytes);
    ASSERT_EQ(candidates.size(), 3u);
    const QImage sheet(QString::fromStdString(dir.file("sheet.png")));
    ASSERT_FALSE(sheet.isNull());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        SCOPED_TRACE(i);
        CellGrid cells;
        // Decodes the page at the candidate's offset straight from the bytes in memory, which
        // gives the picture that the sheet should show in that place.
        DecodePageBytes(std::span<const std::uint8_t, kPageBytes>(
                            &bytes[std::size_t(candidates[i].offset)], kPageBytes),
                        cells);
        const QRect place = SheetPageRect(int(i));
        int wrong = 0;
        // Cells are numbered from 1, so the loop includes kCellCount. Each cell must fill a square
        // of kSheetScale by kSheetScale pixels in exactly the ink or the background colour; PNG is
        // lossless, so no tolerance is needed.
        for (int cell = 1; cell <= kCellCount; ++cell) {
            const Pixel p = PixelOfCell(cell);
            const QRgb want = cells.color(cell) == CellColor::Black ? kLcdInk : kLcdBackground;
            for (int dy = 0; dy < kSheetScale; ++dy) {
                for (int dx = 0; dx < kSheetScale; ++dx) {
                    // Mismatches are counted and judged once for each page, as a misplaced page
                    // would otherwise report thousands of failures.
                    wrong += sheet.pixel(place.x() + p.x * kSheetScale + dx,
                                         place.y() + p.y * kSheetScale + dy) != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sheet.png", "three.fls"}));
}

TEST_F(CliTest, HelpAndVersionPrintAndSucceed) {
    auto r = cli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("locate"));
    EXPECT_THAT(r.out, HasSubstr("Exit codes"));
    // The help of each command must hold an example that begins with that very command.
    for (const auto& command : {"locate", "scan", "show", "export", "import", "diff"}) {
        SCOPED_TRACE(command);
        r = cli({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_THAT(r.out, HasSubstr(std::string("Example: kestrow-cli ") + command));
        // Each option's line is its name, its value and what it is for, nothing between.
        EXPECT_THAT(r.out, Not(HasSubstr("Excludes")));
        EXPECT_THAT(r.out, Not(HasSubstr("Needs")));
        EXPECT_THAT(r.out, Not(HasSubstr("TEXT")));
    }
    r = cli({"export", "--help"});
    // The format's name and extensions appear here as PictureFormatHelp lists them from the table
    // of formats.
    EXPECT_THAT(r.out, HasSubstr("C source (.h, .c)"));
    r = cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "kestrow-cli 1.02\n");
}

}  // namespace
}  // namespace kestrow

// No QGuiApplication object is created, since setting the attribute is a static call.
// InitGoogleTest has to come before the run and takes its own flags out of the arguments.
int main(int argc, char** argv) {
    // The tests draw their pictures with QImage; no display is needed for that.
    QGuiApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, which is how a build learns of a failed test.
    return RUN_ALL_TESTS();
}
