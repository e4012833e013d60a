// kestrow-cli: the picture in firmware images from the command line. main() walks the table of
// commands: each defines its own options and its run, and every failure goes to one reporter.

#include <QCoreApplication>

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <optional>

#include "cli_failure.h"
#include "command.h"
#include "failure_report.h"
#include "kestrow_version.h"
#include "picture_export.h"

namespace {

using namespace kestrow::cli;

// Qt's own warnings (an image reader's allocation limit, a missing plug-in) are not part of
// what the program says: each failure that matters is the command's one line.
void quietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

int run(int argc, char** argv) {
    CLI::App app{
        "kestrow-cli: find (by signature or by scanning), show, export and import the 84 x 48 "
        "start-up picture in "
        "mobile-phone firmware images (.fls), and compare images.",
        "kestrow-cli"};
    app.set_version_flag("--version", std::string("kestrow-cli ") + kestrow::kVersion);
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success; 1 no signature or no candidate found, or the files differ; 2 usage "
        "error; 3 an "
        "input could not be read or used; 4 an output could not be written.\n"
        "Run 'kestrow-cli COMMAND --help' for a command's options.");

    struct Defined {
        const Command* command;
        CLI::App* subcommand;
        CommandRun run;
    };
    std::vector<Defined> defined;
    for (const Command* command : Commands()) {
        CLI::App* subcommand = app.add_subcommand(command->name, command->summary);
        defined.push_back({command, subcommand, command->define(*subcommand)});
        // A positional's name says what it is; CLI11's "TEXT" after it says nothing more.
        for (CLI::Option* option : subcommand->get_options()) {
            if (option->get_positional()) {
                option->type_name("");
            }
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help or --version, on standard output
    }

    for (const Defined& d : defined) {
        if (!d.subcommand->parsed()) {
            continue;
        }
        std::optional<QCoreApplication> application;
        if (d.command->needsQt) {
            qInstallMessageHandler(quietQt);
            application.emplace(argc, argv);
        }
        return d.run(std::cout);
    }
    return kUsage;  // require_subcommand makes the parser refuse this first
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then makes a write fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    int code = kSuccess;
    try {
        code = run(argc, argv);
    } catch (...) {
        std::cout.flush();
        return ReportCurrentFailure(std::cerr);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kestrow-cli: standard output: cannot write\n";
        return kBadOutput;
    }
    return code;
}
