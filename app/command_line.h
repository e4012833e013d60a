#pragma once

#include <QString>

#include <optional>
#include <string>

namespace kestrow {

// What the command line asks of the window: a file to open at start-up, and whether to search
// it automatically (as the desktop entry's "kestrow FILE" does) or not.
struct StartUpRequest {
    QString file;
    bool manual = false;
};

// The command line read, or, for --help, --version and mistakes, the text to print and the
// exit code to end with; these need no display.
struct CommandLine {
    std::optional<StartUpRequest> request;
    std::string output;  // for standard output
    std::string error;   // for standard error
    int exitCode = 0;
};

CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace kestrow
