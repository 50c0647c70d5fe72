// The formatter's refusals, on a fake mount table and sysfs: only a removable card that is
// mounted once, writable and not part of the system disk may be formatted.
#include "platform/CardFormatter.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FormatterSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // AddDisk and AddPartition link into sys/dev/block, so that folder must exist first.
        fs::create_directories(m_root / "sys" / "dev" / "block");
        m_safety.sources.mountInfo = (m_root / "mountinfo").string();
        m_safety.sources.sysRoot = (m_root / "sys").string();
    }

    // A disk at diskPath (below sys/devices) with attributes, linked as device number disk.
    fs::path AddDisk(const std::string& number, const std::string& diskPath, bool removable, bool readOnly = false)
    {
        // Every node gets size 1228800. The first test expects nSize to be 1228800 * 512 =
        // 629145600, so size counts 512-byte sectors.
        const fs::path disk = m_root / "sys" / "devices" / diskPath;
        fs::create_directories(disk);
        std::ofstream(disk / "removable") << (removable ? "1\n" : "0\n");
        std::ofstream(disk / "ro") << (readOnly ? "1\n" : "0\n");
        std::ofstream(disk / "size") << "1228800\n";
        // This MAJ:MIN link is how a device number from the mount table leads to this directory.
        fs::create_symlink(disk, m_root / "sys" / "dev" / "block" / number);
        return disk;
    }
    // The partition sits inside its disk's directory, as the strDisk check in the first test
    // expects. Unlike fake_sysfs, this fixture writes no device link and no type file.
    fs::path AddPartition(const fs::path& disk, const std::string& number, const std::string& name, bool readOnly = false)
    {
        const fs::path partition = disk / name;
        fs::create_directories(partition);
        std::ofstream(partition / "partition") << "1\n";
        std::ofstream(partition / "ro") << (readOnly ? "1\n" : "0\n");
        std::ofstream(partition / "size") << "1228800\n";
        fs::create_symlink(partition, m_root / "sys" / "dev" / "block" / number);
        return partition;
    }
    // Each call replaces the whole table.
    void WriteMounts(const std::string& lines) { std::ofstream(m_safety.sources.mountInfo) << lines; }

    // For tests that only look at the error; the described device is dropped.
    CFormatResult Check(const std::string& root)
    {
        CCardDevice device;
        return CheckCardMount(m_safety, root, device);
    }

    CScratchFolder m_scratch;
    // m_scratch is declared first, so it already exists when this initializer runs.
    const fs::path m_root = m_scratch.Path();
    CFormatSafety m_safety;
};

// The root file system on sda1 (8:1). The mountinfo fields are: mount id, parent id, MAJ:MIN, root
// inside the file system, mount point, options, "-", file system type, source and super options.
const char kSystem[] = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n";

TEST_F(FormatterSafetyTest, AcceptsAMountedUsbCardAndDescribesIt)
{
    AddPartition(AddDisk("8:0", "pci0000:00/ata1/host0/block/sda", false), "8:1", "sda1");
    AddPartition(AddDisk("8:32", "pci0000:00/usb1/1-2/host6/block/sdc", false), "8:33", "sdc1");
    // \040 is mountinfo's escape for a space. The path checked below has the space and a trailing
    // slash, and the result must hold the decoded mount point without the slash.
    WriteMounts(std::string(kSystem) + "30 20 8:33 / /media/driver/SD\\040CARD rw - vfat /dev/sdc1 rw\n");
    CCardDevice device;
    const CFormatResult result = CheckCardMount(m_safety, "/media/driver/SD CARD/", device);
    ASSERT_TRUE(result.Ok()) << result.strDetail;
    EXPECT_EQ(device.strDevice, "/dev/sdc1");
    EXPECT_EQ(device.strDeviceNumber, "8:33");
    // strDisk names the whole disk of the mounted partition.
    EXPECT_EQ(device.strDisk, "sdc");
    EXPECT_EQ(device.strMountPoint, "/media/driver/SD CARD");
    EXPECT_EQ(device.nSize, 1228800ull * 512);
    // vfat is mounted by the kernel, not through FUSE.
    EXPECT_FALSE(device.bFuseMount);
}

