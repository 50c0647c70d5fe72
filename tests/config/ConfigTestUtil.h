#pragma once
// Helpers shared by the settings tests: a scratch card folder and file contents.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <QString>

#include <ostream>

namespace fs = std::filesystem;

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const fs::path& path, const std::string& contents)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A card folder of its own for each test.
class CScratchCard {
public:
    explicit CScratchCard(const std::string& name)
    {
        static int s_nCount = 0;
        m_root = fs::path(QT350_TEST_DATA_DIR) / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(++s_nCount));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    ~CScratchCard() { fs::remove_all(m_root); }
    fs::path Root() const { return m_root; }
    fs::path SettingsFile() const { return m_root / "SETTING" / "blackbox.cfg"; }
    std::string RootText() const { return m_root.string() + "/"; }

private:
    fs::path m_root;
};

// The settings file the sample card maker writes.
inline const char* SampleSettings()
{
    return "; QT350 black box settings\r\n"
           "[capacity]\r\n"
           "const=50\r\n"
           "event=20\r\n"
           "manual=10\r\n"
           "park=15\r\n"
           "[blackbox]\r\n"
           "power_off_vlt=11800\r\n"
           "mic_in=1\r\n"
           "mic_volume=3\r\n"
           "voice_out=1\r\n"
           "voice_volume=3\r\n"
           "acc_level=3\r\n"
           "motion_level=3\r\n"
           "brightness=5\r\n"
           "contrast=5\r\n"
           "version=1.02.17\r\n"
           "model=QT350\r\n"
           "lcd_off_sec=60\r\n"
           "[time]\r\n"
           "set=0\r\n"
           "year=2024\r\n"
           "month=3\r\n"
           "day=9\r\n"
           "hour=7\r\n"
           "min=0\r\n"
           "sec=0\r\n";
}
