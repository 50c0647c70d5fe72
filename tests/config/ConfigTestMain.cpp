// GoogleTest main for the settings tests: one QApplication on the offscreen platform, English
// unless a test says otherwise, and the viewer's own folder inside the test data.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const std::string config = std::string(QT350_TEST_DATA_DIR) + "/config-home-" + std::to_string(getpid());
    std::filesystem::remove_all(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(config);
    return result;
}
