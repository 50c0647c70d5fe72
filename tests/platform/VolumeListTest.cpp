/*
 * Checks how removable volumes are found from a fake sysfs and mount table built for each test.
 * Each machine in a table describes its disks, partitions, device-mapper and btrfs stacks and a
 * mountinfo text, and ListRemovableVolumes must return exactly the listed mount points in sorted
 * order. Smaller tests cover keeping the system disk out, an absent or broken mount table and the
 * unescaping of mountinfo fields. They also cover how CBlockDevices follows stacked devices down
 * to their disks and maps mounts to device numbers, and the text shown for a drive along with the
 * card folder taken back from it.
 */
#include "platform/BlockDevices.h"
#include "platform/VolumeList.h"
#include "tests/platform/FakeSysfs.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fake_sysfs;

namespace {

using Volumes = std::vector<std::string>;

// Machines as the kernel shows them; each lists what the drive dialog must offer.
struct CMachine {
    // Shown through SCOPED_TRACE, so a failure names the machine.
    const char* pszName;
    // Fills an empty fake with the machine's devices and its mount table.
    std::function<void(CFakeSysfs&)> build;
    // Mount points as returned, sorted: the FUSE machine mounts EXFAT, NTFS, FAT but expects
    // EXFAT, FAT, NTFS.
    Volumes expected;
};

const CMachine kMachines[] = {
    {"plain desktop: SATA system disk, second disk, card reader, SD slot, removable medium, CD",
     [](CFakeSysfs& sys) {
         // sda holds / and /boot/efi, and sdb holds /home; neither is offered. Of the rest, sdc1,
         // mmcblk0p1 and sdd1 are offered, while the DVD, /proc and /tmp are not.
         const fs::path sda = sys.AddDisk("8:0", SataDisk(1, "sda"), {false, false, "0"});
         sys.AddPartition(sda, "8:1", "sda1");
         sys.AddPartition(sda, "8:2", "sda2");
         sys.AddPartition(sys.AddDisk("8:16", SataDisk(2, "sdb"), {false, false, "0"}), "8:17", "sdb1");
         sys.AddPartition(sys.AddDisk("8:32", UsbDisk(2, "sdc"), {false, false, "0"}), "8:33", "sdc1");
         sys.AddPartition(sys.AddDisk("179:0", MmcDisk(0, "mmcblk0"), {false, false, "SD"}), "179:1", "mmcblk0p1");
         sys.AddPartition(sys.AddDisk("8:48", SataDisk(3, "sdd"), {true, false, "0"}), "8:49", "sdd1");
         // A CD drive: the kernel marks it removable; it has no partitions.
         sys.AddDisk("11:0", SataDisk(4, "sr0"), {true, true, "5"});
         // Lines follow /proc/self/mountinfo: ID, parent, major:minor, root within the file
         // system, mount point, options, optional fields, '-', type, source and super options.
         // \040 in a mount point is an escaped space, so SD\040CARD comes back as "SD CARD".
         sys.WriteMounts("22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                         "23 22 0:21 / /proc rw shared:12 - proc proc rw\n"
                         "24 22 8:1 / /boot/efi rw shared:2 - vfat /dev/sda1 rw\n"
                         "25 22 8:17 / /home rw shared:3 - ext4 /dev/sdb1 rw\n"
                         "26 22 8:33 / /media/driver/SD\\040CARD rw,nosuid shared:4 - vfat /dev/sdc1 rw\n"
                         "27 22 179:1 / /media/driver/QT350 rw shared:5 - vfat /dev/mmcblk0p1 rw\n"
                         "28 22 8:49 / /media/driver/A-stick rw shared:6 - vfat /dev/sdd1 rw\n"
                         "29 22 11:0 / /media/driver/DVD ro shared:7 - iso9660 /dev/sr0 ro\n"
                         "30 22 0:30 / /tmp rw shared:8 - tmpfs tmpfs rw\n");
     },
     {"/media/driver/A-stick", "/media/driver/QT350", "/media/driver/SD CARD"}},

    {"system on a USB disk with LVM: /boot and /boot/efi beside the volume group",
     [](CFakeSysfs& sys) {
         // Root sits on vg-root, which stacks on sda3, so sda counts as the system disk through
         // the mapper. Every mount from sda stays out, and only sdb1's CARD is offered.
         const fs::path sda = sys.AddDisk("8:0", UsbDisk(1, "sda"), {false, false, "0"});
         sys.AddPartition(sda, "8:1", "sda1");
         sys.AddPartition(sda, "8:2", "sda2");
         const fs::path pv = sys.AddPartition(sda, "8:3", "sda3");
         sys.AddMapper("254:0", "vg-root", {pv});
         sys.AddMapper("254:1", "vg-home", {pv});
         sys.AddPartition(sys.AddDisk("8:16", UsbDisk(2, "sdb"), {true, false, "0"}), "8:17", "sdb1");
         sys.WriteMounts("22 1 254:0 / / rw shared:1 - ext4 /dev/mapper/vg-root rw\n"
                         "24 22 8:2 / /boot rw shared:2 - ext4 /dev/sda2 rw\n"
                         "25 24 8:1 / /boot/efi rw shared:3 - vfat /dev/sda1 rw\n"
                         "26 22 254:1 / /home rw shared:4 - ext4 /dev/mapper/vg-home rw\n"
                         "27 22 8:17 / /media/u/CARD rw shared:5 - vfat /dev/sdb1 rw\n");
     },
     {"/media/u/CARD"}},

    {"system on a USB disk with dm-crypt under LVM",
     [](CFakeSysfs& sys) {
         // sda gets the same flags as the removable medium in the first machine, yet it holds /
         // through a crypt mapper under vg-root, so it stays out; the card in the MMC slot is
         // offered.
         const fs::path sda = sys.AddDisk("8:0", UsbDisk(1, "sda"), {true, false, "0"});
         sys.AddPartition(sda, "8:1", "sda1");
         sys.AddPartition(sda, "8:2", "sda2");
         const fs::path crypt = sys.AddMapper("254:0", "luks-1f2e", {sys.AddPartition(sda, "8:3", "sda3")});
         sys.AddMapper("254:1", "vg-root", {crypt});
         sys.AddPartition(sys.AddDisk("179:0", MmcDisk(0, "mmcblk0"), {false, false, "SD"}), "179:1", "mmcblk0p1");
         sys.WriteMounts("22 1 254:1 / / rw shared:1 - ext4 /dev/mapper/vg-root rw\n"
                         "24 22 8:2 / /boot rw shared:2 - ext4 /dev/sda2 rw\n"
                         "25 24 8:1 / /boot/efi rw shared:3 - vfat /dev/sda1 rw\n"
                         "27 22 179:1 / /media/u/QT350 rw shared:5 - vfat /dev/mmcblk0p1 rw\n");
     },
     {"/media/u/QT350"}},

    {"system on btrfs over two USB disks, subvolumes for / and /home",
     [](CFakeSysfs& sys) {
         const fs::path sda = sys.AddDisk("8:0", UsbDisk(1, "sda"), {false, false, "0"});
         sys.AddPartition(sda, "8:1", "sda1");
         const fs::path sda2 = sys.AddPartition(sda, "8:2", "sda2");
         const fs::path sdb = sys.AddDisk("8:16", UsbDisk(2, "sdb"), {false, false, "0"});
         const fs::path sdb1 = sys.AddPartition(sdb, "8:17", "sdb1");
         sys.AddPartition(sdb, "8:18", "sdb2");
         // One btrfs spans sda2 and sdb1, and its root mount carries the anonymous device 0:31
         // with /dev/sda2 as source. The expected list also leaves out DATA on sdb2, since sdb
         // shares the system's btrfs.
         sys.AddBtrfs("5c1d0a8e-3f4b-4e0a-9d7e-1b2c3d4e5f60", {sda2, sdb1});
         sys.AddPartition(sys.AddDisk("8:32", UsbDisk(3, "sdc"), {false, false, "0"}), "8:33", "sdc1");
         sys.WriteMounts("22 1 0:31 /@ / rw shared:1 - btrfs /dev/sda2 rw,subvolid=256,subvol=/@\n"
                         "24 22 8:1 / /boot/efi rw shared:2 - vfat /dev/sda1 rw\n"
                         "25 22 0:31 /@home /home rw shared:3 - btrfs /dev/sda2 rw,subvolid=257,subvol=/@home\n"
                         "26 22 8:18 / /media/u/DATA rw shared:4 - vfat /dev/sdb2 rw\n"
                         "27 22 8:33 / /media/u/CARD rw shared:5 - exfat /dev/sdc1 rw\n");
     },
     {"/media/u/CARD"}},

    {"eMMC laptop: the built-in eMMC is no card, the SD slot's card is",
     [](CFakeSysfs& sys) {
         // The eMMC holding / is an MMC device just like the SD slot; only mmcblk1's card is
         // expected.
         const fs::path emmc = sys.AddDisk("179:0", MmcDisk(0, "mmcblk0"), {false, false, "MMC"});
         sys.AddPartition(emmc, "179:1", "mmcblk0p1");
         sys.AddPartition(emmc, "179:2", "mmcblk0p2");
         sys.AddPartition(emmc, "179:3", "mmcblk0p3");
         sys.AddPartition(sys.AddDisk("179:8", MmcDisk(1, "mmcblk1"), {false, false, "SD"}), "179:9", "mmcblk1p1");
         sys.WriteMounts("22 1 179:2 / / rw shared:1 - ext4 /dev/mmcblk0p2 rw\n"
                         "24 22 179:1 / /boot/efi rw shared:2 - vfat /dev/mmcblk0p1 rw\n"
                         "25 22 179:3 / /data rw shared:3 - ext4 /dev/mmcblk0p3 rw\n"
                         "26 22 179:9 / /media/u/QT350 rw shared:4 - vfat /dev/mmcblk1p1 rw\n");
     },
     {"/media/u/QT350"}},

    {"cards mounted through FUSE: exfat-fuse, ntfs-3g, fusefat; no block device for sshfs",
     [](CFakeSysfs& sys) {
         sys.AddPartition(sys.AddDisk("259:0", NvmeDisk("nvme0n1")), "259:1", "nvme0n1p1");
         sys.AddPartition(sys.AddDisk("8:0", SataDisk(1, "sda"), {false, false, "0"}), "8:1", "sda1");
         sys.AddPartition(sys.AddDisk("8:32", UsbDisk(2, "sdc"), {false, false, "0"}), "8:33", "sdc1");
         sys.AddPartition(sys.AddDisk("8:48", UsbDisk(3, "sdd"), {true, false, "0"}), "8:49", "sdd1");
         sys.AddPartition(sys.AddDisk("179:0", MmcDisk(0, "mmcblk0"), {false, false, "SD"}), "179:1", "mmcblk0p1");
         // FUSE mounts carry anonymous 0:5x numbers, so only their sources name a device. EXFAT,
         // NTFS and FAT are offered. Not offered are the Windows partition on SATA disk sda, the
         // sshfs mount without a device, and GONE, whose /dev/sdz1 has no device in the fake.
         sys.WriteMounts(
             "22 1 259:1 / / rw shared:1 - ext4 /dev/nvme0n1p1 rw\n"
             "40 22 0:50 / /media/u/EXFAT rw,nosuid,nodev shared:9 - fuseblk /dev/sdc1 rw,user_id=0,allow_other,blksize=4096\n"
             "41 22 0:51 / /media/u/NTFS rw shared:10 - fuseblk /dev/sdd1 rw,user_id=0,allow_other,blksize=4096\n"
             "42 22 0:52 / /media/u/FAT rw shared:11 - fuse.fusefat /dev/mmcblk0p1 rw,user_id=1000\n"
             "43 22 0:53 / /mnt/windows rw shared:12 - fuseblk /dev/sda1 rw,user_id=0\n"
             "44 22 0:54 / /home/u/remote rw shared:13 - fuse.sshfs u@host:/srv rw,user_id=1000\n"
             "45 22 0:55 / /media/u/GONE rw shared:14 - fuseblk /dev/sdz1 rw,user_id=0\n");
     },
     {"/media/u/EXFAT", "/media/u/FAT", "/media/u/NTFS"}},

    {"one card mounted again elsewhere: a bind mount of its folder and of its whole file system",
     [](CFakeSysfs& sys) {
         sys.AddPartition(sys.AddDisk("8:0", SataDisk(1, "sda"), {false, false, "0"}), "8:1", "sda1");
         sys.AddPartition(sys.AddDisk("179:0", MmcDisk(0, "mmcblk0"), {false, false, "SD"}), "179:1", "mmcblk0p1");
         sys.AddPartition(sys.AddDisk("8:32", UsbDisk(2, "sdc"), {false, false, "0"}), "8:33", "sdc1");
         // The /DRIVING mount shows only a folder of the card and is not offered. Of the card's
         // whole-file-system mounts, only /media/u/QT350 is expected, and of the stick's two
         // mounts, only /media/u/STICK.
         sys.WriteMounts("22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                         "30 22 179:1 /DRIVING /aa-driving rw shared:4 - vfat /dev/mmcblk0p1 rw\n"
                         "31 22 179:1 / /media/u/QT350 rw shared:5 - vfat /dev/mmcblk0p1 rw\n"
                         "32 22 179:1 / /srv/qt350 rw shared:5 - vfat /dev/mmcblk0p1 rw\n"
                         "33 22 8:33 / /media/u/STICK rw shared:6 - vfat /dev/sdc1 rw\n"
                         "34 22 0:60 / /mnt/stick-fuse rw shared:7 - fuseblk /dev/sdc1 rw,user_id=0\n");
     },
     {"/media/u/QT350", "/media/u/STICK"}},
};

TEST(VolumeList, OffersCardsOnEveryKindOfMachine)
{
    for (const CMachine& machine : kMachines) {
        SCOPED_TRACE(machine.pszName);
        // A fresh fake for each machine, so no devices carry over between cases.
        CFakeSysfs sys("volumes");
        machine.build(sys);
        EXPECT_EQ(ListRemovableVolumes(sys.Sources()), machine.expected);
    }
}

TEST(VolumeList, TheSystemDiskIsNeverOfferedEvenWhenRemovable)
{
    // A system booted from a USB stick: its own disk stays out, bind mounts of it too.
    CFakeSysfs sys("volumes");
    // The removable USB stick holds /, so neither its root mount nor the bind mount of its
    // /srv/card folder at /media/card is offered.
    sys.AddPartition(sys.AddDisk("8:0", UsbDisk(1, "sda"), {true, false, "0"}), "8:1", "sda1");
    sys.WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                    "21 20 8:1 /srv/card /media/card rw - ext4 /dev/sda1 rw\n");
    EXPECT_TRUE(ListRemovableVolumes(sys.Sources()).empty());
}

