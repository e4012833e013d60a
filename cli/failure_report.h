#pragma once

#include <ostream>

namespace kestrow::cli {

// The one way a failure of kestrow-cli reaches its user. Called inside a catch block: prints
// the exception being handled as one line, "kestrow-cli: FILE: what failed: why", or
// "kestrow-cli: usage: why (see 'kestrow-cli --help')" for a mistake in the command line (a
// usage CliFailure that names a file ends in the same pointer to the help), and
// returns its exit code: a CliFailure's own, kBadInput or kBadOutput for a FileError by its
// file's side, kUsage for a parse error, kBadInput for anything else.
int ReportCurrentFailure(std::ostream& err);

}  // namespace kestrow::cli
