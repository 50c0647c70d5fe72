/*
 * Checks the INI-style profile functions against files shaped like the camera's settings files. A
 * fixture gives each test a scratch folder holding test.cfg, plus helpers that write and read that
 * file byte for byte, so line ends and byte-order marks reach GetPrivateProfileString and
 * WritePrivateProfileString unchanged. Table-driven tests cover the lookup rules and in-place
 * edits. Other tests cover creating a file, refusing line breaks, the size limit, symbolic links
 * and failures during a write, where the old file must survive whole and no extra file may remain
 * in the folder.
 */
#include "FileFaults.h"

#include "platform/ProfileFile.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    void WriteFile(const std::string& contents)
    {
        // The temporary stream truncates the file and writes the bytes as given; binary mode keeps
        // CR and LF exactly as in the case text.
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    std::string ReadFile() const
    {
        // Reads the whole file byte for byte, so the write cases can compare every line end and
        // byte-order mark.
        std::ifstream file(m_path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Reads a key through a buffer of size bytes. The buffer is prefilled with non-empty text, so
    // a call that leaves it unterminated or untouched shows up, and the returned count must equal
    // the string length. With the default size of 10, at most 9 characters come back:
    // 1234567890123 yields 123456789.
    std::string Get(const char* section, const char* key, int size = 10, const char* fallback = "0")
    {
        char buffer[64] = "garbage";
        const int count = GetPrivateProfileString(section, key, fallback, buffer, size, m_path.c_str());
        EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
        return buffer;
    }

    CScratchFolder m_folder;
    // Each test gets its own folder, which the Names().size() checks count on.
    std::string m_path = m_folder / "test.cfg";
};

struct ReadCase {
    const char* name;
    const char* contents;
    const char* section;
    const char* key;
    const char* expected;
};

TEST_F(ProfileFileTest, ReadsValuesAsTheCameraWritesThem)
{
    // The file is rewritten for each case, so the cases share no state. A result of "0" is the
    // fallback, meaning the key was not found.
    const ReadCase cases[] = {
        {"plain", "[capacity]\nconst=40\n", "capacity", "const", "40"},
        {"case of names", "[CAPACITY]\nConst=40\n", "capacity", "CONST", "40"},
        {"spaces around =", "[blackbox]\n  mic_in = 1  \n", "blackbox", "mic_in", "1"},
        {"CRLF", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"no final newline", "[a]\nk=last", "a", "k", "last"},
        {"first duplicate counts", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        {"key in another section", "[a]\nx=1\n[b]\nk=2\n", "a", "k", "0"},
        {"missing section", "[a]\nk=1\n", "b", "k", "0"},
        {"comment is not a key", "[a]\n;k=1\n", "a", ";k", "0"},
        {"quotes dropped", "[a]\nk=\"hello\"\n", "a", "k", "hello"},
        {"cut to the buffer", "[a]\nk=1234567890123\n", "a", "k", "123456789"},
        {"empty value", "[a]\nk=\n", "a", "k", ""},
        {"non-ASCII value", "[a]\nk=한글\n", "a", "k", "한글"},
        {"byte-order mark before the first section", "\xEF\xBB\xBF[capacity]\r\nconst=40\r\n", "capacity", "const", "40"},
        {"lone CR line ends", "[a]\rx=1\rk=v\r[b]\rk=w\r", "a", "k", "v"},
        {"mixed line ends", "[a]\r\nx=1\rk=v\n", "a", "k", "v"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.contents);
        EXPECT_EQ(Get(c.section, c.key), c.expected);
    }
    fs::remove(m_path);
    // With the file removed, the caller's fallback comes back.
    EXPECT_EQ(Get("a", "k", 10, "dflt"), "dflt") << "missing file";
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(ProfileFileTest, WritesChangeOnlyTheirLine)
{
    // Each after string is the whole file byte for byte. The cases show that untouched lines,
    // comments, spacing, line-end style and a leading byte-order mark survive, and where a new key
    // or section lands.
    const WriteCase cases[] = {
        {"replace in place", "; camera settings\n[capacity]\nconst=40\nevent=20\n\n[blackbox]\nx=1\n", "capacity",
         "const", "30", "; camera settings\n[capacity]\nconst=30\nevent=20\n\n[blackbox]\nx=1\n"},
        {"spacing kept", "[a]\nk = 1\n", "a", "K", "22", "[a]\nk = 22\n"},
        {"new key at end of its section, before blank lines", "[a]\nx=1\n\n[b]\ny=2\n", "a", "k", "5",
         "[a]\nx=1\nk=5\n\n[b]\ny=2\n"},
        {"new section at end of file", "[a]\nx=1\n", "time", "set", "0", "[a]\nx=1\n[time]\nset=0\n"},
        {"CRLF kept", "[a]\r\nx=1\r\n", "a", "k", "2", "[a]\r\nx=1\r\nk=2\r\n"},
        {"no final newline", "[a]\nx=1", "a", "k", "2", "[a]\nx=1\nk=2\n"},
        {"first duplicate replaced", "[a]\nk=1\nk=2\n", "a", "k", "9", "[a]\nk=9\nk=2\n"},
        {"unknown keys and comments stay", "[a]\n;note\nmystery=?\nk=1\n", "a", "k", "0",
         "[a]\n;note\nmystery=?\nk=0\n"},
        {"non-ASCII kept", "[a]\nname=카메라\nk=1\n", "a", "k", "2", "[a]\nname=카메라\nk=2\n"},
        {"byte-order mark kept, first section found", "\xEF\xBB\xBF[capacity]\r\nconst=40\r\n", "capacity", "const",
         "45", "\xEF\xBB\xBF[capacity]\r\nconst=45\r\n"},
        {"byte-order mark, new key in the first section", "\xEF\xBB\xBF[capacity]\nconst=40\n[b]\n", "capacity",
         "event", "20", "\xEF\xBB\xBF[capacity]\nconst=40\nevent=20\n[b]\n"},
        {"lone CR: replaced in its line", "[a]\rk=1\rz=3\r", "a", "k", "2", "[a]\rk=2\rz=3\r"},
        {"lone CR: new lines end in CR", "[a]\rx=1", "a", "k", "2", "[a]\rx=1\rk=2\r"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.before);
        // ASSERT ends the test on the first refused write, since comparing that file would mean
        // nothing.
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, m_path.c_str()));
        EXPECT_EQ(ReadFile(), c.after);
    }
}

TEST_F(ProfileFileTest, CreatesAMissingFileAndLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(WritePrivateProfileString("config", "volume", "80", m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("config", "brightness", "3", m_path.c_str()));
    // A file created from nothing uses CRLF line ends, and the second key lands below the first in
    // the same section.
    EXPECT_EQ(ReadFile(), "[config]\r\nvolume=80\r\nbrightness=3\r\n");
    // One name in the folder means no temporary file was left behind.
    EXPECT_EQ(m_folder.Names().size(), 1u);
}

TEST_F(ProfileFileTest, RefusesLineBreaksInNamesAndValues)
{
    WriteFile("[a]\nk=1\n");
    // A value and a section name that hold a line break are both refused, so no extra line or
    // section can be written and the file stays byte-identical.
    EXPECT_FALSE(WritePrivateProfileString("a", "k", "1\n[evil]", m_path.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("a\r", "k", "1", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[a]\nk=1\n");
}

TEST_F(ProfileFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string before = "[a]\nk=1\n";
    WriteFile(before);
    const fs::path readOnly = m_folder / "ro";
    fs::create_directories(readOnly);
    const std::string path = (readOnly / "test.cfg").string();
    if (geteuid() == 0) {
        // Root writes through permission bits: use a read-only file system instead.
        if (mount("tmpfs", readOnly.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a read-only file system here";
        // The file is written while the tmpfs is still writable; the remount then makes it
        // read-only.
        std::ofstream(path, std::ios::binary) << before;
        ASSERT_EQ(mount("tmpfs", readOnly.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    } else {
        std::ofstream(path, std::ios::binary) << before;
        // Without write permission on the folder, no file can be created or renamed in it, while
        // the existing file can still be read.
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(WritePrivateProfileString("a", "k", "2", path.c_str()));
    char buffer[10];
    // The old value still reads back as 1 after the refused write.
    GetPrivateProfileString("a", "k", "0", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, "1");
    // Undone so the folder is no longer read-only once the test ends.
    if (geteuid() == 0)
        umount(readOnly.c_str());
    else
        fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(ProfileFileTest, AFileOverOneMebibyteIsNeitherReadNorWritten)
{
    const std::string head = "[a]\nk=1\n;";
    // Exactly kMaxProfileFileBytes bytes: the 9-byte head, kMaxProfileFileBytes - 10 filler bytes
    // inside a comment line, and a final newline.
    const std::string exactly = head + std::string(kMaxProfileFileBytes - head.size() - 1, 'x') + "\n";
    WriteFile(exactly);
    EXPECT_EQ(Get("a", "k"), "1") << "exactly the limit";
    // One byte past the limit: lookups fall back, writes are refused and the file is left as it
    // was.
    const std::string over = exactly + "x";
    WriteFile(over);
    EXPECT_EQ(Get("a", "k"), "0");
    EXPECT_FALSE(WritePrivateProfileString("a", "k", "2", m_path.c_str()));
    // A plain comparison keeps a failure message from printing two strings of the limit's size.
    EXPECT_TRUE(ReadFile() == over);
    CProfileFile file;
    // Load reports why it read nothing: the file is too large, missing, or the path names a
    // folder.
    EXPECT_EQ(file.Load(m_path), EProfileLoad::TooLarge);
    EXPECT_EQ(file.Load(m_folder / "none.cfg"), EProfileLoad::Missing);
    EXPECT_EQ(file.Load(m_folder.Path().string()), EProfileLoad::NotAFile);
}

TEST_F(ProfileFileTest, WritingThroughASymbolicLinkReplacesItsTarget)
{
    fs::create_directories(m_folder / "real");
    const fs::path target = m_folder.Path() / "real" / "blackbox.cfg";
    std::ofstream(target, std::ios::binary) << "[a]\nk=1\n";
    // These permissions differ from the usual defaults, so the check below can tell that the
    // target kept them.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/blackbox.cfg", m_path); // relative to the link's folder
    ASSERT_TRUE(WritePrivateProfileString("a", "k", "2", m_path.c_str()));
    // The link stays a link, and the new text lands in its target.
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(ReadFile(), "[a]\nk=2\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link whose target is missing: the target is created.
    const fs::path dangling = m_folder / "dangling.cfg";
    // An absolute link to a file that does not exist yet.
    fs::create_symlink(m_folder.Path() / "real" / "new.cfg", dangling);
    ASSERT_TRUE(WritePrivateProfileString("a", "k", "3", dangling.c_str()));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_TRUE(fs::is_regular_file(m_folder.Path() / "real" / "new.cfg"));
}

TEST_F(ProfileFileTest, AFailureAtAnyStepOfTheReplaceLeavesTheOldFileWhole)
{
    const std::string before = "; camera settings\r\n[capacity]\r\nconst=50\r\nevent=20\r\nmanual=10\r\npark=15\r\n";
    // Write faults at three points (start, middle, near the last byte), then a failing sync and a
    // failing rename.
    const CFault faults[] = {
        {"first write", CFault::Write, 0.0},
        {"half way", CFault::Write, 0.5},
        {"last byte", CFault::Write, 0.99},
        {"flush", CFault::Sync, 0.0},
        {"rename", CFault::Rename, 0.0},
    };
    for (const CFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        WriteFile(before);
        {
            // The faults hold only inside this block, so the read-back and the folder check below
            // use the normal calls.
            CFaultyCalls faulty(fault);
            EXPECT_FALSE(WritePrivateProfileString("capacity", "const", "45", m_path.c_str()));
        }
        EXPECT_EQ(ReadFile(), before);
        EXPECT_EQ(m_folder.Names().size(), 1u) << "a temporary file was left";
    }
    // With no fault active, the same write succeeds, so no failed attempt leaves anything that
    // blocks the next one.
    ASSERT_TRUE(WritePrivateProfileString("capacity", "const", "45", m_path.c_str()));
    EXPECT_NE(ReadFile().find("const=45\r\n"), std::string::npos);
}

} // namespace
