/*
 * Decides whether a mounted card may be formatted, and formats by emptying a folder.
 * CheckCardMount finds the mount of a card's root in the mount table, fills a CCardDevice from
 * sysfs, and hands the device number to CheckCardDevice. Its checks run in a fixed order and stop
 * at the first refusal: device present, no partition table on a whole disk, removable or an
 * allowed loop file, not a system disk, no other mount on the disk, writable. CompareCardDevice
 * compares a fresh inspection with the earlier one. CFolderCardFormatter carries out Inspect and
 * Format on a folder, reporting each step and failing at a chosen one.
 */
#include "platform/CardFormatter.h"

#include "platform/BlockDevices.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ReadsOne(const fs::path& file) { return ReadFirstLine(file) == "1"; }

// True when some child folder of the disk has a "partition" file, that is, the disk carries
// partitions.
bool HasPartitions(const fs::path& disk)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(disk, error))
        if (entry.is_directory(error) && fs::exists(entry.path() / "partition", error))
            return true;
    return false;
}

bool IsInside(const std::string& file, std::string folder)
{
    // Empty paths never count as inside.
    if (folder.empty() || file.empty())
        return false;
    if (folder.back() != '/')
        folder += '/';
    // Compare real paths so that ".." or links cannot widen the allowance.
    std::error_code error;
    const fs::path realFile = fs::weakly_canonical(file, error);
    if (error)
        return false;
    std::string realFolder = fs::weakly_canonical(folder, error).string();
    if (error || realFolder.empty())
        return false;
    // The slash makes the prefix test match whole folder names only: /media/card/ is not a prefix
    // of /media/cards/x.
    if (realFolder.back() != '/')
        realFolder += '/';
    return realFile.string().rfind(realFolder, 0) == 0;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

CFormatResult Refuse(EFormatError error, const std::string& detail) { return {error, detail}; }

} // namespace

CFormatResult CheckCardDevice(const CFormatSafety& safety, const std::string& deviceNumber,
                              const std::string& allowedMountPoint)
{
    const CBlockDevices devices(safety.sources.sysRoot);
    const fs::path node = devices.NodeOf(deviceNumber);
    if (node.empty())
        return Refuse(EFormatError::NoBlockDevice, deviceNumber);
    const std::string name = "/dev/" + node.filename().string();
    const fs::path disk = CBlockDevices::DiskOf(node);

    // A whole disk carrying partitions is refused; a partition of it, or a disk without
    // partitions, goes on.
    if (node == disk && HasPartitions(disk))
        return Refuse(EFormatError::PartitionTable, name);

    std::error_code error;
    // Loop devices have a "loop" folder and pass only when their backing file lies under the
    // allowed folder; any other disk must be removable and not optical.
    if (fs::exists(disk / "loop", error)) {
        if (!IsInside(ReadFirstLine(disk / "loop" / "backing_file"), safety.strAllowLoopBackingUnder))
            return Refuse(EFormatError::NotRemovable, name);
    } else if (!CBlockDevices::IsRemovableDisk(disk) || CBlockDevices::IsOpticalDrive(disk)) {
        return Refuse(EFormatError::NotRemovable, name);
    }

    const std::vector<CMountEntry> mounts = ReadMountTable(safety.sources.mountInfo);
    // A disk holding any system mount is refused even when it reads as removable.
    if (devices.SystemDisks(mounts).count(disk))
        return Refuse(EFormatError::SystemDisk, name);
    // Every mount on the same disk must be this very device at the allowed mount point. A second
    // partition mounted elsewhere, or this device mounted at another place, is refused with that
    // mount point.
    for (const CMountEntry& mount : mounts) {
        const std::vector<fs::path> disks = devices.DisksOfMount(mount);
        if (std::find(disks.begin(), disks.end(), disk) == disks.end())
            continue;
        const fs::path mountNode = devices.NodeOf(devices.DeviceNumberOfMount(mount));
        if (mountNode != node || WithoutTrailingSlash(mount.strMountPoint) != WithoutTrailingSlash(allowedMountPoint))
            return Refuse(EFormatError::OtherMount, mount.strMountPoint);
    }

    // Both the device and its whole disk are checked for the read-only flag.
    if (ReadsOne(node / "ro") || ReadsOne(disk / "ro"))
        return Refuse(EFormatError::ReadOnly, name);
    return {};
}

