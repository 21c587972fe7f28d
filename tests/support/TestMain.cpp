#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

// Widget tests need a QApplication; the offscreen platform keeps them
// independent of a display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sizes and dates in the tests are written for the C locale.
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
