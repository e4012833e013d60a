#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrow {

// Every failure that core raises derives from Error, so that a window command can trap
// all of them in one place and decide what the user sees.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A byte read or write at an offset that the flash image does not have.
class BoundsError : public Error {
  public:
    BoundsError(std::int64_t offset, std::int64_t length);

    std::int64_t offset() const { return offset_; }
    std::int64_t length() const { return length_; }

  private:
    std::int64_t offset_;
    std::int64_t length_;
};

// A page address that the page codec cannot use: no image, a byte outside the image, or a
// position that does not fit in a signed 32-bit offset.
class OutOfRangeError : public Error {
  public:
    using Error::Error;
};

// Whether a file was one that the work read from or one that it wrote to: a command tells its
// user by this whether the fault lies with what was given or with where it was to go.
enum class FileSide { Input, Output };

// A file that could not be read or written; names the file and the operating system's reason.
class FileError : public Error {
  public:
    FileError(FileSide side, std::string action, std::string path, std::string reason);

    FileSide side() const { return side_; }
    // What was being done, as the message says it: "open", "read", "save", "write".
    const std::string& action() const { return action_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    FileSide side_;
    std::string action_;
    std::string path_;
    std::string reason_;
};

// Save was asked for while no flash file is open.
class NothingLoadedError : public Error {
  public:
    NothingLoadedError();
};

// A long load or save that the user cancelled; it has been undone.
class CancelledError : public Error {
  public:
    CancelledError();
};

}  // namespace kestrow
