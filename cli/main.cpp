// kestrow-cli: the picture in firmware images from the command line. Parsing is here; each
// command is a function of its options in a file of its own.

#include <QCoreApplication>

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "cli_failure.h"
#include "commands.h"
#include "errors.h"

namespace {

using namespace kestrow::cli;

// The options by which a command names its page.
struct WhereOptions {
    bool automatic = false;
    std::optional<std::int64_t> press;
    std::optional<std::string> at;

    void addTo(CLI::App* command) {
        command->add_flag("--auto", automatic,
                          "the page that the automatic search shows (the lowest signature)");
        command
            ->add_option("--alternate", press,
                         "the page that the K-th press of \"alternate search\" shows")
            ->type_name("K");
        command->add_option("--at", at, "the page at this address (decimal or 0x hexadecimal)")
            ->type_name("OFFSET");
    }

    std::optional<Where> optional() const { return Where::FromOptions(automatic, press, at); }

    Where required() const {
        const auto where = optional();
        if (!where) {
            throw CliFailure(kUsage, "", "usage",
                             "say which page: --auto, --alternate K or --at OFFSET");
        }
        return *where;
    }
};

int run(int argc, char** argv) {
    CLI::App app{
        "kestrow-cli: find, show, export and import the 84 x 48 start-up picture in "
        "mobile-phone firmware images (.fls), and compare images.",
        "kestrow-cli"};
    app.set_version_flag("--version", "kestrow-cli 1.02");
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success; 1 no signature found, or the files differ; 2 usage error; 3 an "
        "input could not be read or used; 4 an output could not be written.\n"
        "Run 'kestrow-cli COMMAND --help' for a command's options.");

    LocateOptions locate;
    auto* locateCommand = app.add_subcommand(
        "locate", "where the signature is, and the flash and page addresses it leads to");
    locateCommand->add_flag("--json", locate.json, "one JSON object a line");
    locateCommand
        ->add_option("--alternates", locate.alternates,
                     "also the first K presses of \"alternate search\"")
        ->type_name("K")
        ->check(CLI::NonNegativeNumber);
    locateCommand->add_option("IMAGE", locate.images, "firmware images")->required();
    locateCommand->footer("Example: kestrow-cli locate --alternates 2 *.fls");

    ScanOptions scan;
    auto* scanCommand = app.add_subcommand(
        "scan", "the places where the bytes look most like a picture, best first, with a score");
    scanCommand->add_flag("--json", scan.json, "one JSON object a line");
    scanCommand->add_option("--top", scan.top, "at most K candidates an image (10 unless told)")
        ->type_name("K")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000}));
    scanCommand->add_option("--sheet", scan.sheet, "a contact sheet of the candidates (one IMAGE)")
        ->type_name("PNG");
    scanCommand->add_option("IMAGE", scan.images, "firmware images")->required();
    scanCommand->footer("Example: kestrow-cli scan --top 5 --sheet pages.png phone.fls");

    WhereOptions showWhere;
    PageOptions show;
    auto* showCommand = app.add_subcommand("show", "the picture as text: # black, . white");
    showWhere.addTo(showCommand);
    showCommand->add_option("IMAGE", show.image, "a firmware image")->required();
    showCommand->footer("Example: kestrow-cli show --auto phone.fls");

    WhereOptions exportWhere;
    ExportOptions exportOptions;
    auto* exportCommand = app.add_subcommand(
        "export", "the picture alone, as .bmp, .pbm, .xbm, .png, or a C array (.h, .c)");
    exportWhere.addTo(exportCommand);
    exportCommand->add_option("IMAGE", exportOptions.page.image, "a firmware image")->required();
    exportCommand->add_option("-o", exportOptions.picture, "the picture to write")
        ->type_name("PICTURE")
        ->required();
    exportCommand->footer("Example: kestrow-cli export --at 0x12A8F0 phone.fls -o logo.png");

    WhereOptions importWhere;
    ImportOptions import;
    auto* importCommand = app.add_subcommand(
        "import",
        "fills the page from a picture (its top-left 84 x 48 pixels, exactly black "
        "becomes black) and writes the whole image");
    importWhere.addTo(importCommand);
    importCommand->add_option("IMAGE", import.page.image, "a firmware image")->required();
    importCommand->add_option("PICTURE", import.picture, "the picture to read")->required();
    auto* output =
        importCommand->add_option("-o", import.output, "the image to write")->type_name("OUT");
    auto* inPlace = importCommand->add_flag("--in-place", import.inPlace, "change IMAGE itself");
    output->excludes(inPlace);
    importCommand->footer("Example: kestrow-cli import --auto phone.fls logo.bmp -o patched.fls");

    WhereOptions diffWhere;
    DiffOptions diff;
    auto* diffCommand =
        app.add_subcommand("diff", "the byte ranges where two images differ (offset and length)");
    diffCommand->add_flag("--json", diff.json, "one JSON object");
    diffWhere.addTo(diffCommand);
    diffCommand->add_option("A", diff.a, "the first image; WHERE is found in it")->required();
    diffCommand->add_option("B", diff.b, "the second image")->required();
    diffCommand->footer("Example: kestrow-cli diff --auto original.fls patched.fls");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help or --version, on standard output
    } catch (const CLI::ParseError& e) {
        std::cerr << "kestrow-cli: usage: " << e.what() << "\n"
                  << "Run 'kestrow-cli --help' for the commands.\n";
        return kUsage;
    }

    if (locateCommand->parsed()) {
        return Locate(locate, std::cout, std::cerr);
    }
    if (scanCommand->parsed()) {
        // The sheet's PNG writer wants an application object, as export's does.
        std::optional<QCoreApplication> sheetApplication;
        if (!scan.sheet.empty()) {
            sheetApplication.emplace(argc, argv);
        }
        return Scan(scan, std::cout, std::cerr);
    }
    if (showCommand->parsed()) {
        show.where = showWhere.required();
        return Show(show, std::cout);
    }
    // Qt's picture readers and writers need an application object, though no display; the
    // commands that read and write no pictures do without its cost.
    std::optional<QCoreApplication> application;
    if (exportCommand->parsed() || importCommand->parsed()) {
        application.emplace(argc, argv);
    }
    if (exportCommand->parsed()) {
        exportOptions.page.where = exportWhere.required();
        return Export(exportOptions);
    }
    if (importCommand->parsed()) {
        import.page.where = importWhere.required();
        if (!import.inPlace && import.output.empty()) {
            throw CliFailure(kUsage, "", "usage",
                             "import writes to -o OUT or, with --in-place, to IMAGE");
        }
        return Import(import);
    }
    diff.where = diffWhere.optional();
    return Diff(diff, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then makes a write fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const int code = run(argc, argv);
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "kestrow-cli: standard output: cannot write\n";
            return kBadOutput;
        }
        return code;
    } catch (const CliFailure& failure) {
        std::cout.flush();
        std::cerr << "kestrow-cli: " << failure.line() << "\n";
        return failure.code();
    } catch (const kestrow::FileError& e) {
        std::cerr << "kestrow-cli: " << e.path() << ": cannot " << e.action() << ": " << e.reason()
                  << "\n";
        return kBadInput;
    } catch (const std::exception& e) {
        std::cerr << "kestrow-cli: " << e.what() << "\n";
        return kBadInput;
    }
}
