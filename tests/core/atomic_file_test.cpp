/*
 * Checks that a save with WriteFileAtomically either puts the whole new content in place or leaves
 * the old target as it was, with no extra entry in the folder. The tests prepare a target in the
 * fixture's folder, save to it, then compare its bytes, its mode or links and the folder's
 * listing. Steps that would change or end the test process, such as dropping rights, setting the
 * umask or dying by a signal, run in a forked child. Its wait status carries the outcome to the
 * parent, which then inspects what is left on disk.
 */
#include "atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "errors.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The two contents differ in length as well as in bytes, so a target that was only partly
// overwritten equals neither.
const std::vector<std::uint8_t> kNew = {10, 20, 30, 40};
const std::vector<std::uint8_t> kOld = {1, 2};

// The user that the tests become where they run as root, so that the override that root
// has on write protection does not hide a missing check.
constexpr uid_t kNobody = 65534;

class AtomicFileTest : public ::testing::Test {
  protected:
    // Runs body as an ordinary user: in a child that drops root's rights where the test runs
    // as root, directly otherwise. The child's exit code is body's result.
    static int asOrdinaryUser(const std::function<int()>& body) {
        if (::geteuid() != 0) {
            return body();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // The group has to go first: once setuid has given up root, setgid to another group is
            // no longer permitted. Codes 100 (rights not dropped) and 101 (child did not exit
            // normally) stay clear of the small results that body returns.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(100);
            }
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }

    // A reason that a save to target failed with, or "" when it succeeded.
    static std::string failureOf(const std::string& target) {
        try {
            WriteFileAtomically(target, kNew);
            return "";
        } catch (const FileError& e) {
            // The error has to name the path that the caller passed, so for a save through a link
            // that is the link's path and not the file behind it.
            EXPECT_EQ(e.path(), target);
            return e.reason();
        }
    }

    // googletest builds a new fixture object for each test, so a test can compare the folder's
    // complete listing without seeing entries of another test.
    TempDir dir;
};

TEST_F(AtomicFileTest, NameAsLongAsTheFileSystemAllowsCanBeSaved) {
    // 251 letters and the 4 of ".fls" make 255 bytes, the longest name that common Linux file
    // systems take. A temporary name made by adding to the target's name would be too long here.
    const std::string target = dir.file(std::string(255 - 4, 'n') + ".fls");
    WriteFile(target, kOld);
    WriteFileAtomically(target, kNew);
    EXPECT_EQ(ReadFile(target), kNew);
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST_F(AtomicFileTest, WriteProtectedFileIsRefusedAlsoThroughALink) {
    // The folder is the ordinary user's to write, so only the file's own protection stops
    // the rename.
    ::chmod(dir.path().c_str(), 0777);
    const std::string target = dir.file("protected.fls");
    // As root, the file is handed to the user that the child becomes, so that its mode alone is
    // what forbids writing. Without root the chown has no effect and the file already belongs to
    // the user who runs the test.
    WriteFile(target, kOld);
    ::chown(target.c_str(), kNobody, kNobody);
    ::chmod(target.c_str(), 0444);
    fs::create_symlink(target, dir.file("link.fls"));
    for (const std::string& name : {target, dir.file("link.fls")}) {
        SCOPED_TRACE(name);
        const int result = asOrdinaryUser([&] {
            const std::string reason = failureOf(name);
            return reason == "the file is write-protected" ? 0 : reason.empty() ? 1 : 2;
        });
        EXPECT_EQ(result, 0) << "1: saved, 2: another failure";
        EXPECT_EQ(ReadFile(target), kOld);
        // A rename onto the link's own name would have put a regular file in the link's place.
        EXPECT_TRUE(fs::is_symlink(dir.file("link.fls")));
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.fls", "protected.fls"}));
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsOwnerWhereTheProcessMaySetIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may save a file that another user owns";
    }
    const std::string target = dir.file("theirs.fls");
    WriteFile(target, kOld);
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    ::chmod(target.c_str(), 0604);
    // A file that is renamed over the target is a new inode, owned at first by the process. Owner,
    // group and mode therefore have to be carried over. Mode 0604 shuts out the group but not
    // others, which no common umask yields, so a default mode would show.
    WriteFileAtomically(target, kNew);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(target), kNew);
}

TEST_F(AtomicFileTest, DanglingLinkIsWrittenThroughToThePathItNames) {
    fs::create_directory(dir.file("real"));
    // The link's text is relative to the folder that holds the link, not to the working directory.
    // The chain goes link-to-link.fls, link.fls, real/new.fls, and the last does not exist until
    // the save creates it.
    fs::create_symlink("real/new.fls", dir.file("link.fls"));
    fs::create_symlink("link.fls", dir.file("link-to-link.fls"));
    WriteFileAtomically(dir.file("link-to-link.fls"), kNew);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.fls")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link-to-link.fls")));
    EXPECT_EQ(ReadFile(dir.file("real/new.fls")), kNew);
}