CFormatResult CheckCardMount(const CFormatSafety& safety, const std::string& cardRoot, CCardDevice& device)
{
    // The mount table holds real paths: a card reached through a link or ".." is looked up by
    // its real place.
    std::error_code error;
    const std::string root =
        cardRoot.empty() ? std::string() : WithoutTrailingSlash(fs::weakly_canonical(cardRoot, error).string());
    const std::vector<CMountEntry> mounts = ReadMountTable(safety.sources.mountInfo);
    const CMountEntry* found = nullptr;
    for (const CMountEntry& mount : mounts)
        if (mount.strMountPoint == root)
            found = &mount; // the last one is on top
    if (root.empty() || !found)
        return Refuse(EFormatError::NotMounted, cardRoot);

    const CBlockDevices devices(safety.sources.sysRoot);
    const std::string number = devices.DeviceNumberOfMount(*found);
    const fs::path node = devices.NodeOf(number);
    if (node.empty())
        return Refuse(EFormatError::NoBlockDevice, cardRoot);

    // Reset first so that no field from an earlier call remains.
    device = CCardDevice();
    device.strDeviceNumber = number;
    device.strDevice = "/dev/" + node.filename().string();
    device.strDisk = CBlockDevices::DiskOf(node).filename().string();
    device.strMountPoint = found->strMountPoint;
    device.bFuseMount = found->strFsType.rfind("fuse", 0) == 0;
    device.strFileSystem = found->strFsType;
    try {
        // sysfs gives the size in 512-byte sectors, e.g. 62333952 sectors are 31914983424 bytes;
        // an unreadable or non-numeric size makes stoull throw, and the size becomes 0.
        device.nSize = std::stoull(ReadFirstLine(node / "size")) * 512;
    } catch (...) {
        device.nSize = 0;
    }
    // An SD card in an SD slot tells its own serial; a card reader's disk tells none of the card.
    device.strSerial = ReadFirstLine(CBlockDevices::DiskOf(node) / "device" / "serial");
    // The mount point as found is the allowed one, so this mount itself passes the other-mount
    // check.
    return CheckCardDevice(safety, number, found->strMountPoint);
}

EFatLabel CheckFatLabel(const std::string& label)
{
    // At most 11 bytes, the length of a FAT volume label.
    if (label.size() > 11)
        return EFatLabel::TooLong;
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        // Only printable ASCII passes, minus the listed punctuation; lower-case letters are
        // accepted here.
        if (byte < 0x20 || byte > 0x7E || std::strchr("\"*+,./:;<=>?[\\]|", c))
            return EFatLabel::BadCharacter;
    }
    return EFatLabel::Ok;
}

CFormatResult CompareCardDevice(const CCardDevice& inspected, const CCardDevice& now)
{
    // Any difference in device name, size or UUID refuses as changed; the read-only flag is taken
    // from the fresh inspection alone.
    if (now.strDevice != inspected.strDevice || now.nSize != inspected.nSize || now.strUuid != inspected.strUuid)
        return Refuse(EFormatError::DeviceChanged, inspected.strDevice);
    if (now.bReadOnly)
        return Refuse(EFormatError::ReadOnly, inspected.strDevice);
    return {};
}

CFormatResult CFolderCardFormatter::Inspect(const std::string& cardRoot, CCardDevice& device)
{
    std::error_code error;
    // The root must be an existing folder.
    if (cardRoot.empty() || !fs::is_directory(cardRoot, error))
        return Refuse(EFormatError::NotMounted, cardRoot);
    // With m_eFailAt set to Inspect, inspection refuses as not removable.
    if (m_eFailAt == EFormatStep::Inspect)
        return Refuse(EFormatError::NotRemovable, cardRoot);
    device = CCardDevice();
    device.strDevice = cardRoot;
    device.strMountPoint = WithoutTrailingSlash(cardRoot);
    device.strLabel = m_strLabel;
    device.strFileSystem = "folder";
    const fs::space_info space = fs::space(cardRoot, error);
    // The capacity of the file system holding the folder, or 0 when it cannot be read.
    device.nSize = error ? 0 : space.capacity;
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return Refuse(EFormatError::Label, device.strLabel);
    return {};
}

CFormatResult CFolderCardFormatter::Format(const CCardDevice& device, std::string& newRoot,
                                           const FormatProgress& progress)
{
    // Counted before any check, so refused calls count too.
    ++m_nFormats;
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return Refuse(EFormatError::Label, device.strLabel);
    // Each step is reported to progress first, then tells whether it is the step set to fail.
    const auto step = [&](EFormatStep s) {
        if (progress)
            progress(s);
        return m_eFailAt == s;
    };
    if (step(EFormatStep::Unmount))
        return Refuse(EFormatError::Unmount, "the folder double was told to fail");
    // Checked after Unmount is reported, so a busy folder still reports that step.
    if (m_bBusy)
        return Refuse(EFormatError::Busy, device.strMountPoint);
    if (step(EFormatStep::Format))
        return Refuse(EFormatError::Format, "the folder double was told to fail");
    std::error_code error;
    // Only the folder's contents are removed; the folder itself stays, and removal goes on past
    // errors.
    for (const auto& entry : fs::directory_iterator(device.strMountPoint, error))
        fs::remove_all(entry.path(), error);
    if (step(EFormatStep::Mount))
        return Refuse(EFormatError::Mount, "the folder double was told to fail");
    // The remount folder when one is set, else the old mount point; it is created if missing and
    // given a trailing slash.
    newRoot = m_strRemountAt.empty() ? device.strMountPoint : WithoutTrailingSlash(m_strRemountAt);
    fs::create_directories(newRoot, error);
    if (newRoot.back() != '/')
        newRoot += '/';
    return {};
}
