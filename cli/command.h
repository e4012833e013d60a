#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
#include <span>

// The commands of kestrow-cli, one table of them as git's builtins are: each command's file
// defines its row, main() only walks the table.
namespace kestrow::cli {

// What a command does once its options are parsed: writes its data to out and returns the exit
// code. Failures that end it are thrown (CliFailure, FileError) for the one reporter.
using CommandRun = std::function<int(std::ostream& out)>;

struct Command {
    const char* name;
    const char* summary;
    // Whether the parsed command line reads or writes pictures, for which Qt's image code needs
    // an application object (though no display); the other runs do without its cost.
    bool (*needsQt)(const CLI::App& parsed);
    // Adds the command's options to its subcommand, and returns what runs it with their values.
    CommandRun (*define)(CLI::App& command);
};

inline bool QtAlways(const CLI::App&) {
    return true;
}
inline bool QtNever(const CLI::App&) {
    return false;
}

// Every command, in the order that --help lists them.
std::span<const Command* const> Commands();

}  // namespace kestrow::cli