TEST_F(AtomicFileTest, LoopsPipesAndDevicesAreRefusedAndStayAsTheyWere) {
    fs::create_symlink("b.fls", dir.file("a.fls"));
    fs::create_symlink("a.fls", dir.file("b.fls"));
    // Opening a pipe for writing blocks until a reader comes, and none does here, so a save that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("pipe.fls").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir.file("device.fls"));
    // As /dev/stdout is where the output goes to a pipe: a link of /proc whose text,
    // "pipe:[4711]", is no path.
    int unnamedPipe[2];
    // Both ends stay open until the loop is done, since the /proc entry exists only as long as its
    // descriptor does.
    ASSERT_EQ(::pipe(unnamedPipe), 0);
    struct Case {
        const char* name;
        std::string target;
        const char* reason;
    };
    const Case cases[] = {
        {"link loop", dir.file("a.fls"), "Too many levels of symbolic links"},
        {"named pipe", dir.file("pipe.fls"), "not a file"},
        {"device behind a link", dir.file("device.fls"), "not a file"},
        {"pipe behind a link of /proc", "/proc/self/fd/" + std::to_string(unnamedPipe[1]),
         "it is a device or a pipe, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(failureOf(c.target), HasSubstr(c.reason));
    }
    ::close(unnamedPipe[0]);
    ::close(unnamedPipe[1]);
    EXPECT_TRUE(fs::is_symlink(dir.file("a.fls")));
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.fls")));
    // Run as root, a rename over the resolved path would have replaced the device for the whole
    // system.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"a.fls", "b.fls", "device.fls", "pipe.fls"}));
}

// Root may open a 0444 file for writing, so the refusal cannot rest on the system's own access
// check. That is why the save runs here without asOrdinaryUser.
TEST_F(AtomicFileTest, WriteProtectedFileIsRefusedForRootToo) {
    const std::string target = dir.file("protected.fls");
    WriteFile(target, kOld);
    ::chmod(target.c_str(), 0444);
    EXPECT_EQ(failureOf(target), "the file is write-protected");
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"protected.fls"});
}

TEST_F(AtomicFileTest, ProcessKilledMidWriteLeavesNoTemporaryFileAndTheOldTarget) {
    struct Case {
        const char* name;
        int signal;
        bool unnamed;  // whether the new content may go to an unnamed file first
    };
    // SIGKILL cannot be caught, so no cleanup can run after it. It is paired only with the unnamed
    // file, which has no folder entry and which the kernel frees once its last descriptor is
    // closed.
    const Case cases[] = {
        {"SIGTERM, named", SIGTERM, false},  {"SIGINT, named", SIGINT, false},
        {"SIGHUP, named", SIGHUP, false},    {"SIGQUIT, named", SIGQUIT, false},
        {"SIGPIPE, named", SIGPIPE, false},  {"SIGTERM, unnamed", SIGTERM, true},
        {"SIGKILL, unnamed", SIGKILL, true},
    };
    // 20 << 20 is 20,971,520 bytes, so much is still unwritten when the first progress call comes.
    const std::vector<std::uint8_t> big(20 << 20, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file("target.fls");
        WriteFile(target, kOld);
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGQUIT would leave a core dump behind.
            const struct rlimit noCore {};
            ::setrlimit(RLIMIT_CORE, &noCore);
            AllowUnnamedTemporaryFiles(c.unnamed);
            // The signal comes after the first 8 MiB, while the temporary file is being
            // written; the child never gets past it.
            WriteFileAtomically(target, big, [&](std::int64_t, std::int64_t) {
                ::kill(::getpid(), c.signal);
                return true;
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die by the signal itself: a handler that tidied up and then exited with a
        // code would fail here, as would a save that ran to its end.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(ReadFile(target), kOld);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"target.fls"});
    }
}

TEST_F(AtomicFileTest, ExitMidWriteLeavesNoTemporaryFileAndTheOldTarget) {
    const std::vector<std::uint8_t> big(20 << 20, 7);
    const std::string target = dir.file("target.fls");
    WriteFile(target, kOld);
    const pid_t child = ::fork();
    if (child == 0) {
        // An unnamed file would vanish with the process anyway, so only a named one shows whether
        // exit() cleans up. The setting changes in the child's memory alone.
        AllowUnnamedTemporaryFiles(false);
        // exit() runs no destructor of the frames that it leaves.
        WriteFileAtomically(target, big, [&](std::int64_t, std::int64_t) -> bool { std::exit(3); });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"target.fls"});
}

TEST_F(AtomicFileTest, NewFileGetsTheModeThatTheUmaskLeaves) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        // Each round needs a name not used before, because the mode of a file that already exists
        // would not come from the umask.
        const std::string target = dir.file(unnamed ? "unnamed.fls" : "named.fls");
        // The umask belongs to the whole process: it is set in a child of its own.
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(027);
            AllowUnnamedTemporaryFiles(unnamed);
            WriteFileAtomically(target, kNew);
            ::_exit(::umask(027) == 027 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // umask returns the previous mask, so exit code 0 also shows that the save left the
        // process's mask at 027.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // 0666 without the bits of 027 is 0640.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFile(target), kNew);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"named.fls", "unnamed.fls"}));
}

TEST_F(AtomicFileTest, NamedTemporaryFileIsTheFallbackAndLeavesNothing) {
    AllowUnnamedTemporaryFiles(false);
    const std::string target = dir.file("target.fls");
    WriteFile(target, kOld);
    WriteFileAtomically(target, kNew);
    // No child is used here, so the setting is put back for the tests that run later in this
    // process.
    AllowUnnamedTemporaryFiles(true);
    EXPECT_EQ(ReadFile(target), kNew);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"target.fls"});
}

TEST_F(AtomicFileTest, CancelledWriteLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = dir.file("target.fls");
    WriteFile(target, kOld);
    const std::vector<std::uint8_t> big(20 << 20, 7);
    int calls = 0;
    EXPECT_THROW(WriteFileAtomically(target, big,
                                     [&](std::int64_t done, std::int64_t total) {
                                         EXPECT_EQ(total, std::int64_t(big.size()));
                                         EXPECT_GT(done, 0);
                                         // The first call gives 1 < 2 and lets the write go on;
                                         // the second gives 2 < 2, which is false and cancels it.
                                         // The count checked below also shows that no further call
                                         // follows a cancel.
                                         return ++calls < 2;
                                     }),
                 CancelledError);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"target.fls"});
}

}  // namespace
}  // namespace kestrow
