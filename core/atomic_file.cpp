#include "atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "errors.h"
#include "file_descriptor.h"
#include "file_io.h"
#include "temporary_file_registry.h"

namespace kestrow {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it calls the chain a loop.
constexpr int kMaxLinks = 40;

// Large enough that the calls cost nothing next to the disk, small enough that a progress bar
// moves smoothly over a file of a few hundred MiB.
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

std::string osReason(int error) {
    return std::strerror(error);
}

// Whether new content may go into an unnamed file first; off only where a test needs the
// named file that file systems without unnamed files get.
std::atomic<bool> unnamedAllowed{true};

// The new content's file in the target's folder until the rename makes it the target. On
// Linux it is unnamed (O_TMPFILE) while it is written, so that no end of the process, not even
// SIGKILL, leaves it behind; it gets a name only when complete, just before the rename. Where
// the file system has no unnamed files it is named from the start. A named one is removed on
// every path out but the rename, and on the fatal signals and at exit while it exists.
//
// The file is created with mode, less the umask (or as the folder's default ACL says), as any
// new file is: the process never has to read its umask, which only setting it can do, and
// setting it would race with files that other threads create meanwhile.
class TemporaryFile {
  public:
    TemporaryFile(const fs::path& folder, const std::string& target, mode_t mode)
        : folder_(folder), target_(target) {
#ifdef O_TMPFILE
        // The name is given through /proc, so without it the file could never be named.
        if (unnamedAllowed.load() && ::access("/proc/self/fd", X_OK) == 0) {
            file_ = FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (file_.valid()) {
                return;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                throw FileError(FileSide::Output, "save", target, osReason(errno));
            }
        }
#endif
        path_ = underFreshName([&](const std::string& name) {
            file_ =
                FileDescriptor(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
            return file_.valid();
        });
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty() && !committed_) {
            ::unlink(path_.c_str());
        }
    }

    int fd() const {
        return file_.get();
    }

    // Closes the file, giving an unnamed one its name first, which it can be given only while
    // it is open; returns the name to rename. Throws FileError.
    const std::string& closeAndName() {
        if (path_.empty()) {
            linkUnnamed();
        }
        if (const int error = file_.close(); error != 0) {
            throw FileError(FileSide::Output, "save", target_, osReason(error));
        }
        return path_;
    }

    void commit() {
        committed_ = true;
    }

  private:
    // A name of fixed length, so that a target whose own name is as long as the file system
    // allows can still be saved.
    std::string namePattern() const {
        return (folder_ / ".kestrow-XXXXXX").string();
    }

    // Links the unnamed file under a fresh name. The link goes through /proc, which needs no
    // privilege, unlike a link of the descriptor itself.
    void linkUnnamed() {
        const std::string source = "/proc/self/fd/" + std::to_string(file_.get());
        path_ = underFreshName([&](const std::string& name) {
            return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                   0;
        });
    }

    // Makes a file under a fresh name by make (true when made, errno set when not) and returns
    // the name. The kernel refuses a name that is taken, so a few tries find a free one.
    template <typename Make>
    std::string underFreshName(const Make& make) {
        thread_local std::mt19937_64 random{std::random_device{}()};
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = namePattern();
            for (std::size_t i = candidate.size() - 6; i < candidate.size(); ++i) {
                candidate[i] = kLetters[random() % (sizeof kLetters - 1)];
            }
            // Registered before it exists, so that no moment passes in which a signal would
            // leave the name behind.
            registered_.emplace(candidate);
            if (make(candidate)) {
                return candidate;
            }
            const int error = errno;
            registered_.reset();
            if (error != EEXIST) {
                throw FileError(FileSide::Output, "save", target_, osReason(error));
            }
        }
        throw FileError(FileSide::Output, "save", target_, osReason(EEXIST));
    }

    fs::path folder_;
    const std::string& target_;
    FileDescriptor file_;
    std::string path_;
    std::optional<RegisteredTemporaryFile> registered_;
    bool committed_ = false;
};