// The card chosen through a link to its mount point, or a path with ".." in it, is the card
// mounted there: the mount table holds real paths only.
TEST_F(FormatterSafetyTest, ACardReachedThroughALinkIsTheCardMountedThere)
{
    AddPartition(AddDisk("8:0", "pci0000:00/ata1/host0/block/sda", false), "8:1", "sda1");
    AddPartition(AddDisk("8:32", "pci0000:00/usb1/1-2/host6/block/sdc", false), "8:33", "sdc1");
    const fs::path mountPoint = m_root / "media" / "QT350";
    fs::create_directories(mountPoint / "DRIVING");
    fs::create_directory_symlink(mountPoint, m_root / "card-link");
    WriteMounts(std::string(kSystem) + "30 20 8:33 / " + mountPoint.string() + " rw - vfat /dev/sdc1 rw\n");
    // The three forms are the link itself, the link with a trailing separator, and a path that
    // goes down and back up through "..". Each must arrive at the same card.
    for (const fs::path& root : {m_root / "card-link", m_root / "card-link" / "", m_root / "card-link" / "DRIVING" / ".."}) {
        CCardDevice device;
        const CFormatResult result = CheckCardMount(m_safety, root.string(), device);
        ASSERT_TRUE(result.Ok()) << root << ": " << result.strDetail;
        EXPECT_EQ(device.strDevice, "/dev/sdc1");
        EXPECT_EQ(device.strMountPoint, mountPoint.string());
    }
}

TEST_F(FormatterSafetyTest, RefusesEverythingButASingleWritableRemovableCard)
{
    // The system disk, which holds / through kSystem.
    AddPartition(AddDisk("8:0", "pci0000:00/ata1/host0/block/sda", false), "8:1", "sda1");
    // A fixed second disk.
    AddPartition(AddDisk("8:16", "pci0000:00/ata2/host1/block/sdb", false), "8:17", "sdb1");
    // A USB stick the system runs from: its first partition is offered as a card.
    const fs::path stick = AddDisk("8:48", "pci0000:00/usb1/1-3/host7/block/sdd", true);
    // sdd2 carries /usr, which makes the whole stick the system's disk. So sdd1 is refused as
    // SystemDisk, although the disk is removable.
    AddPartition(stick, "8:49", "sdd1");
    AddPartition(stick, "8:50", "sdd2");
    // A write-protected SD card, and one whose partition alone is read-only.
    AddPartition(AddDisk("179:0", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0", false, true), "179:1", "mmcblk0p1");
    AddPartition(AddDisk("179:8", "platform/mmc_host/mmc1/mmc1:0001/block/mmcblk1", false), "179:9", "mmcblk1p1", true);
    // A card reader whose card has two partitions, both mounted.
    const fs::path reader = AddDisk("8:64", "pci0000:00/usb1/1-4/host8/block/sde", false);
    // Both partitions of sde are mounted, so CARD fails with OtherMount.
    AddPartition(reader, "8:65", "sde1");
    AddPartition(reader, "8:66", "sde2");
    // A whole disk mounted directly although it has a partition table.
    AddPartition(AddDisk("8:80", "pci0000:00/usb1/1-5/host9/block/sdf", true), "8:81", "sdf1");
    // A loop device backed by a file somewhere.
    const fs::path loop = AddDisk("7:0", "virtual/block/loop0", false);
    fs::create_directories(loop / "loop");
    std::ofstream(loop / "loop" / "backing_file") << "/var/tmp/card.img\n";

    // TMP has no block device behind it (number 0:30, source tmpfs). BIND mounts a folder of sda1,
    // so it shares sda's refusal.
    WriteMounts(std::string(kSystem) +
                "30 20 8:17 / /media/u/DATA rw - ext4 /dev/sdb1 rw\n"
                "31 20 8:50 / /usr rw - ext4 /dev/sdd2 rw\n"
                "32 20 8:49 / /media/u/STICK rw - vfat /dev/sdd1 rw\n"
                "33 20 179:1 / /media/u/LOCKED ro - vfat /dev/mmcblk0p1 ro\n"
                "34 20 179:9 / /media/u/PARTRO ro - vfat /dev/mmcblk1p1 ro\n"
                "35 20 8:65 / /media/u/CARD rw - vfat /dev/sde1 rw\n"
                "36 20 8:66 / /media/u/CARD2 rw - vfat /dev/sde2 rw\n"
                "37 20 8:80 / /media/u/WHOLE rw - vfat /dev/sdf rw\n"
                "38 20 7:0 / /media/u/LOOP rw - vfat /dev/loop0 rw\n"
                "39 20 0:30 / /media/u/TMP rw - tmpfs tmpfs rw\n"
                "40 20 8:1 /home/u/card /media/u/BIND rw - ext4 /dev/sda1 rw\n");

    // sdc, sde and the mmc disks write removable 0. The reader and the cards still pass on to
    // later refusals, while sdb on ata does not, so removability is judged by more than that
    // attribute. "/" gives NotRemovable rather than SystemDisk.
    const struct {
        const char* root;
        EFormatError expected;
    } cases[] = {
        {"/media/u/DATA", EFormatError::NotRemovable},
        {"/media/u/STICK", EFormatError::SystemDisk},
        {"/media/u/LOCKED", EFormatError::ReadOnly},
        {"/media/u/PARTRO", EFormatError::ReadOnly},
        {"/media/u/CARD", EFormatError::OtherMount},
        {"/media/u/WHOLE", EFormatError::PartitionTable},
        {"/media/u/LOOP", EFormatError::NotRemovable},
        {"/media/u/TMP", EFormatError::NoBlockDevice},
        {"/media/u/BIND", EFormatError::NotRemovable},
        {"/", EFormatError::NotRemovable},
        {"/media/u/NOTHING", EFormatError::NotMounted},
        {"", EFormatError::NotMounted},
    };
    // Each failure names the root that produced it.
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.root).eError, c.expected) << c.root;
}

