#pragma once

#include <cstdint>
#include <string>

namespace kestrow {

// Copies size bytes from the start of the file open at from to the file open at to, by the
// kernel's own copy (copy_file_range, which on many file systems shares the blocks instead of
// copying them), falling back to reads and writes where the kernel cannot. fromPath and
// toPath name the files in failures. Throws FileError.
void CopyFileContent(int from, int to, std::int64_t size, const std::string& fromPath,
                     const std::string& toPath);

}  // namespace kestrow
