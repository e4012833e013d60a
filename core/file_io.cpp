/*
 * Wraps the system's read and write calls in loops that count the bytes moved and resume after
 * them, since one call may move fewer than asked. An interrupted call is repeated and other errors
 * become FileError.
 */
#include "file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace kestrow {

std::size_t ReadAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                   const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileSide::Input, "read", path, std::strerror(errno));
        }
        // End of file is no error here: with 10 bytes wanted and 4 left, the result is 4, and the
        // caller judges whether that suffices.
        if (n == 0) {
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

void ReadFullyAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                 const std::string& path) {
    if (ReadAt(fd, bytes, offset, path) != bytes.size()) {
        throw FileError(FileSide::Input, "read", path, kBecameShorter);
    }
}

void WriteFully(int fd, std::span<const std::uint8_t> bytes, const std::string& path,
                std::optional<std::int64_t> offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        // pwrite leaves the file position alone, so done is added to the offset; write advances
        // the position itself.
        const ssize_t n =
            offset ? ::pwrite(fd, bytes.data() + done, left, off_t(*offset) + off_t(done))
                   : ::write(fd, bytes.data() + done, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileSide::Output, "write", path, std::strerror(errno));
        }
        done += std::size_t(n);
    }
}

}  // namespace kestrow
