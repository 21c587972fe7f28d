#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "support/core/ChildProcess.h"

// The core's tests need an event loop for the task runner's results and
// nothing of a window.
int main(int argc, char **argv)
{
    // Started by a test as a child process: run that piece alone.
    if (const int code = zelk::test::runChildIfAsked(argc, argv); code >= 0)
        return code;
    QCoreApplication app(argc, argv);
    // Sizes and dates in the tests are written for the C locale.
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
