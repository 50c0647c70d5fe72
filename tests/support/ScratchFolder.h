// The tests' one scratch folder: a folder of its own inside the test data folder, made empty at
// the start and removed at the end. Its name holds the test's (or the given) name, the process
// and a count, so that tests running side by side never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class CScratchFolder {
public:
    // strName: a name to know the folder by; by default the running test's.
    explicit CScratchFolder(std::string strName = std::string())
    {
        static int s_nCount = 0;
        if (strName.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            strName = info ? std::string(info->test_suite_name()) + "." + info->name() : "suite";
        }
        std::replace(strName.begin(), strName.end(), '/', '_');
        m_path = std::filesystem::path(QT350_TEST_DATA_DIR) /
                 (strName + "-" + std::to_string(::getpid()) + "-" + std::to_string(++s_nCount));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};
