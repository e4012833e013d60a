// The reference of the start-up benchmark: the least Qt Widgets program with a window, one
// QMainWindow with a label, shown maximised as Kestrow's window is, ending after its first
// frame in the same way.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "first_frame.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Kestrow"), &window));
    kestrow::ReportFirstFrame(window);
    window.showMaximized();
    return app.exec();
}
