#include "platform/VolumeList.h"

#include "platform/BlockDevices.h"

#include <map>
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

    // One entry per device: a card mounted again elsewhere (bind mounts, a second FUSE mount)
    // is the same card. Its first mount of the whole file system stands for it.
    std::map<std::string, const CMountEntry*> cards;
    for (const CMountEntry& mount : mounts) {
        const std::vector<fs::path> disks = devices.DisksOfMount(mount);
        if (disks.empty())
            continue; // no block device behind it (proc, tmpfs, overlay, network, ...)
        bool bCard = true;
        for (const fs::path& disk : disks)
            bCard = bCard && !systemDisks.count(disk) && CBlockDevices::IsRemovableDisk(disk) &&
                    !CBlockDevices::IsOpticalDrive(disk);
        if (!bCard)
            continue;
        std::string device = devices.DeviceNumberOfMount(mount);
        if (device.empty())
            device = disks.front().string();
        const CMountEntry*& pChosen = cards[device];
        if (pChosen == nullptr || (pChosen->strRoot != "/" && mount.strRoot == "/"))
            pChosen = &mount;
    }
    std::set<std::string> volumes;
    for (const auto& [device, pMount] : cards)
        volumes.insert(pMount->strMountPoint);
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