TEST(VolumeList, NoMountTableMeansNoVolumes)
{
    CFakeSysfs sys("volumes");
    // No mount table is written yet. After that, lines that are garbage, empty or cut short must
    // be skipped rather than yield volumes.
    EXPECT_TRUE(ListRemovableVolumes(sys.Sources()).empty());
    sys.WriteMounts("garbage\n\n20 1\n");
    EXPECT_TRUE(ListRemovableVolumes(sys.Sources()).empty());
}

TEST(MountTable, FieldsAreReadAndUnescapedOnce)
{
    // An escape is a backslash and exactly three octal digits; anything else stays as written.
    // \134 gives one backslash and the digits after it are not read again, so \134040 ends as the
    // four characters \040. Escapes of non-ASCII bytes rebuild multi-byte text byte by byte.
    const std::pair<const char*, const char*> cases[] = {
        {"/media/u/SD\\040CARD", "/media/u/SD CARD"},
        {"/media/u/a\\011b\\012c", "/media/u/a\tb\nc"},
        {"/media/u/back\\134slash", "/media/u/back\\slash"},
        {"/media/u/\\134040", "/media/u/\\040"},  // an escaped backslash is not undone twice
        {"/media/u/not\\89octal", "/media/u/not\\89octal"},
        {"/media/u/short\\04", "/media/u/short\\04"},
        {"\\303\\251t\\303\\251", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& [escaped, plain] : cases)
        EXPECT_EQ(UnescapeMountField(escaped), plain) << escaped;

    CFakeSysfs sys("mount-table");
    // Two optional fields come before the '-' separator, so fields after it must be found from the
    // separator, not by position. The second line stops after the type, so its source comes back
    // empty.
    sys.WriteMounts("36 35 98:0 /mnt\\040a /mnt/my\\040card rw,noatime master:1 shared:2 - fuseblk /dev/my\\040disk rw\n"
                    "37 35 8:1 / /x rw - ext4\n");
    const std::vector<CMountEntry> mounts = ReadMountTable(sys.Sources().mountInfo);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].strDeviceNumber, "98:0");
    EXPECT_EQ(mounts[0].strRoot, "/mnt a");
    EXPECT_EQ(mounts[0].strMountPoint, "/mnt/my card");
    EXPECT_EQ(mounts[0].strFsType, "fuseblk");
    EXPECT_EQ(mounts[0].strSource, "/dev/my disk");
    EXPECT_EQ(mounts[1].strFsType, "ext4");
    EXPECT_EQ(mounts[1].strSource, "");
}

