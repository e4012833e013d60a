#include "atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "errors.h"
#include "file_descriptor.h"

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

// Removes the temporary file unless the rename has made it the target.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    void commit() { committed_ = true; }

  private:
    std::string path_;
    bool committed_ = false;
};

mode_t modeForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Refuses a target that a rename must not replace, or that the user may not write.
void checkReplaceable(const std::string& destination, const struct stat& info,
                      const std::string& target) {
    if (S_ISDIR(info.st_mode)) {
        throw FileError("save", target, osReason(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("save", target, "it is a device or a pipe, not a file");
    }
    // The folder being writable lets a rename replace any file in it; a file that its owner
    // protected from writing is refused here instead, as editors do.
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw FileError(
            "save", target,
            error == EACCES || error == EPERM ? "the file is write-protected" : osReason(error));
    }
}

// Gives the new file the owner, group and permission bits of the one it replaces. Only the
// bits are required: a user may not hand a file to someone else, and then the save goes on
// with the user's own ownership. The owner goes first because a change of owner clears the
// set-user-ID bits that the mode then puts back.
void copyOwnerAndMode(int fd, const struct stat* replaced, const std::string& target) {
    if (replaced != nullptr) {
        if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
            [[maybe_unused]] const int groupOnly = ::fchown(fd, uid_t(-1), replaced->st_gid);
        }
    }
    const mode_t mode = replaced != nullptr ? replaced->st_mode & 07777 : modeForNewFile();
    if (::fchmod(fd, mode) != 0) {
        throw FileError("save", target, osReason(errno));
    }
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const ProgressCallback& progress,
              const std::string& target) {
    const auto total = std::int64_t(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t end = std::min(bytes.size(), done + kChunkBytes);
        while (done < end) {
            const ssize_t n = ::write(fd, bytes.data() + done, end - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw FileError("save", target, osReason(errno));
            }
            done += std::size_t(n);
        }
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
            throw FileError("save", target, error.message());
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw FileError("save", target, osReason(ELOOP));
}

FileStamp WriteFileAtomically(const std::string& target, std::span<const std::uint8_t> bytes,
                              const ProgressCallback& progress) {
    return ReplaceFileAtomically(target, [&](int fd) { writeAll(fd, bytes, progress, target); });
}

FileStamp ReplaceFileAtomically(const std::string& target, const FileWriter& write) {
    const fs::path destination = ResolveTarget(target);
    struct stat existing {};
    const bool replacing = ::lstat(destination.c_str(), &existing) == 0;
    if (replacing) {
        checkReplaceable(destination.string(), existing, target);
    }

    fs::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // A name of fixed length, so that a target whose own name is as long as the file system
    // allows can still be saved.
    std::string pattern = (folder / ".kestrow-XXXXXX").string();
    FileDescriptor file(::mkstemp(pattern.data()));
    if (!file.valid()) {
        throw FileError("save", target, osReason(errno));
    }
    TemporaryFile temporary(pattern);

    copyOwnerAndMode(file.get(), replacing ? &existing : nullptr, target);
    write(file.get());
    if (::fsync(file.get()) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    struct stat written {};
    if (::fstat(file.get(), &written) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    if (const int error = file.close(); error != 0) {
        throw FileError("save", target, osReason(error));
    }
    if (::rename(temporary.path().c_str(), destination.c_str()) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    temporary.commit();

    // Make the rename itself durable; the new content is in place either way.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
        ::fsync(directory.get());
    }
    return FileStamp::Of(written);
}

}  // namespace kestrow
