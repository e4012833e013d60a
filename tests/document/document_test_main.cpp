#include <QCoreApplication>

#include <gtest/gtest.h>

// The document needs no window: a core application is all that its signals ask for.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
