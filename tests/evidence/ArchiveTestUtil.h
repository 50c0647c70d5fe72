// Helpers of the card archive tests: a small sample card, the order its files are archived in,
// and the checks every archive must pass after any run, failed ones included.
#pragma once

#include "tests/evidence/EvidenceTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ArchiveTest {

using namespace EvidenceTest;
namespace fs = std::filesystem;

// A card of two recordings per folder, small pictures: nine files with the settings file.
inline void MakeCard(const std::string& folder)
{
    ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card " + Quote(folder) +
                           " --recordings 2 --seconds 1 --front 256x144 --rear 128x72 --crf 35 --preset ultrafast"
                           " >/dev/null")
                              .c_str()),
              0);
}

// The card's files in the order an archive copies them: the settings file, then the event, user,
// driving and parking recordings, each folder by name. Taken from the card folder itself.
inline std::vector<std::string> CardOrder(const std::string& card)
{
    std::vector<std::string> order;
    if (fs::exists(fs::path(card) / "SETTING/blackbox.cfg"))
        order.push_back("SETTING/blackbox.cfg");
    for (const char* folder : {"EVENT", "USER", "DRIVING", "PARKING"}) {
        std::vector<std::string> names;
        if (fs::is_directory(fs::path(card) / folder))
            for (const auto& entry : fs::directory_iterator(fs::path(card) / folder))
                names.push_back(std::string(folder) + "/" + entry.path().filename().string());
        std::sort(names.begin(), names.end());
        order.insert(order.end(), names.begin(), names.end());
    }
    return order;
}

// The files of an archive folder (relative paths), the manifest left out.
inline std::set<std::string> ArchiveFiles(const std::string& archive)
{
    std::set<std::string> files;
    if (!fs::is_directory(archive))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(archive)) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), archive).string());
    }
    files.erase("SHA256SUMS");
    return files;
}

// The paths the manifest lists, read as sha256sum's plain lines.
inline std::set<std::string> ManifestFiles(const std::string& archive)
{
    std::set<std::string> files;
    for (const std::string& line : Lines(ReadText(fs::path(archive) / "SHA256SUMS")))
        files.insert(line.substr(66));
    return files;
}

// What must hold after every run: no half-written file, the manifest lists exactly what is
// there, sha256sum -c passes in the archive, and against the card every copy is the card's file.
inline void ExpectWholeArchive(const std::string& archive, const std::string& card)
{
    const std::set<std::string> files = ArchiveFiles(archive);
    for (const auto& entry : fs::recursive_directory_iterator(archive))
        EXPECT_EQ(entry.path().filename().string().find(".qt350-part"), std::string::npos) << entry.path();
    EXPECT_EQ(ManifestFiles(archive), files);
    int status = -1;
    const std::string manifest = (fs::path(archive) / "SHA256SUMS").string();
    const std::string inArchive = Shell("cd " + Quote(archive) + " && sha256sum --strict -c SHA256SUMS 2>&1", &status);
    EXPECT_EQ(status, 0) << inArchive;
    if (!card.empty() && !files.empty()) {
        const std::string onCard = Shell("cd " + Quote(card) + " && sha256sum --strict -c " + Quote(manifest) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << onCard;
    }
}

inline bool SameTimes(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec &&
           sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
}

} // namespace ArchiveTest
