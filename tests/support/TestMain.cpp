#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test program runs with a QApplication, so that timers, queued calls, widgets and the
// clipboard behave as in the programs. Without a display (a run outside scripts/test) Qt's
// offscreen platform stands in; tests that need a real X server skip.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // The programs keep their traces at debug level, out of a user's terminal; tests read them.
    QLoggingCategory::setFilterRules(QStringLiteral("com.larkwen.*=true\ndev.larkwen.*=true"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
