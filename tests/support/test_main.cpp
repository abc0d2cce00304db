// SPDX-License-Identifier: MIT
#ifdef OXA_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef OXA_TEST_WIDGETS
namespace {

// Qt's offscreen screen is 800 x 800; the tests get a desktop's screen, so a
// window opens where it would on one.
std::filesystem::path writeDesktopScreen()
{
    const auto path =
        std::filesystem::temp_directory_path() / ("oxa-test-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,)"
                           R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    return path;
}

} // namespace
#endif

// Every test program runs inside a Qt application, so that QStandardPaths
// points away from the user's files. Programs that drive widgets get a
// QApplication on the offscreen platform, so they need no display.
int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
#ifdef OXA_TEST_WIDGETS
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    std::filesystem::path screen;
    if (!platform || std::strcmp(platform, "offscreen") == 0) {
        screen = writeDesktopScreen();
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
    }
    QApplication app(argc, argv);
    if (!screen.empty()) {
        // Read as the application started; programs the tests start get the plain platform.
        std::filesystem::remove(screen);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
