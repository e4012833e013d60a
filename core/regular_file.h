#pragma once

#include <sys/stat.h>

#include <string>

#include "file_descriptor.h"

namespace kestrow {

// A file opened for reading, known to be a regular file, with what fstat said of it.
struct OpenedFile {
    FileDescriptor descriptor;
    struct stat info;
};

// Opens path for reading without ever blocking: a named pipe or a device that would wait for
// a writer, or stream without end, is refused instead, and so is a folder. Throws FileError
// naming path and the reason ("it is a folder, not a file", "it is a device or a pipe, not a
// file", or the operating system's).
OpenedFile OpenRegularFile(const std::string& path);

}  // namespace kestrow
