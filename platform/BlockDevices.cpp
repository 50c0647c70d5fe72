/*
 * Reads the mount table from a mountinfo file and maps each mount to the sysfs device folders
 * behind it. A mount's "major:minor" number leads to a device folder under the sysfs root; for a
 * "0:n" mount, its /dev source is used instead. DiskOf climbs from a partition to its disk, and
 * CollectDisks follows "slaves" links down through stacked layers. A btrfs mount is widened to
 * every device of its file system. SystemDisks joins these for the system mount points, while
 * IsRemovableDisk and IsOpticalDrive judge one disk from its sysfs attributes; the only state kept
 * is the sysfs root.
 */
#include "platform/BlockDevices.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {


// Only 0 to 7: a backslash is an escape only when three such digits follow it.
bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Stacked devices are a few layers deep at most; a loop in a broken tree must not hang us.
constexpr int kMaxDepth = 16;

} // namespace

std::string UnescapeMountField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each \ooo becomes the byte of its octal value, e.g. \040 gives 0*64 + 4*8 + 0 = 32, a space;
    // a backslash without three octal digits after it is copied as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
            IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<CMountEntry> ReadMountTable(const std::string& path)
{
    std::vector<CMountEntry> mounts;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        CMountEntry entry;
        std::string id, parent, field;
        // Lines with fewer than five leading fields are skipped; the mount id and parent id are
        // read only to move past them.
        if (!(fields >> id >> parent >> entry.strDeviceNumber >> entry.strRoot >> entry.strMountPoint))
            continue;
        // Optional fields run up to the lone "-"; file system type and source follow.
        while (fields >> field && field != "-") {
        }
        // On a line without the "-" separator the loop above used up every field, so these two
        // stay empty.
        fields >> entry.strFsType >> entry.strSource;
        entry.strRoot = UnescapeMountField(entry.strRoot);
        entry.strMountPoint = UnescapeMountField(entry.strMountPoint);
        entry.strSource = UnescapeMountField(entry.strSource);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

bool IsSystemMountPoint(const std::string& mountPoint)
{
    static const char* const kSystemMounts[] = {"/", "/boot", "/boot/efi", "/efi", "/usr", "/var", "/home", "/etc", "/opt", "/srv"};
    // Trailing slashes are dropped, so "/home/" matches "/home"; a lone "/" is kept.
    std::string point = mountPoint;
    while (point.size() > 1 && point.back() == '/')
        point.pop_back();
    return std::any_of(std::begin(kSystemMounts), std::end(kSystemMounts), [&](const char* p) { return point == p; });
}

CBlockDevices::CBlockDevices(fs::path sysRoot) : m_pathSysRoot(std::move(sysRoot)) {}

fs::path CBlockDevices::NodeOf(const std::string& deviceNumber) const
{
    // Empty numbers and numbers containing a slash give no folder, so the number stays a single
    // name inside dev/block.
    if (deviceNumber.empty() || deviceNumber.find('/') != std::string::npos)
        return {};
    std::error_code error;
    // dev/block/<major:minor> is a link; canonical resolves it to the device folder, e.g.
    // …/block/sdc/sdc1.
    fs::path node = fs::canonical(m_pathSysRoot / "dev" / "block" / deviceNumber, error);
    return error ? fs::path() : node;
}

fs::path CBlockDevices::NodeOfSource(const std::string& source, std::string* pNumber) const
{
    // Only /dev paths are looked up; sources such as tmpfs give an empty path.
    if (source.rfind("/dev/", 0) != 0)
        return {};
    // /dev/disk/by-*/… and /dev/mapper/… are links to the kernel's node where the real /dev is
    // at hand; device mapper names are also found through sysfs, for trees without a /dev.
    std::string name = fs::path(source).filename().string();
    std::error_code error;
    const fs::path real = fs::canonical(source, error);
    // When the source resolves to a node directly in /dev, e.g. /dev/disk/by-label/CARD to
    // /dev/sdc1, the kernel name sdc1 is searched for instead of the link's own name.
    if (!error && real.parent_path() == "/dev")
        name = real.filename().string();
    // 12 is the length of "/dev/mapper/".
    const std::string mapperName = source.rfind("/dev/mapper/", 0) == 0 ? source.substr(12) : std::string();

    // The first dev/block link whose folder carries the name wins. A mapper source also matches
    // through the device's dm/name file, e.g. /dev/mapper/vg-root against dm-0 when its dm/name
    // reads vg-root; the link's own name is the device number.
    for (const auto& entry : fs::directory_iterator(m_pathSysRoot / "dev" / "block", error)) {
        std::error_code linkError;
        const fs::path node = fs::canonical(entry.path(), linkError);
        if (linkError)
            continue;
        if (node.filename() == name || (!mapperName.empty() && ReadFirstLine(node / "dm" / "name") == mapperName)) {
            if (pNumber)
                *pNumber = entry.path().filename().string();
            return node;
        }
    }
    return {};
}

std::string CBlockDevices::DeviceNumberOfMount(const CMountEntry& mount) const
{
    // A mount with a real device number gets it back unchanged; only "0:" numbers are looked up
    // through the source.
    if (mount.strDeviceNumber.rfind("0:", 0) != 0)
        return mount.strDeviceNumber;
    std::string number;
    NodeOfSource(mount.strSource, &number);
    return number;
}

fs::path CBlockDevices::DiskOf(const fs::path& node)
{
    std::error_code error;
    // A partition folder holds a "partition" file and lies inside its disk's folder, so
    // …/block/sdc/sdc1 gives …/block/sdc.
    return !node.empty() && fs::exists(node / "partition", error) ? node.parent_path() : node;
}

void CBlockDevices::CollectDisks(const fs::path& node, int nDepth, std::vector<fs::path>& disks) const
{
    // Depth counts slave hops from the first device; a branch deeper than kMaxDepth is dropped.
    if (node.empty() || nDepth > kMaxDepth)
        return;
    const fs::path disk = DiskOf(node);
    // A device mapper or md device lives on the devices listed as its slaves.
    bool bLayered = false;
    std::error_code error;
    // Each resolvable slave is followed down. A disk with no slaves folder, or with none that
    // resolve, is a leaf and is added once.
    for (const auto& slave : fs::directory_iterator(disk / "slaves", error)) {
        std::error_code linkError;
        const fs::path below = fs::canonical(slave.path(), linkError);
        if (linkError)
            continue;
        bLayered = true;
        CollectDisks(below, nDepth + 1, disks);
    }
    if (!bLayered && std::find(disks.begin(), disks.end(), disk) == disks.end())
        disks.push_back(disk);
}

std::vector<fs::path> CBlockDevices::DisksUnder(const fs::path& node) const
{
    std::vector<fs::path> disks;
    CollectDisks(node, 0, disks);
    return disks;
}

std::vector<fs::path> CBlockDevices::BtrfsDevices(const fs::path& node) const
{
    // /sys/fs/btrfs/<uuid>/devices/ links every device of one file system.
    std::error_code error;
    // The first btrfs file system whose devices folder lists this node gives all its resolved
    // devices; when none lists it, the node alone is used.
    for (const auto& fileSystem : fs::directory_iterator(m_pathSysRoot / "fs" / "btrfs", error)) {
        std::vector<fs::path> devices;
        bool bOurs = false;
        std::error_code listError;
        for (const auto& device : fs::directory_iterator(fileSystem.path() / "devices", listError)) {
            std::error_code linkError;
            const fs::path target = fs::canonical(device.path(), linkError);
            if (linkError)
                continue;
            devices.push_back(target);
            bOurs = bOurs || target == node;
        }
        if (bOurs)
            return devices;
    }
    return {node};
}

std::vector<fs::path> CBlockDevices::DisksOfMount(const CMountEntry& mount) const
{
    fs::path node;
    // As in DeviceNumberOfMount, "0:" numbers are found through the source instead.
    if (mount.strDeviceNumber.rfind("0:", 0) != 0)
        node = NodeOf(mount.strDeviceNumber);
    else
        node = NodeOfSource(mount.strSource, nullptr);
    if (node.empty())
        return {};
    std::vector<fs::path> disks;
    const std::vector<fs::path> devices = mount.strFsType == "btrfs" ? BtrfsDevices(node) : std::vector<fs::path>{node};
    for (const fs::path& device : devices)
        CollectDisks(device, 0, disks);
    return disks;
}

std::set<fs::path> CBlockDevices::SystemDisks(const std::vector<CMountEntry>& mounts) const
{
    std::set<fs::path> disks;
    // A set, so a disk holding several system mounts appears once.
    for (const CMountEntry& mount : mounts)
        if (IsSystemMountPoint(mount.strMountPoint))
            for (const fs::path& disk : DisksOfMount(mount))
                disks.insert(disk);
    return disks;
}

bool CBlockDevices::IsRemovableDisk(const fs::path& disk)
{
    if (disk.empty())
        return false;
    // A "removable" file reading "1" decides at once.
    if (ReadFirstLine(disk / "removable") == "1")
        return true;
    bool bMmc = false;
    // Walks the path components, so any component beginning with usb or sdio counts; an mmc
    // component only marks the MMC bus for the type check below.
    for (const fs::path& part : disk) {
        const std::string name = part.string();
        if (name.rfind("usb", 0) == 0 || name.rfind("sdio", 0) == 0)
            return true;
        bMmc = bMmc || name.rfind("mmc", 0) == 0;
    }
    // On the MMC bus an SD card says "SD"; built-in eMMC says "MMC".
    return bMmc && ReadFirstLine(disk / "device" / "type") != "MMC";
}

bool CBlockDevices::IsOpticalDrive(const fs::path& disk)
{
    // Either a SCSI type of 5 or a kernel name beginning with "sr" is enough.
    return ReadFirstLine(disk / "device" / "type") == "5" || disk.filename().string().rfind("sr", 0) == 0;
}

std::string ReadFirstLine(const fs::path& file)
{
    // A missing file leaves the stream failed and the value empty.
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    return value;
}