// A loop device is accepted only when strAllowLoopBackingUnder holds its backing file.
TEST_F(FormatterSafetyTest, LoopDevicesOnlyWhenBackedInsideTheAllowedFolder)
{
    const fs::path loop = AddDisk("7:0", "virtual/block/loop0", false);
    fs::create_directories(loop / "loop");
    fs::create_directories(m_root / "images");
    std::ofstream(loop / "loop" / "backing_file") << (m_root / "images" / "card.img").string() << "\n";
    WriteMounts(std::string(kSystem) + "38 20 7:0 / /media/u/LOOP rw - vfat /dev/loop0 rw\n");

    EXPECT_EQ(Check("/media/u/LOOP").eError, EFormatError::NotRemovable);
    m_safety.strAllowLoopBackingUnder = (m_root / "images").string();
    EXPECT_TRUE(Check("/media/u/LOOP").Ok());
    // A folder whose name merely starts like the allowed one does not count.
    m_safety.strAllowLoopBackingUnder = (m_root / "ima").string();
    // The comparison goes by whole path parts: "ima" does not hold images/card.img.
    EXPECT_EQ(Check("/media/u/LOOP").eError, EFormatError::NotRemovable);
    m_safety.strAllowLoopBackingUnder = (m_root / "images" / ".." / "other").string();
    // A folder written through ".." that ends outside images/ does not hold the file either.
    EXPECT_EQ(Check("/media/u/LOOP").eError, EFormatError::NotRemovable);
}

TEST_F(FormatterSafetyTest, TheCheckBeforeFormattingWantsTheCardUnmountedEverywhere)
{
    AddPartition(AddDisk("8:32", "pci0000:00/usb1/1-2/host6/block/sdc", false), "8:33", "sdc1");
    WriteMounts(std::string(kSystem) + "30 20 8:33 / /media/u/CARD rw - vfat /dev/sdc1 rw\n");
    // CheckCardDevice takes the device number and the one mount point the card may still have.
    EXPECT_TRUE(CheckCardDevice(m_safety, "8:33", "/media/u/CARD").Ok());
    // With no mount point allowed, the remaining mount fails the check and is given as the detail.
    const CFormatResult stillMounted = CheckCardDevice(m_safety, "8:33", "");
    EXPECT_EQ(stillMounted.eError, EFormatError::OtherMount);
    EXPECT_EQ(stillMounted.strDetail, "/media/u/CARD");
    WriteMounts(kSystem);
    EXPECT_TRUE(CheckCardDevice(m_safety, "8:33", "").Ok());
    // 8:99 has no link under sys/dev/block.
    EXPECT_EQ(CheckCardDevice(m_safety, "8:99", "").eError, EFormatError::NoBlockDevice);
}

