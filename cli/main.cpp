// kestrow-cli: the picture in firmware images from the command line. main() walks the table of
// commands: each defines its own options and its run, and every failure goes to one reporter.

#include <QCoreApplication>

#include <CLI/CLI.hpp>

#include <cctype>
#include <csignal>
#include <iostream>
#include <optional>
#include <string_view>

#include "cli_failure.h"
#include "command.h"
#include "failure_report.h"
#include "kestrow_version.h"
#include "picture_export.h"
#include "standard_output.h"

namespace {

using namespace kestrow::cli;

// Qt's own warnings (an image reader's allocation limit, a missing plug-in) are not part of
// what the program says: each failure that matters is the command's one line.
void quietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

// The first argument before "--" that the parser took for an option which command does not
// have, such as a file named "-dash.fls"; empty when there is none.
std::string unknownOptionIn(const CLI::App& command, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        // A negative number is an option's value, as the parser reads it too.
        if (argument.size() < 2 || argument[0] != '-' ||
            std::isdigit(static_cast<unsigned char>(argument[1]))) {
            continue;
        }
        const std::string_view name = argument.starts_with("--")
                                          ? argument.substr(0, argument.find('='))
                                          : argument.substr(0, 2);
        if (command.get_option_no_throw(std::string(name)) == nullptr) {
            return std::string(argument);
        }
    }
    return "";
}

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
    } catch (const CLI::ParseError& e) {
        // A name that begins with '-' reads as an option, and then the command misses its
        // image or finds an argument it did not expect: say how to give such a name.
        const auto parsed = app.get_subcommands();
        const bool missing = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr;
        const bool unexpected = dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr;
        if ((missing || unexpected) && !parsed.empty()) {
            const std::string unknown = unknownOptionIn(*parsed.front(), argc, argv);
            if (!unknown.empty()) {
                throw CliFailure(kUsage, "", "usage",
                                 (missing ? std::string(e.what()) + "; '" : std::string("'")) +
                                     unknown + "' is not an option of " +
                                     parsed.front()->get_name() +
                                     ": '--' ends the options, so a name that begins with '-' "
                                     "goes after it");
            }
        }
        throw;
    }

    for (const Defined& d : defined) {
        if (!d.subcommand->parsed()) {
            continue;
        }
        std::optional<QCoreApplication> application;
        if (d.command->needsQt(*d.subcommand)) {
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
    StandardOutput output;
    std::streambuf* const previous = std::cout.rdbuf(&output);
    int code = kSuccess;
    try {
        code = run(argc, argv);
    } catch (...) {
        output.flushAll();
        code = ReportCurrentFailure(std::cerr);
    }
    const bool written = output.flushAll();
    std::cout.rdbuf(previous);
    if (!written) {
        std::cerr << "kestrow-cli: standard output: cannot write: " << output.failure() << "\n";
        return kBadOutput;
    }
    return code;
}
