#include "platform/VolumeList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fake sysfs: disks under devices/, and dev/block/MAJ:MIN links to their partitions.
class VolumeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::path(QT350_TEST_DATA_DIR) / ("volumes-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "sys" / "dev" / "block");
        m_sources.mountInfo = (m_root / "mountinfo").string();
        m_sources.sysRoot = (m_root / "sys").string();
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A partition device numbered device of a disk at diskPath (relative to sys/devices).
    void AddPartition(const std::string& device, const std::string& diskPath, bool removable)
    {
        const fs::path disk = m_root / "sys" / "devices" / diskPath;
        const fs::path partition = disk / (disk.filename().string() + "1");
        fs::create_directories(partition);
        std::ofstream(disk / "removable") << (removable ? "1\n" : "0\n");
        std::ofstream(partition / "partition") << "1\n";
        fs::create_symlink(partition, m_root / "sys" / "dev" / "block" / device);
    }
    void WriteMounts(const std::string& lines) { std::ofstream(m_sources.mountInfo) << lines; }

    fs::path m_root;
    CVolumeSources m_sources;
};

TEST_F(VolumeListTest, ListsRemovableVolumesSortedAndLeavesTheRestOut)
{
    AddPartition("8:1", "pci0000:00/0000:00:1f.2/ata1/host0/block/sda", false);           // system disk
    AddPartition("8:17", "pci0000:00/0000:00:1f.2/ata2/host1/block/sdb", false);          // second fixed disk
    AddPartition("8:33", "pci0000:00/0000:00:14.0/usb1/1-2/host6/block/sdc", false);      // USB card reader
    AddPartition("179:1", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0", false);       // built-in SD slot
    AddPartition("8:49", "pci0000:00/0000:00:1f.2/ata3/host2/block/sdd", true);           // removable medium
    AddPartition("11:1", "pci0000:00/0000:00:1f.2/ata4/host3/block/sr0", false);          // CD drive
    WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "21 20 0:20 / /proc rw - proc proc rw\n"
                "22 20 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
                "23 20 8:33 / /media/driver/SD\\040CARD rw - vfat /dev/sdc1 rw\n"
                "24 20 179:1 / /media/driver/QT350 rw - vfat /dev/mmcblk0p1 rw\n"
                "25 20 8:49 / /media/driver/A-stick rw - vfat /dev/sdd1 rw\n"
                "26 20 11:1 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                "27 20 0:30 / /tmp rw - tmpfs tmpfs rw\n");
    const std::vector<std::string> expected = {"/media/driver/A-stick", "/media/driver/QT350",
                                               "/media/driver/SD CARD"};
    EXPECT_EQ(ListRemovableVolumes(m_sources), expected);
}

TEST_F(VolumeListTest, TheSystemDiskIsNeverOfferedEvenWhenRemovable)
{
    // A system booted from a USB stick: its own disk stays out.
    AddPartition("8:1", "pci0000:00/usb1/1-1/host0/block/sda", true);
    WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "21 20 8:1 /boot /boot rw - ext4 /dev/sda1 rw\n");
    EXPECT_TRUE(ListRemovableVolumes(m_sources).empty());
}

TEST_F(VolumeListTest, NoMountTableMeansNoVolumes)
{
    EXPECT_TRUE(ListRemovableVolumes(m_sources).empty());
    WriteMounts("garbage\n\n20 1\n");
    EXPECT_TRUE(ListRemovableVolumes(m_sources).empty());
}

TEST(DriveText, EntryAndCardRoot)
{
    EXPECT_EQ(DriveEntryText("/media/driver/QT350"), "/media/driver/QT350 SD CARD");
    const std::pair<const char*, const char*> cases[] = {
        {"/media/driver/QT350 SD CARD", "/media/driver/QT350/"},
        {"/media/driver/QT350", "/media/driver/QT350/"},
        {"/home/driver/card/", "/home/driver/card/"},
        {"/ SD CARD", "/"},
        {"", ""},
    };
    for (const auto& [text, root] : cases)
        EXPECT_EQ(CardRootOf(text), root) << text;
}

} // namespace
