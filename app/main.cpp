#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>

#include "command_line.h"
#include "dialogs/qt_dialogs.h"
#include "first_frame.h"
#include "form1/design_font.h"
#include "form1/form1.h"

int main(int argc, char* argv[]) {
    // Read before the application exists, so that --help, --version and mistakes need no
    // display.
    const QStringList given = kestrow::ArgumentsOf(argc, argv);
    if (const kestrow::CommandLine checked = kestrow::ParseCommandLine(given); !checked.request) {
        std::cout << checked.output;
        std::cerr << checked.error;
        return checked.exitCode;
    }
    // A file-size limit then makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt sees only the arguments before "--": after it every argument is a file.
    int qtArgc = kestrow::QtArgumentCount(argc, argv);
    const QStringList files = given.mid(qtArgc);
    QApplication app(qtArgc, argv);
    // The desktop entry's name: Wayland shows the window's icon only through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrow.Kestrow"));
    // What is left once Qt has taken its own options.
    const kestrow::CommandLine commandLine =
        kestrow::ParseCommandLine(QCoreApplication::arguments() + files);
    if (!commandLine.request) {
        std::cerr << commandLine.error;
        return commandLine.exitCode;
    }
    kestrow::QtDialogs dialogs;
    std::unique_ptr<kestrow::Form1> window;
    // A line edit lays out its empty text in the application's font before it takes the
    // window's, and loading the platform's face for that alone costs the start-up more than
    // building a row of controls: the window is built while the application's font is the
    // design's. Boxes and dialogs keep the platform's font.
    const QFont platformFont = QApplication::font();
    QApplication::setFont(kestrow::DesignFont(8));
    try {
        window = std::make_unique<kestrow::Form1>(dialogs);
    } catch (const std::exception& e) {
        // The window could not be built (its grid of cells needs memory): say so and end
        // rather than run with a partial grid.
        QApplication::setFont(platformFont);
        QMessageBox::critical(
            nullptr, QStringLiteral("Kestrow"),
            QStringLiteral("Kestrow cannot start: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QApplication::setFont(platformFont);
    dialogs.setParent(window.get());
    kestrow::ReportFirstFrame(*window);
    // The designed window comes up first, whole; the panel beside it a moment later.
    window->setPanelShown(false);
    kestrow::AfterFirstFrame(*window, [&window] { window->setPanelShown(true); });
    window->showMaximized();
    if (const auto& request = *commandLine.request; request.manual || !request.file.isEmpty()) {
        const QString file = request.file;
        const auto mode =
            request.manual ? kestrow::SearchMode::Manual : kestrow::SearchMode::Automatic;
        // Once the window is up, so that the search's messages stand over it.
        QTimer::singleShot(0, window.get(),
                           [&window, file, mode] { window->OpenAtStartUp(file, mode); });
    }
    // Every slot of the window runs through its guard, so nothing thrown reaches this far.
    return app.exec();
}
