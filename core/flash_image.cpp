#include "flash_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "errors.h"

namespace kestrow {

namespace {

std::string osReason(int error) {
    return std::strerror(error);
}

std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Closes a descriptor on every path out of a scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and reports the error that close gives, which for a written file can be the
    // first sign that the data did not reach the disk.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// Reads exactly size bytes unless the file ends first; returns the count read.
std::size_t readFully(int fd, std::uint8_t* data, std::size_t size, const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("read", path, osReason(errno));
        }
        if (n == 0) {
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

void writeFully(int fd, const std::uint8_t* data, std::size_t size, const std::string& target) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("save", target, osReason(errno));
        }
        done += std::size_t(n);
    }
}

mode_t modeForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void FlashImage::load(std::string_view rawPath) {
    std::string path = trimBlanks(rawPath);
    // Not blocking on the open, so that a named pipe is refused below instead of waiting for a
    // writer that never comes.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        throw FileError("open", path, osReason(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw FileError("read", path, osReason(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError("open", path, "it is a folder, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("open", path, "it is a device or a pipe, not a file");
    }
    if (info.st_size > std::numeric_limits<std::int32_t>::max()) {
        throw FileError("open", path,
                        "it has " + std::to_string(info.st_size) +
                            " bytes, more than the 2147483647 that offsets can address");
    }
    const auto size = std::size_t(info.st_size);
    // Left uninitialised: the read overwrites every byte, and zeroing 64 MiB first would cost
    // as much again as the read itself.
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (readFully(file.get(), buffer.get(), size, path) != size) {
        throw FileError("read", path, "the file became shorter while it was read");
    }
    std::uint8_t probe = 0;
    if (readFully(file.get(), &probe, 1, path) != 0) {
        throw FileError("read", path, "the file became longer while it was read");
    }

    path_ = std::move(path);
    bytes_ = std::move(buffer);
    length_ = std::int32_t(size);
    loaded_ = true;
}

void FlashImage::checkOffset(std::int64_t offset) const {
    if (!loaded_ || offset < 0 || offset >= length_) {
        throw BoundsError(offset, length_);
    }
}

std::uint8_t FlashImage::byteAt(std::int64_t offset) const {
    checkOffset(offset);
    return bytes_[std::size_t(offset)];
}

void FlashImage::storeByte(std::int64_t offset, std::uint8_t value) {
    checkOffset(offset);
    bytes_[std::size_t(offset)] = value;
}

void FlashImage::save(const std::string& target) const {
    namespace fs = std::filesystem;
    if (!loaded_) {
        throw NothingLoadedError();
    }
    // A target that is a symbolic link is written through, so the link stays a link.
    fs::path destination(target);
    std::error_code ignored;
    if (fs::is_symlink(destination, ignored)) {
        const fs::path resolved = fs::canonical(destination, ignored);
        if (!resolved.empty()) {
            destination = resolved;
        }
    }
    fs::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary =
        (folder / ("." + destination.filename().string() + ".kestrow-XXXXXX")).string();
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        throw FileError("save", target, osReason(errno));
    }
    bool committed = false;
    struct RemoveUnlessCommitted {
        const std::string& path;
        const bool& committed;
        ~RemoveUnlessCommitted() {
            if (!committed) {
                ::unlink(path.c_str());
            }
        }
    } cleanup{temporary, committed};

    struct stat existing {};
    const mode_t mode =
        ::stat(destination.c_str(), &existing) == 0 ? existing.st_mode & 07777 : modeForNewFile();
    if (::fchmod(file.get(), mode) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    writeFully(file.get(), bytes_.get(), std::size_t(length_), target);
    if (::fsync(file.get()) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    if (const int error = file.close(); error != 0) {
        throw FileError("save", target, osReason(error));
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        throw FileError("save", target, osReason(errno));
    }
    committed = true;

    // Make the rename itself durable; the new content is already in place either way.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) {
        ::fsync(directory.get());
    }
}

}  // namespace kestrow