// Refuses a target that a rename must not replace, or that the user may not write.
void checkReplaceable(const std::string& destination, const struct stat& info,
                      const std::string& target) {
    if (S_ISDIR(info.st_mode)) {
        throw FileError(FileSide::Output, "save", target, osReason(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileSide::Output, "save", target, "it is a device or a pipe, not a file");
    }
    // The folder being writable lets a rename replace any file in it; a file that its owner
    // protected from writing is refused here instead, as editors do. Root may write any file,
    // so for root a mode without any write bit is what says that the file is protected.
    if ((info.st_mode & 0222) == 0) {
        throw FileError(FileSide::Output, "save", target, "the file is write-protected");
    }
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw FileError(
            FileSide::Output, "save", target,
            error == EACCES || error == EPERM ? "the file is write-protected" : osReason(error));
    }
}

// Gives the new file the owner, group and permission bits of the one it replaces. Only the
// bits are required: a user may not hand a file to someone else, and then the save goes on
// with the user's own ownership. The owner goes first because a change of owner clears the
// set-user-ID bits that the mode then puts back.
void copyOwnerAndMode(int fd, const struct stat& replaced, const std::string& target) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(fd, uid_t(-1), replaced.st_gid);
    }
    if (::fchmod(fd, replaced.st_mode & 07777) != 0) {
        throw FileError(FileSide::Output, "save", target, osReason(errno));
    }
}

// The file that a save to target replaces, and what it is where it exists yet.
struct Destination {
    fs::path path;
    std::optional<struct stat> existing;
};

Destination destinationOf(const std::string& target) {
    // A link of /proc, as /dev/stdout is, leads to a pipe or a socket by a text that is no
    // path ("pipe:[4711]"); what the kernel finds at its end says what it is.
    struct stat followed {};
    if (::stat(target.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) &&
        !S_ISDIR(followed.st_mode)) {
        throw FileError(FileSide::Output, "save", target, "it is a device or a pipe, not a file");
    }
    Destination destination{ResolveTarget(target), std::nullopt};
    struct stat existing {};
    if (::lstat(destination.path.c_str(), &existing) == 0) {
        checkReplaceable(destination.path.string(), existing, target);
        destination.existing = existing;
    }
    return destination;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const ProgressCallback& progress,
              const std::string& target) {
    const auto total = std::int64_t(bytes.size());
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t end = std::min(bytes.size(), done + kChunkBytes);
        WriteFully(fd, bytes.subspan(done, end - done), target);
        done = end;
        if (progress && !progress(std::int64_t(done), total)) {
            throw CancelledError();
        }
    }
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, std::int64_t(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec};
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp::Of(info);
}

std::string ResolveTarget(const std::string& target) {
    fs::path path(target);
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path.string();
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            throw FileError(FileSide::Output, "save", target, error.message());
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw FileError(FileSide::Output, "save", target, osReason(ELOOP));
}

FileStamp WriteFileAtomically(const std::string& target, std::span<const std::uint8_t> bytes,
                              const ProgressCallback& progress) {
    return ReplaceFileAtomically(target, [&](int fd) { writeAll(fd, bytes, progress, target); });
}

void CheckSaveTarget(const std::string& target) {
    destinationOf(target);
}

FileStamp ReplaceFileAtomically(const std::string& target, const FileWriter& write) {
    const Destination destination = destinationOf(target);
    fs::path folder = destination.path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Only the owner may read the content of a file that replaces another before it has that
    // file's bits; a new file is made as any other, 0666 less the umask.
    TemporaryFile temporary(folder, target, destination.existing ? 0600 : 0666);
    if (destination.existing) {
        copyOwnerAndMode(temporary.fd(), *destination.existing, target);
    }
    write(temporary.fd());
    if (::fsync(temporary.fd()) != 0) {
        throw FileError(FileSide::Output, "save", target, osReason(errno));
    }
    struct stat written {};
    if (::fstat(temporary.fd(), &written) != 0) {
        throw FileError(FileSide::Output, "save", target, osReason(errno));
    }
    if (::rename(temporary.closeAndName().c_str(), destination.path.c_str()) != 0) {
        throw FileError(FileSide::Output, "save", target, osReason(errno));
    }
    temporary.commit();

    // Make the rename itself durable; the new content is in place either way.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
        ::fsync(directory.get());
    }
    return FileStamp::Of(written);
}

void AllowUnnamedTemporaryFiles(bool allowed) {
    unnamedAllowed = allowed;
}

}  // namespace kestrow
