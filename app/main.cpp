#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <exception>
#include <iostream>

#include "command_line.h"
#include "form1.h"
#include "qt_dialogs.h"

int main(int argc, char* argv[]) {
    // Read before the application exists, so that --help and --version need no display.
    const kestrow::CommandLine commandLine = kestrow::ParseCommandLine(argc, argv);
    if (!commandLine.request) {
        std::cout << commandLine.output;
        std::cerr << commandLine.error;
        return commandLine.exitCode;
    }
    // A file-size limit then makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // The desktop entry's name: Wayland shows the window's icon only through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrow.Kestrow"));
    kestrow::QtDialogs dialogs;
    try {
        kestrow::Form1 window(dialogs);
        dialogs.setParent(&window);
        window.showMaximized();
        if (const QString file = commandLine.request->file; !file.isEmpty()) {
            const auto mode = commandLine.request->manual ? kestrow::SearchMode::Manual
                                                          : kestrow::SearchMode::Automatic;
            // Once the window is up, so that the search's messages stand over it.
            QTimer::singleShot(0, &window,
                               [&window, file, mode] { window.OpenAtStartUp(file, mode); });
        }
        return app.exec();
    } catch (const std::exception& e) {
        // The window could not be built (its grid of cells needs memory): say so and end
        // rather than run with a partial grid.
        QMessageBox::critical(
            nullptr, QStringLiteral("Kestrow"),
            QStringLiteral("Kestrow cannot start: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
