#pragma once

#include <stdexcept>
#include <string>

#include "name_text.h"

namespace kestrow::cli {

// The exit codes, as scripts rely on them.
enum ExitCode : int {
    kSuccess = 0,
    kNothingFound = 1,  // no signature; or the files differ
    kUsage = 2,         // the command line itself is wrong
    kBadInput = 3,      // an input could not be read or used
    kBadOutput = 4,     // an output could not be written
};

// A failure that ends the command: printed as "kestrow-cli: FILE: what failed: why" on
// standard error, and the program's exit code. file is empty for a usage error.
class CliFailure : public std::runtime_error {
  public:
    CliFailure(ExitCode code, std::string file, std::string what, std::string why)
        : std::runtime_error(what + ": " + why),
          code_(code),
          file_(std::move(file)),
          what_(std::move(what)),
          why_(std::move(why)) {}

    ExitCode code() const { return code_; }
    // The one line that describes it, without the program's name.
    std::string line() const {
        return (file_.empty() ? std::string() : QuotedName(file_) + ": ") + what_ + ": " + why_;
    }

  private:
    ExitCode code_;
    std::string file_;
    std::string what_;
    std::string why_;
};

}  // namespace kestrow::cli
