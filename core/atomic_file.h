#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "progress.h"

namespace kestrow {

// What tells whether a file on disk is still the one seen at an earlier moment: the same file
// (device and inode), the same size and the same modification time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    static FileStamp Of(const struct stat& info);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file that path names, following symbolic links; none when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

// The path that a write to target really replaces: symbolic links are followed, also when the
// file that the last one names does not exist yet, so that a link is never replaced by a file.
// Throws FileError for a loop of links.
std::string ResolveTarget(const std::string& target);

// Writes bytes to target atomically: into a new file in the target's folder, which then
// replaces the target in one rename. A replaced file keeps its permission bits and, where the
// process may set them, its owner and group; a new one gets 0666 less the umask. A folder, a
// pipe or a device in the target's place (also behind a link such as /dev/stdout), and a file
// that the user may not write, are refused before anything is written, and so is a file whose
// mode has no write bit, also for root. On every failure, when progress cancels, when the
// process exits, and when SIGTERM, SIGINT, SIGHUP, SIGQUIT or SIGPIPE ends it, the target is
// left as it was and no temporary file remains; on Linux not even after SIGKILL, as the new
// content has no name until it is complete. Returns the stamp of the written file.
// Throws FileError or CancelledError.
FileStamp WriteFileAtomically(const std::string& target, std::span<const std::uint8_t> bytes,
                              const ProgressCallback& progress = {});

// Throws the FileError that a save to target would throw before it writes anything (a folder,
// a device or a pipe, a write-protected file, a loop of links), so that a command can refuse
// its output before it does its work.
void CheckSaveTarget(const std::string& target);

// Whether the new content is written to an unnamed file first where the file system has them
// (the default); off, it is written to a named temporary file, as on file systems without.
void AllowUnnamedTemporaryFiles(bool allowed);

// Puts the content of a new file through its descriptor; throws to abandon the file.
using FileWriter = std::function<void(int fd)>;

// WriteFileAtomically with the content written by write instead of given as bytes: for content
// copied from another file, which need not pass through memory. Whatever write throws is
// passed on after the temporary file is removed.
FileStamp ReplaceFileAtomically(const std::string& target, const FileWriter& write);

}  // namespace kestrow