TEST(BlockDevices, StackedDevicesLeadToTheirDisks)
{
    CFakeSysfs sys("block-devices");
    const fs::path sda = sys.AddDisk("8:0", SataDisk(1, "sda"), {false, false, "0"});
    const fs::path sdb = sys.AddDisk("8:16", SataDisk(2, "sdb"), {false, false, "0"});
    const fs::path crypt = sys.AddMapper("254:0", "luks-a", {sys.AddPartition(sda, "8:1", "sda1")});
    // A logical volume spanning an encrypted partition and a whole second disk.
    sys.AddMapper("254:1", "vg-data", {crypt, sdb});
    const CBlockDevices devices(sys.Sys());
    // vg-data leads down through luks-a and sda1 to sda, and directly to sdb; the disks come back
    // as canonical paths.
    EXPECT_EQ(devices.DisksUnder(devices.NodeOf("254:1")), (std::vector<fs::path>{fs::canonical(sda), fs::canonical(sdb)}));
    EXPECT_EQ(devices.DisksUnder(devices.NodeOf("8:1")), std::vector<fs::path>{fs::canonical(sda)});
    // An unknown number, or one carrying a path part, finds no node.
    EXPECT_TRUE(devices.NodeOf("8:99").empty());
    EXPECT_TRUE(devices.NodeOf("../8:0").empty());
    // Device mapper names lead to the device where no /dev is at hand.
    EXPECT_EQ(devices.DeviceNumberOfMount({"0:40", "/", "/x", "fuseblk", "/dev/mapper/vg-data"}), "254:1");
    // A source that is no device path gives an empty number; a real block device keeps its own
    // number.
    EXPECT_EQ(devices.DeviceNumberOfMount({"0:41", "/", "/y", "fuse.sshfs", "u@h:/"}), "");
    EXPECT_EQ(devices.DeviceNumberOfMount({"8:1", "/", "/z", "ext4", "/dev/sda1"}), "8:1");
}

TEST(DriveText, EntryAndCardRoot)
{
    // The entry text is the mount point plus " SD CARD". CardRootOf strips that suffix and ends
    // the result with one slash, so "/ SD CARD" gives "/" and empty text stays empty.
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
