// Main of the map view and zoom window tests: the browser engine's settings and the map scheme
// must be in place before the application object exists.
#include "views/MapView.h"
#include "tests/views/MapTestMain.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

bool g_bNoDisplay = false;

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

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Inside tests only: running as root needs the sandbox off; there is no GPU under Xvfb; and
    // no name but 127.0.0.1 may ever resolve, so nothing leaves this machine.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu --disable-background-networking "
            "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        g_bNoDisplay = true;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    CMapView::RegisterScheme();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
