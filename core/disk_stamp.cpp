/*
 * Asks the file system for a file's state and its resolved name, and answers a failed call with an
 * empty or less resolved result instead of an error.
 */
#include "disk_stamp.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kestrow {

std::optional<DiskStamp> DiskStampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return DiskStamp{FileStamp::Of(info), std::int64_t(info.st_ctim.tv_sec), info.st_ctim.tv_nsec};
}

std::string ResolvedPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // If links can't be resolved, as in a loop, "." and ".." are still removed, by text alone.
    return error ? absolute.lexically_normal().string() : resolved.string();
}

}  // namespace kestrow
