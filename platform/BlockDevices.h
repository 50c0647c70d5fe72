#pragma once
// The mount table and the block devices behind it, as the kernel shows them in
// /proc/self/mountinfo and sysfs. Shared by the drive list and the card formatter, so that both
// agree on which disk a mount lives on and which disks hold the system.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// One line of the mount table, with its octal escapes undone.
struct CMountEntry {
    std::string strDeviceNumber; // "major:minor"; "0:n" for file systems without one block device
    std::string strRoot;         // the folder of the file system that is mounted (bind mounts)
    std::string strMountPoint;
    std::string strFsType;       // e.g. vfat, fuseblk, btrfs
    std::string strSource;       // e.g. /dev/sdc1, /dev/mapper/vg-root, tmpfs
};

// Mount table fields write space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& text);

// The first line of a small sysfs file, without its newline; empty when it cannot be read.
std::string ReadFirstLine(const std::filesystem::path& file);
// The mounts of a mountinfo file in table order (later ones lie on top); unreadable: none.
std::vector<CMountEntry> ReadMountTable(const std::string& path);

// Mount points whose disks are the system's own, whatever removable flag those disks carry.
bool IsSystemMountPoint(const std::string& mountPoint);

// Block devices under a sysfs root ("/sys", or a fake tree in tests). Device folders are the
// canonical sysfs folders of the devices (…/block/sdc/sdc1).
class CBlockDevices {
public:
    explicit CBlockDevices(std::filesystem::path sysRoot);

    // The device folder of "major:minor", or empty.
    std::filesystem::path NodeOf(const std::string& deviceNumber) const;
    // The device number of a mount's block device: its own, or, for a mount without one (FUSE's
    // fuseblk and fuse.*, btrfs), the device its source names. Empty when there is none.
    std::string DeviceNumberOfMount(const CMountEntry& mount) const;
    // The whole disk a partition lies on, or the device itself.
    static std::filesystem::path DiskOf(const std::filesystem::path& node);
    // The whole disks holding a device: through device mapper (LVM, dm-crypt) and md layers down
    // their "slaves", and for btrfs every device of the file system.
    std::vector<std::filesystem::path> DisksOfMount(const CMountEntry& mount) const;
    std::vector<std::filesystem::path> DisksUnder(const std::filesystem::path& node) const;
    // The disks holding the system's mounts ("/", "/boot", "/boot/efi", "/home", ...).
    std::set<std::filesystem::path> SystemDisks(const std::vector<CMountEntry>& mounts) const;

    // Marked removable or on a USB, MMC or SDIO bus (card readers often report fixed media; the
    // bus tells), and not built-in eMMC.
    static bool IsRemovableDisk(const std::filesystem::path& disk);
    // A CD, DVD or Blu-ray drive (SCSI type 5); the kernel marks these removable.
    static bool IsOpticalDrive(const std::filesystem::path& disk);

private:
    // The device folder and number a /dev path names, found by its kernel or device-mapper name.
    std::filesystem::path NodeOfSource(const std::string& source, std::string* pNumber) const;
    std::vector<std::filesystem::path> BtrfsDevices(const std::filesystem::path& node) const;
    void CollectDisks(const std::filesystem::path& node, int nDepth, std::vector<std::filesystem::path>& disks) const;

    std::filesystem::path m_pathSysRoot;
};
