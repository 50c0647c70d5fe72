#include "platform/VolumeList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char kEntrySuffix[] = " SD CARD";

// Mount table fields escape space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Mount {
    std::string device; // "major:minor"
    std::string mountPoint;
};

std::vector<Mount> ReadMounts(const std::string& path)
{
    std::vector<Mount> mounts;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (fields >> id >> parent >> device >> root >> mountPoint)
            mounts.push_back({device, Unescape(mountPoint)});
    }
    return mounts;
}

// The sysfs folder of the whole disk that holds the block device "major:minor", or empty.
fs::path DiskOf(const fs::path& sysRoot, const std::string& device)
{
    std::error_code error;
    fs::path node = fs::canonical(sysRoot / "dev" / "block" / device, error);
    if (error)
        return {};
    if (fs::exists(node / "partition", error))
        node = node.parent_path();
    return node;
}

bool ReadsOne(const fs::path& file)
{
    std::ifstream in(file);
    std::string value;
    return (in >> value) && value == "1";
}

} // namespace

bool IsRemovableDisk(const std::string& diskSysPath)
{
    const fs::path disk(diskSysPath);
    if (ReadsOne(disk / "removable"))
        return true;
    for (const fs::path& part : disk) {
        const std::string name = part.string();
        if (name.rfind("usb", 0) == 0 || name.rfind("mmc", 0) == 0 || name.rfind("sdio", 0) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> ListRemovableVolumes(const CVolumeSources& sources)
{
    const std::vector<Mount> mounts = ReadMounts(sources.mountInfo);
    fs::path systemDisk;
    for (const Mount& mount : mounts)
        if (mount.mountPoint == "/")
            systemDisk = DiskOf(sources.sysRoot, mount.device);

    std::set<std::string> volumes;
    for (const Mount& mount : mounts) {
        if (mount.device.rfind("0:", 0) == 0)
            continue; // no block device behind it (proc, tmpfs, overlay, ...)
        const fs::path disk = DiskOf(sources.sysRoot, mount.device);
        if (disk.empty() || disk == systemDisk || !IsRemovableDisk(disk.string()))
            continue;
        volumes.insert(mount.mountPoint);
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
