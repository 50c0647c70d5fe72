#include "platform/VolumeList.h"

#include "platform/BlockDevices.h"

#include <set>

namespace fs = std::filesystem;

namespace {
const char kEntrySuffix[] = " SD CARD";
} // namespace

std::vector<std::string> ListRemovableVolumes(const CVolumeSources& sources)
{
    const CBlockDevices devices(sources.sysRoot);
    const std::vector<CMountEntry> mounts = ReadMountTable(sources.mountInfo);
    const std::set<fs::path> systemDisks = devices.SystemDisks(mounts);

    std::set<std::string> volumes;
    for (const CMountEntry& mount : mounts) {
        const std::vector<fs::path> disks = devices.DisksOfMount(mount);
        if (disks.empty())
            continue; // no block device behind it (proc, tmpfs, overlay, network, ...)
        bool bCard = true;
        for (const fs::path& disk : disks)
            bCard = bCard && !systemDisks.count(disk) && CBlockDevices::IsRemovableDisk(disk) &&
                    !CBlockDevices::IsOpticalDrive(disk);
        if (bCard)
            volumes.insert(mount.strMountPoint);
    }
    return {volumes.begin(), volumes.end()};
}

std::string DriveEntryText(const std::string& mountPoint) { return mountPoint + kEntrySuffix; }

std::string CardRootOf(const std::string& driveText)
{
    std::string root = driveText;
    const size_t suffix = sizeof kEntrySuffix - 1;
    if (root.size() > suffix && root.compare(root.size() - suffix, suffix, kEntrySuffix) == 0)
        root.erase(root.size() - suffix);
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root;
}
