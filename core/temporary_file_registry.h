#pragma once

#include <string>

namespace kestrow {

// The temporary files that neither a fatal signal nor an exit must leave behind, as git's
// tempfile does. While a path is registered, SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE first
// remove the file (by unlink alone, which a signal handler may call), then take the action that
// was in place before: a signal that the process ignored stays ignored, one that it handled
// goes on to its handler, and otherwise the process ends as the signal would have ended it.
// exit() removes the files still registered, which then belong to work that it cut short.
// Nothing can remove a file after SIGKILL; an unnamed file, which the kernel frees with its
// last descriptor, leaves nothing behind even then.
class RegisteredTemporaryFile {
  public:
    // Registers path; a path longer than the registry holds, or more files at once than it
    // has places for, is not registered and is then removed only on the usual paths out.
    explicit RegisteredTemporaryFile(const std::string& path);
    RegisteredTemporaryFile(const RegisteredTemporaryFile&) = delete;
    RegisteredTemporaryFile& operator=(const RegisteredTemporaryFile&) = delete;
    // Unregisters without removing the file.
    ~RegisteredTemporaryFile();

  private:
    int slot_ = -1;
};

}  // namespace kestrow
