#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kestrow {

// What the command line asks of the window: a file to open at start-up, named exactly as given,
// and whether to search it automatically (as the desktop entry's "kestrow FILE" does) or not.
// --manual without a file chooses manual search and opens nothing.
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

// arguments are the program's name and its arguments. Qt's own options (-style, -platform,
// -geometry ...) are accepted and left to QApplication; after "--" every argument is a file.
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments as the program received them.
QStringList ArgumentsOf(int argc, char** argv);

// How many of argv's entries Qt may see: those before "--", which are options for Qt or
// for Kestrow; the rest are files, which Qt must never take for its own options.
int QtArgumentCount(int argc, char** argv);

}  // namespace kestrow
