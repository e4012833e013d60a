// The window program's command line, run as a whole program: what it prints needs no display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_process.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using ::testing::HasSubstr;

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

}  // namespace
}  // namespace kestrow
