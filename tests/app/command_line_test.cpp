// The window program's command line, run as a whole program: what it prints needs no display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "command_line.h"
#include "run_process.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using ::testing::HasSubstr;

// The display variables are removed in this process so that the child started next cannot find a
// display through them; a program that set up its window before reading its options would fail
// here. Help and version end with 0, an unknown option with 2.
TEST(KestrowCommandLine, HelpAndVersionPrintAndExitWithoutADisplay) {
    testing::TempDir dir;
    // No display of any kind: the program must not need one for these.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    auto r = testing::RunProcess(KESTROW_APP, {"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("Usage: kestrow [--manual] [FILE]"));
    r = testing::RunProcess(KESTROW_APP, {"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "kestrow 1.02\n");
    r = testing::RunProcess(KESTROW_APP, {"--sideways"}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("Unknown option 'sideways'"));
}

TEST(KestrowCommandLine, FilesAreTakenExactlyAndEverythingAfterTheDashesIsAFile) {
    struct Case {
        const char* name;
        QStringList arguments;
        QString file;
        bool manual;
    };
    // The blank at the end of "twin.fls " belongs to the name and must survive. Fusion is the
    // value of -style, so it must not be taken for the file, which is w2.fls.
    const Case cases[] = {
        {"blanks kept", {"kestrow", "twin.fls "}, "twin.fls ", false},
        {"a file after --", {"kestrow", "--", "-reverse"}, "-reverse", false},
        {"--manual alone", {"kestrow", "--manual"}, "", true},
        {"Qt's option with its value", {"kestrow", "-style", "Fusion", "w2.fls"}, "w2.fls", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        ASSERT_TRUE(line.request) << line.error;
        EXPECT_EQ(line.request->file, c.file);
        EXPECT_EQ(line.request->manual, c.manual);
    }
    // Qt sees what stands before the dashes only.
    char program[] = "kestrow", dashes[] = "--", reverse[] = "-reverse";
    // The list ends in a null pointer, as main's does. Of the three arguments one, the program's
    // name, stands before the dashes, hence 1; Qt would take -reverse for its own option.
    char* argv[] = {program, dashes, reverse, nullptr};
    EXPECT_EQ(QtArgumentCount(3, argv), 1);
}

TEST(KestrowCommandLine, QtsOwnOptionsAreAcceptedAndLeftToQt) {
    testing::TempDir dir;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KESTROW_EXIT_AFTER_FIRST_FRAME", "1", 1);
    // The offscreen platform needs no screen, and the second variable makes the program end by
    // itself, as the test has no means of closing a window. The line it prints shows that the
    // window was reached.
    const std::vector<std::vector<std::string>> cases = {
        {"-style", "Fusion"}, {"-platform", "offscreen"}, {"-geometry", "400x300+10+10"},
        {"--manual"},         {"-reverse", "--manual"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const auto r = testing::RunProcess(KESTROW_APP, args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "first frame\n");
    }
    ::unsetenv("KESTROW_EXIT_AFTER_FIRST_FRAME");
    ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace kestrow
