/*
 * Checks how recording file names become list rows and how a folder scan produces them.
 * MakeRecordingRow takes a folder, a name and a byte count and fills the kind, date, rear and size
 * columns from the underscore-separated fields of the name; the path is the folder joined to the
 * name. The fixture writes files into a scratch folder and lists them through ScanRecordingFolder.
 * The cases pin which entries a scan keeps, their order, their sizes, and that a failed scan
 * leaves the caller's vector as it was.
 */
#include "library/RecordingScan.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(RecordingRow, ColumnsFollowTheNamingFields)
{
    struct Case {
        const char* name;
        std::uint64_t bytes;
        CRecordingRow expected;
    };
    // Sizes are bytes divided by 1024 and truncated: 10485760 gives 10,240 and 1023 gives 0. Only
    // the last three digits are split off, so 1234567 shows as "1234,567". A D suffix in either
    // case gives rear "0", and F gives none. An unknown prefix becomes the kind, and missing date
    // fields leave their separators empty.
    const Case cases[] = {
        {"EVENT_20140714_153012_D.AVI", 10485760,
         {"", "EVT", "2014.07.14 15:30:12", "0", "10,240", ""}},
        {"user_20131231_235959_F.mp4", 0, {"", "MAN", "2013.12.31 23:59:59", "", "0", ""}},
        {"REC_20240309_070503_d.AVI", 1023, {"", "REC", "2024.03.09 07:05:03", "0", "0", ""}},
        {"PARKING_20240309_070503_F.AVI", 1024000, {"", "PAK", "2024.03.09 07:05:03", "", "1,000", ""}},
        {"noname.AVI", 1024ull * 1234567, {"", "noname.AVI", ".. ::", "", "1234,567", ""}},
        {"DASH_2014_15_X.AVI", 999 * 1024, {"", "DASH", "2014.. 15::", "", "999", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRecordingRow row = MakeRecordingRow("/card/EVENT", c.name, c.bytes);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.kind, c.expected.kind);
        EXPECT_EQ(row.date, c.expected.date);
        EXPECT_EQ(row.rear, c.expected.rear);
        EXPECT_EQ(row.size, c.expected.size);
        EXPECT_EQ(row.path, std::string("/card/EVENT/") + c.name);
    }
}

class RecordingFolderTest : public ::testing::Test {
protected:
    void Touch(const std::string& name, size_t bytes = 0)
    {
        // Writes the given number of 'x' bytes, so the scan sees a real file size.
        std::ofstream(m_folder / name) << std::string(bytes, 'x');
    }
    std::vector<std::string> Names()
    {
        std::vector<CRecordingRow> rows;
        EXPECT_TRUE(ScanRecordingFolder(m_folder.Path().string(), &rows));
        std::vector<std::string> names;
        for (const CRecordingRow& row : rows)
            names.push_back(row.name);
        return names;
    }
    CScratchFolder m_folder;
};

TEST_F(RecordingFolderTest, ListsRecordingsNewestFirstAndNothingElse)
{
    EXPECT_TRUE(Names().empty()) << "an empty folder is no failure";
    Touch("a.mp4");
    Touch("b.AVI");
    Touch("c.txt");
    Touch("AVI");
    fs::create_directories(m_folder / "x.AVI");
    Touch("REC_20240309_070503_D.AVI");
    Touch("REC_20240309_070603_D.AVI");
    Touch("REC_20231231_235959_D.AVI");
    Touch("EVENT_20240309_070503_D.AVI");
    fs::create_symlink("missing-target.AVI", m_folder / "dangling.AVI");
    // The scan keeps only regular files ending in .AVI or .mp4, so the text file, the bare "AVI",
    // the folder and the dangling link are dropped. The expected order is byte-wise descending by
    // name, so lowercase names come before uppercase ones and later times come first.
    const std::vector<std::string> expected = {"b.AVI",
                                               "a.mp4",
                                               "REC_20240309_070603_D.AVI",
                                               "REC_20240309_070503_D.AVI",
                                               "REC_20231231_235959_D.AVI",
                                               "EVENT_20240309_070503_D.AVI"};
    EXPECT_EQ(Names(), expected);
}

TEST_F(RecordingFolderTest, AMissingFolderFailsAndLeavesTheRowsAlone)
{
    std::vector<CRecordingRow> rows(2);
    // The scan fails for a folder that does not exist, and the two rows already in the vector must
    // survive.
    EXPECT_FALSE(ScanRecordingFolder(m_folder / "DRIVING", &rows));
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(RecordingFolderTest, SizesComeFromTheFiles)
{
    Touch("REC_20240309_070503_D.AVI", 2048);
    std::vector<CRecordingRow> rows;
    ASSERT_TRUE(ScanRecordingFolder(m_folder.Path().string(), &rows));
    ASSERT_EQ(rows.size(), 1u);
    // 2048 bytes is 2 KiB, shown as "2".
    EXPECT_EQ(rows[0].size, "2");
    EXPECT_EQ(rows[0].path, m_folder / "REC_20240309_070503_D.AVI");
}

} // namespace
