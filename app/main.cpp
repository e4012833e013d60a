#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <exception>

#include "form1.h"
#include "qt_dialogs.h"

int main(int argc, char* argv[]) {
    // A file-size limit then makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    kestrow::QtDialogs dialogs;
    try {
        kestrow::Form1 window(dialogs);
        dialogs.setParent(&window);
        window.showMaximized();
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
