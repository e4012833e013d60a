#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "atomic_file.h"

namespace kestrow {

// How a file looked on disk, to tell later whether another program changed it: its stamp as
// a save sees it, and the change time besides. A program that rewrites bytes in place and puts
// the old modification time back cannot put the change time back.
struct DiskStamp {
    FileStamp file;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;

    friend bool operator==(const DiskStamp&, const DiskStamp&) = default;
};

// The stamp of the file that path names, following symbolic links; none when there is none.
std::optional<DiskStamp> DiskStampOf(const std::string& path);

// The one name of the file that path names: absolute, with "." and ".." and symbolic links
// resolved as far as they exist, so that a relative name and the full one compare equal.
std::string ResolvedPath(const std::string& path);

}  // namespace kestrow
