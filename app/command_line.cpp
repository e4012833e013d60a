/*
 * Turns the raw arguments into either a request for the window or a text and an exit code to end
 * with. The program's entry point parses twice: once on everything it was given, before
 * QApplication exists, and once on what Qt left over plus the part from "--" on. The split between
 * those parts comes from the same scan that limits what Qt may see. Because the first pass still
 * meets Qt's own options, the parser has to know them by name, or it would refuse them as unknown.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <string_view>
#include <utility>

#include "kestrow_version.h"

namespace kestrow {

namespace {

const char kHelp[] =
    "Usage: kestrow [--manual] [FILE]\n"
    "Edit the 84 x 48 start-up picture inside a mobile phone's firmware image (.fls).\n"
    "\n"
    "Options:\n"
    "  --manual       choose \"Option2  - manual search\": FILE, if given, opens without a\n"
    "                 search\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Arguments:\n"
    "  FILE           a flash file to open at start-up, named exactly as given;\n"
    "                 \"Option1 - automatic\" is chosen and the automatic search runs, as\n"
    "                 Open does; after -- every argument is a FILE\n"
    "\n"
    "Qt's own options (-style, -platform, -geometry ...) are passed to Qt.\n";

// The standard options of QApplication, which it takes out of the arguments itself, and
// whether each takes a value.
const std::pair<const char*, bool> kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"reverse", false},      {"session", true},
    {"display", true},       {"geometry", true},
    {"style", true},         {"stylesheet", true},
    {"widgetcount", false},  {"name", true},
    {"title", true},         {"visual", true},
    {"ncols", true},         {"cmap", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"dialogs", true},
};

}  // namespace

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// Gives the index of the first "--", or argc if there is none; the search starts at 1 because
// argv[0] is the program's name. For "kestrow -style fusion -- -a.fls" it returns 3, so a caller
// that takes the arguments from index 3 gets "--" as well as "-a.fls", and a later parse still
// reads "-a.fls" as a file.
int QtArgumentCount(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            return i;
        }
    }
    return argc;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are single words after one dash: -style, not -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption manual(QStringLiteral("manual"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({manual, help, version});
    for (const auto& [name, takesValue] : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        // A value name is what makes the parser expect a value. Without it, "fusion" in "-style
        // fusion" would be counted as a FILE.
        if (takesValue) {
            option.setValueName(QStringLiteral("value"));
        }
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());

    CommandLine result;
    // parse() reports a mistake through its result, where process() would print and end the
    // program itself. It skips the first entry as the program's name.
    if (!parser.parse(arguments)) {
        result.error = "kestrow: " + parser.errorText().toStdString() +
                       "\nRun 'kestrow --help' for the options.\n";
        result.exitCode = 2;
        return result;
    }
    // Help wins over --version and over too many files: "--help a b" still exits with 0. An
    // unknown option has already ended in the error above, even beside --help.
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
    // value(0) gives an empty string when no FILE was named. Setting request is what tells the
    // caller to go on and open the window.
    result.request = StartUpRequest{files.value(0), parser.isSet(manual)};
    return result;
}

}  // namespace kestrow
