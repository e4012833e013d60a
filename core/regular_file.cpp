#include "regular_file.h"

#include <fcntl.h>

#include <cstring>

#include "errors.h"

namespace kestrow {

OpenedFile OpenRegularFile(const std::string& path) {
    // Not blocking on the open, so that a named pipe is refused below instead of waiting for a
    // writer that never comes.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        throw FileError(FileSide::Input, "open", path, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw FileError(FileSide::Input, "read", path, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError(FileSide::Input, "open", path, "it is a folder, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileSide::Input, "open", path, "it is a device or a pipe, not a file");
    }
    // Reads of a regular file never block; the flag would only mislead whoever reads on.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return {std::move(file), info};
}

}  // namespace kestrow
