#include "failure_report.h"

#include <CLI/CLI.hpp>

#include <new>

#include "cli_failure.h"
#include "errors.h"
#include "name_text.h"

namespace kestrow::cli {

namespace {

// What ends every usage error: the mistake is in the command line, and the help has its rules.
constexpr const char* kSeeHelp = " (see 'kestrow-cli --help')";

// One line whatever a message holds.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

int report(std::ostream& err, ExitCode code, const std::string& line) {
    err << "kestrow-cli: " << oneLine(line) << "\n";
    return code;
}

}  // namespace

int ReportCurrentFailure(std::ostream& err) {
    try {
        throw;
    } catch (const CliFailure& failure) {
        return report(err, failure.code(),
                      failure.code() == kUsage ? failure.line() + kSeeHelp : failure.line());
    } catch (const FileError& e) {
        return report(err, e.side() == FileSide::Input ? kBadInput : kBadOutput,
                      QuotedName(e.path()) + ": cannot " + e.action() + ": " + e.reason());
    } catch (const CLI::ParseError& e) {
        return report(err, kUsage, std::string("usage: ") + e.what() + kSeeHelp);
    } catch (const std::bad_alloc&) {
        return report(err, kBadInput, "out of memory");
    } catch (const std::exception& e) {
        return report(err, kBadInput, e.what());
    }
}

}  // namespace kestrow::cli
