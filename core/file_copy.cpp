/*
 * Copies a file's leading bytes between two open descriptors, letting the kernel move the data and
 * switching to a buffered read and write loop when it refuses. One running count of bytes done
 * serves both ways, so the switch resumes where the kernel stopped.
 */
#include "file_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "errors.h"
#include "file_io.h"

namespace kestrow {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Errors by which copy_file_range says that it cannot copy between these two files at all,
// as opposed to a failure of the copy itself.
bool cannotCopyHere(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
           error == EPERM;
}

void copyByReading(int from, int to, std::int64_t done, std::int64_t size,
                   const std::string& fromPath, const std::string& toPath) {
    std::vector<std::uint8_t> buffer(kChunkBytes);
    while (done < size) {
        // With 2.5 MiB left, the passes take 1 MiB, 1 MiB and 0.5 MiB.
        const auto want =
            std::size_t(std::min<std::int64_t>(size - done, std::int64_t(kChunkBytes)));
        const std::span<std::uint8_t> chunk(buffer.data(), want);
        ReadFullyAt(from, chunk, done, fromPath);
        WriteFully(to, chunk, toPath, done);
        done += std::int64_t(want);
    }
}

}  // namespace

void CopyFileContent(int from, int to, std::int64_t size, const std::string& fromPath,
                     const std::string& toPath) {
    std::int64_t done = 0;
    while (done < size) {
        // Explicit offsets leave both descriptors' file positions unmoved; each pass derives them
        // afresh from done.
        off_t in = off_t(done);
        off_t out = off_t(done);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, std::size_t(size - done), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (cannotCopyHere(errno)) {
                copyByReading(from, to, done, size, fromPath, toPath);
                return;
            }
            throw FileError(FileSide::Output, "write", toPath, std::strerror(errno));
        }
        // Zero before size is reached means the source ended early; without this throw the loop
        // would never finish.
        if (n == 0) {
            throw FileError(FileSide::Input, "read", fromPath, kBecameShorter);
        }
        done += n;
    }
}

}  // namespace kestrow
