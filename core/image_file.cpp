#include "image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "errors.h"
#include "slideshow_locator.h"

namespace kestrow {

void CheckImageSize(const std::string& path, std::int64_t size) {
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw FileError("open", path,
                        "it has " + std::to_string(size) +
                            " bytes, more than the 2147483647 that offsets can address");
    }
}

ImageFile::ImageFile(std::string path)
    : path_(std::move(path)), file_(OpenRegularFile(path_)), size_(file_.info.st_size) {
    CheckImageSize(path_, size_);
}

void ImageFile::readAt(std::int64_t offset, std::span<std::uint8_t> bytes) const {
    if (!holds(offset, std::int64_t(bytes.size()))) {
        throw BoundsError(offset < 0 ? offset : std::max(offset, size_), size_);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(descriptor(), bytes.data() + done, bytes.size() - done,
                                  off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("read", path_, std::strerror(errno));
        }
        if (n == 0) {
            throw FileError("read", path_, "the file became shorter while it was read");
        }
        done += std::size_t(n);
    }
}

std::vector<std::int64_t> ImageFile::findSignatures(bool firstOnly, std::size_t bufferBytes) const {
    // The last seven bytes of each buffer are carried to the front of the next, so that a
    // signature that starts there is matched once, in the buffer that holds all of it.
    constexpr std::size_t kCarry = sizeof kSignature - 1;
    std::vector<std::uint8_t> buffer(std::max(bufferBytes, 2 * sizeof kSignature));
    ::posix_fadvise(descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<std::int64_t> matches;
    std::int64_t base = 0;  // the file offset of buffer[0]
    std::size_t kept = 0;
    for (;;) {
        const ssize_t n = ::pread(descriptor(), buffer.data() + kept, buffer.size() - kept,
                                  off_t(base) + off_t(kept));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("read", path_, std::strerror(errno));
        }
        if (n == 0) {
            return matches;
        }
        const std::size_t filled = kept + std::size_t(n);
        const std::span<const std::uint8_t> bytes(buffer.data(), filled);
        for (std::size_t from = 0;;) {
            const auto found = FindSignatureFrom(bytes, from);
            if (!found) {
                break;
            }
            matches.push_back(base + *found);
            if (firstOnly) {
                return matches;
            }
            from = std::size_t(*found) + 1;
        }
        kept = std::min(kCarry, filled);
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
        base += std::int64_t(filled - kept);
    }
}

}  // namespace kestrow
