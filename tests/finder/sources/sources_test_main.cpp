#include <QGuiApplication>

#include <gtest/gtest.h>

// Drawing pictures needs Qt's fonts, so a QGuiApplication runs beside the tests.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Some installed icons carry a colour profile that libpng calls wrong; they draw right.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio.warning=false");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
