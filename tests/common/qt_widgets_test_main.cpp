#include "crashtrace.h"

#include <QApplication>

#include <gtest/gtest.h>

// For suites that need Qt Widgets (file icons, styles) besides the GUI classes.
int main(int argc, char **argv)
{
    tivora::test::installCrashTrace();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