// The same rules as the drive list: FUSE mounts are found through the device they name, and the
// system's disk is known through LVM, dm-crypt and btrfs.
TEST(FormatterSafety, SeesThroughFuseAndStackedSystemDisks)
{
    using namespace fake_sysfs;
    CFakeSysfs sys("formatter-stacked");
    // sda is a removable USB SCSI disk (type "0"), yet the mounts below make it the system's disk.
    const fs::path sda = sys.AddDisk("8:0", UsbDisk(1, "sda"), {true, false, "0"});
    sys.AddPartition(sda, "8:1", "sda1");
    sys.AddPartition(sda, "8:2", "sda2");
    // sda3 holds luks-7a (dm-0), which holds vg-root (dm-1), which is mounted at /. The slaves and
    // holders links tie / back to sda.
    sys.AddMapper("254:1", "vg-root", {sys.AddMapper("254:0", "luks-7a", {sys.AddPartition(sda, "8:3", "sda3")})});
    const fs::path sdb = sys.AddDisk("8:16", UsbDisk(2, "sdb"), {false, false, "0"});
    // sdb1 is the only device of btrfs 0e2d. The /home mount carries the anonymous number 0:40, so
    // its number alone does not lead to sdb.
    sys.AddBtrfs("0e2d", {sys.AddPartition(sdb, "8:17", "sdb1")});
    sys.AddPartition(sdb, "8:18", "sdb2");
    // sdc writes removable 0, yet below it is accepted through its FUSE mount.
    sys.AddPartition(sys.AddDisk("8:32", UsbDisk(3, "sdc"), {false, false, "0"}), "8:33", "sdc1");
    // An optical drive: type "5" with removable 1, which is still refused as NotRemovable.
    sys.AddDisk("11:0", SataDisk(4, "sr0"), {true, false, "5"});
    sys.WriteMounts("22 1 254:1 / / rw - ext4 /dev/mapper/vg-root rw\n"
                    "23 22 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
                    "24 22 8:1 / /media/u/ESP rw - vfat /dev/sda1 rw\n"
                    "25 22 0:40 /@home /home rw - btrfs /dev/sdb1 rw,subvol=/@home\n"
                    "26 22 8:18 / /media/u/SPARE rw - vfat /dev/sdb2 rw\n"
                    "27 22 0:50 / /media/u/CAM rw,nosuid - fuseblk /dev/sdc1 rw,user_id=0,allow_other\n"
                    "28 22 11:0 / /media/u/DVD rw - udf /dev/sr0 rw\n");
    CFormatSafety safety;
    safety.sources = sys.Sources();

    CCardDevice device;
    // fuseblk's number 0:50 names no block device. The match comes from the source /dev/sdc1,
    // which gives 8:33.
    const CFormatResult fuse = CheckCardMount(safety, "/media/u/CAM", device);
    ASSERT_TRUE(fuse.Ok()) << fuse.strDetail;
    EXPECT_EQ(device.strDeviceNumber, "8:33");
    EXPECT_EQ(device.strDevice, "/dev/sdc1");
    EXPECT_TRUE(device.bFuseMount);

    const struct {
        const char* root;
        EFormatError expected;
    } cases[] = {
        {"/media/u/ESP", EFormatError::SystemDisk},   // beside the encrypted root
        {"/media/u/SPARE", EFormatError::SystemDisk}, // beside the btrfs /home
        {"/media/u/DVD", EFormatError::NotRemovable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCardMount(safety, c.root, device).eError, c.expected) << c.root;
}

// The label must fit in 11 bytes. Spaces and an empty label pass, while '.', '*', a tab and the
// accented and Korean labels are refused.
TEST(CardFormatter, LabelsAreCheckedInBytesAgainstWhatFatHolds)
{
    const struct {
        const char* label;
        EFatLabel expected;
    } cases[] = {
        {"", EFatLabel::Ok},
        {"QT350CARD", EFatLabel::Ok},
        {"SD CARD 64", EFatLabel::Ok},
        {"ABCDEFGHIJK", EFatLabel::Ok},         // 11 bytes
        {"ABCDEFGHIJKL", EFatLabel::TooLong},
        {"카드", EFatLabel::BadCharacter},       // 2 characters, 6 bytes, not in any OEM code page's ASCII half
        {"블랙박스카드", EFatLabel::TooLong},     // 6 characters, 18 bytes: a count of characters would pass it
        {"CAFÉ", EFatLabel::BadCharacter},
        {"A.B", EFatLabel::BadCharacter},
        {"A*B", EFatLabel::BadCharacter},
        {"A\tB", EFatLabel::BadCharacter},
    };
    // "블랙박스카드" gives TooLong rather than BadCharacter, so the byte count is judged before the
    // characters.
    for (const auto& c : cases)
        EXPECT_EQ(CheckFatLabel(c.label), c.expected) << c.label;
}

// CompareCardDevice checks the card found after the unmount against the one inspected. Node, size
// and file system id must all match, and a card that has become write-protected is refused as
// ReadOnly.
TEST(CardFormatter, TheDeviceAfterTheUnmountMustBeTheOneInspected)
{
    CCardDevice inspected;
    inspected.strDevice = "/dev/sdc1";
    // 31914983424 bytes; the size case removes one 512-byte sector.
    inspected.nSize = 31914983424ull;
    inspected.strUuid = "1234-ABCD";
    const struct {
        const char* name;
        void (*change)(CCardDevice&);
        EFormatError expected;
    } cases[] = {
        {"the same card", [](CCardDevice&) {}, EFormatError::None},
        {"another node", [](CCardDevice& d) { d.strDevice = "/dev/sdd1"; }, EFormatError::DeviceChanged},
        {"another size", [](CCardDevice& d) { d.nSize -= 512; }, EFormatError::DeviceChanged},
        {"another file system id", [](CCardDevice& d) { d.strUuid = "5678-EF01"; }, EFormatError::DeviceChanged},
        {"no file system id any more", [](CCardDevice& d) { d.strUuid.clear(); }, EFormatError::DeviceChanged},
        {"write-protected since", [](CCardDevice& d) { d.bReadOnly = true; }, EFormatError::ReadOnly},
    };
    for (const auto& c : cases) {
        CCardDevice now = inspected;
        c.change(now);
        const CFormatResult result = CompareCardDevice(inspected, now);
        EXPECT_EQ(result.eError, c.expected) << c.name;
        if (!result.Ok()) {
            // The detail is the inspected node, /dev/sdc1, even when the new node is /dev/sdd1.
            EXPECT_EQ(result.strDetail, "/dev/sdc1") << c.name;
        }
    }
}

// CFolderCardFormatter uses a folder in place of a card, and m_eFailAt makes the named step fail.
TEST(FolderCardFormatter, EmptiesTheFolderAndFailsAtTheStepItIsToldTo)
{
    for (EFormatStep failAt : {EFormatStep::None, EFormatStep::Unmount, EFormatStep::Format, EFormatStep::Mount}) {
        // A fresh folder on each run, so every run starts with DRIVING/a.AVI.
        const CScratchFolder scratch;
        const fs::path& root = scratch.Path();
        fs::create_directories(root / "DRIVING");
        std::ofstream(root / "DRIVING" / "a.AVI") << "x";
        CFolderCardFormatter formatter;
        formatter.m_eFailAt = failAt;
        CCardDevice device;
        ASSERT_TRUE(formatter.Inspect(root.string() + "/", device).Ok());
        std::vector<EFormatStep> steps;
        std::string newRoot;
        const CFormatResult result =
            formatter.Format(device, newRoot, [&](EFormatStep step) { steps.push_back(step); });
        EXPECT_EQ(result.Ok(), failAt == EFormatStep::None);
        const bool emptied = fs::is_empty(root);
        // Only the runs that reach the mount step have emptied the folder; a failed unmount or
        // format leaves a.AVI in place.
        EXPECT_EQ(emptied, failAt == EFormatStep::None || failAt == EFormatStep::Mount);
        if (result.Ok()) {
            // The new root keeps the trailing slash of the inspected path, and the callback
            // reports the three steps in order.
            EXPECT_EQ(newRoot, root.string() + "/");
            EXPECT_EQ(steps, (std::vector<EFormatStep>{EFormatStep::Unmount, EFormatStep::Format, EFormatStep::Mount}));
        }
    }
}

} // namespace
