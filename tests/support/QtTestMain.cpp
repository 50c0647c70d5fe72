// The one GoogleTest main of the Qt tests: one QApplication. What else a program needs comes
// from its QT_MAIN kind in qt350_add_gtest:
//   widgets   the offscreen platform
//   settings  as widgets, English unless a test says otherwise, and the viewer's own folder
//             inside the test data
//   browser   the browser engine's settings in place before the application object exists; the
//             real display when there is one (else offscreen, and window tests skip); with
//             QT350_TEST_ON_WAYLAND set or the argument --on-wayland, the private Weston and no X
//             display
#include "tests/support/QtTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#if defined(QT350_TEST_MAIN_BROWSER)

// Under the address sanitizer: the browser engine deletes some of its own objects through a
// base of another size and keeps some to the end, as do the system's D-Bus, fontconfig and udev
// libraries. None of it is this program's memory; everything else is still checked.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif

bool g_bNoDisplay = true;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // --on-wayland: as QT350_TEST_ON_WAYLAND (ctest keeps a test's environment to one variable when
    // the test is discovered, and the sanitizer build needs the other for the leak checker).
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--on-wayland") {
            setenv("QT350_TEST_ON_WAYLAND", "1", 1);
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
#if defined(QT350_TEST_MAIN_BROWSER)
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Inside tests only: running as root needs the sandbox off; there is no GPU under Xvfb; and
    // no name but 127.0.0.1 may ever resolve, so nothing leaves this machine.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu --disable-background-networking "
            "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"");
    // A program registered to run on Wayland goes to the private Weston of
    // scripts/services/wayland.sh, and only there.
    if (qEnvironmentVariableIsSet("QT350_TEST_ON_WAYLAND")) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!qEnvironmentVariableIsEmpty("QT350_WAYLAND_DISPLAY")) {
            qputenv("WAYLAND_DISPLAY", qgetenv("QT350_WAYLAND_DISPLAY"));
            qputenv("XDG_RUNTIME_DIR", qgetenv("QT350_WAYLAND_RUNTIME_DIR"));
            qputenv("QT_QPA_PLATFORM", "wayland");
        }
    }
    g_bNoDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (g_bNoDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#if defined(QT350_TEST_MAIN_SETTINGS)
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const std::string config = std::string(QT350_TEST_DATA_DIR) + "/config-home-" + std::to_string(getpid());
    std::filesystem::remove_all(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#endif
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(QT350_TEST_MAIN_SETTINGS)
    std::filesystem::remove_all(config);
#endif
    return result;
}
