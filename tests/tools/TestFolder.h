// A scratch folder of one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class CTestFolder {
public:
    CTestFolder()
    {
        // current_test_info is null outside a running test, and then "suite" is used.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "suite";
        // Parameterised test names contain '/', which would otherwise create subdirectories.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        // The process id keeps concurrent runs apart. Leftovers from an earlier run are removed
        // before the folder is created.
        m_path = std::filesystem::path(QT350_TEST_DATA_DIR) / ("tools-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CTestFolder()
    {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
