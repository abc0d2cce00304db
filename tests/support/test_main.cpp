// SPDX-License-Identifier: MIT
#ifdef OXA_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs inside a Qt application, so that QStandardPaths
// points away from the user's files. Programs that drive widgets get a
// QApplication on the offscreen platform, so they need no display.
int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
#ifdef OXA_TEST_WIDGETS
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
