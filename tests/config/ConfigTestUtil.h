#pragma once
// Helpers shared by the settings tests: a scratch card folder and file contents.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <QString>

#include "tests/support/ScratchFolder.h"
#include "tools/SampleRecording.h"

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
class CScratchCard : public CScratchFolder {
public:
    using CScratchFolder::CScratchFolder;
    fs::path Root() const { return Path(); }
    fs::path SettingsFile() const { return Path() / "SETTING" / "blackbox.cfg"; }
    std::string RootText() const { return Path().string() + "/"; }
};

// The settings file the sample card maker writes.
inline const char* SampleSettings()
{
    static const std::string text = SampleSettingsText();
    return text.c_str();
}
