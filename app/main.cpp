#include <QApplication>

#include <csignal>

#include "form1.h"
#include "qt_dialogs.h"

int main(int argc, char* argv[]) {
    // A file-size limit then makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    kestrow::QtDialogs dialogs;
    kestrow::Form1 window(dialogs);
    dialogs.setParent(&window);
    window.showMaximized();
    return app.exec();
}
