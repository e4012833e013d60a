#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include "kestrow_version.h"

namespace kestrow {

namespace {

const char kHelp[] =
    "Usage: kestrow [--manual] [FILE]\n"
    "Edit the 84 x 48 start-up picture inside a mobile phone's firmware image (.fls).\n"
    "\n"
    "Options:\n"
    "  --manual       open FILE with \"Option2  - manual search\" chosen, without a search\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Arguments:\n"
    "  FILE           a flash file to open at start-up; \"Option1 - automatic\" is chosen\n"
    "                 and the automatic search runs, as Open does\n";

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    const QCommandLineOption manual(QStringLiteral("manual"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({manual, help, version});
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.error = "kestrow: " + parser.errorText().toStdString() +
                       "\nRun 'kestrow --help' for the options.\n";
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(help)) {
        result.output = kHelp;
        return result;
    }
    if (parser.isSet(version)) {
        result.output = std::string("kestrow ") + kVersion + "\n";
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.error = "kestrow: give at most one FILE\nRun 'kestrow --help' for the options.\n";
        result.exitCode = 2;
        return result;
    }
    result.request = StartUpRequest{files.value(0), parser.isSet(manual)};
    return result;
}

}  // namespace kestrow
