#include "platform/CardFormatter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct MountEntry {
    std::string device; // "major:minor" as the mount table gives it
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<MountEntry> ReadMounts(const std::string& path)
{
    std::vector<MountEntry> mounts;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        MountEntry entry;
        std::string id, parent, root, field;
        if (!(fields >> id >> parent >> entry.device >> root >> entry.mountPoint))
            continue;
        entry.mountPoint = Unescape(entry.mountPoint);
        // Optional fields run up to the lone "-"; file system type and source follow.
        while (fields >> field && field != "-") {
        }
        fields >> entry.fsType >> entry.source;
        entry.source = Unescape(entry.source);
        mounts.push_back(entry);
    }
    return mounts;
}

// The block device behind a mount: its own device number, or for a FUSE file system the
// device node it names as its source.
std::string BlockDeviceOf(const MountEntry& mount)
{
    if (mount.device.rfind("0:", 0) != 0)
        return mount.device;
    if (mount.fsType.rfind("fuse", 0) == 0 && mount.source.rfind("/dev/", 0) == 0) {
        struct stat info {};
        if (stat(mount.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    }
    return {};
}

fs::path NodeOf(const fs::path& sysRoot, const std::string& device)
{
    if (device.empty())
        return {};
    std::error_code error;
    fs::path node = fs::canonical(sysRoot / "dev" / "block" / device, error);
    return error ? fs::path() : node;
}

fs::path DiskOfNode(const fs::path& node)
{
    std::error_code error;
    return fs::exists(node / "partition", error) ? node.parent_path() : node;
}

std::string ReadFirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    return value;
}

bool ReadsOne(const fs::path& file) { return ReadFirstLine(file) == "1"; }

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
    const fs::path sysRoot = safety.sources.sysRoot;
    const fs::path node = NodeOf(sysRoot, deviceNumber);
    if (node.empty())
        return Refuse(EFormatError::NoBlockDevice, deviceNumber);
    const std::string name = "/dev/" + node.filename().string();
    const fs::path disk = DiskOfNode(node);

    if (node == disk && HasPartitions(disk))
        return Refuse(EFormatError::PartitionTable, name);

    std::error_code error;
    if (fs::exists(disk / "loop", error)) {
        if (!IsInside(ReadFirstLine(disk / "loop" / "backing_file"), safety.strAllowLoopBackingUnder))
            return Refuse(EFormatError::NotRemovable, name);
    } else if (!IsRemovableDisk(disk.string())) {
        return Refuse(EFormatError::NotRemovable, name);
    }

    const std::vector<MountEntry> mounts = ReadMounts(safety.sources.mountInfo);
    static const char* const kSystemMounts[] = {"/", "/boot", "/boot/efi", "/usr", "/var", "/home", "/etc"};
    for (const MountEntry& mount : mounts) {
        bool systemMount = false;
        for (const char* point : kSystemMounts)
            systemMount = systemMount || mount.mountPoint == point;
        const fs::path mountNode = NodeOf(sysRoot, BlockDeviceOf(mount));
        if (mountNode.empty() || DiskOfNode(mountNode) != disk)
            continue;
        if (systemMount)
            return Refuse(EFormatError::SystemDisk, name);
        if (mountNode != node || WithoutTrailingSlash(mount.mountPoint) != WithoutTrailingSlash(allowedMountPoint))
            return Refuse(EFormatError::OtherMount, mount.mountPoint);
    }

    if (ReadsOne(node / "ro") || ReadsOne(disk / "ro"))
        return Refuse(EFormatError::ReadOnly, name);
    return {};
}

CFormatResult CheckCardMount(const CFormatSafety& safety, const std::string& cardRoot, CCardDevice& device)
{
    const std::string root = WithoutTrailingSlash(cardRoot);
    const std::vector<MountEntry> mounts = ReadMounts(safety.sources.mountInfo);
    const MountEntry* found = nullptr;
    for (const MountEntry& mount : mounts)
        if (mount.mountPoint == root)
            found = &mount; // the last one is on top
    if (root.empty() || !found)
        return Refuse(EFormatError::NotMounted, cardRoot);

    const std::string number = BlockDeviceOf(*found);
    const fs::path node = NodeOf(safety.sources.sysRoot, number);
    if (node.empty())
        return Refuse(EFormatError::NoBlockDevice, cardRoot);

    device = CCardDevice();
    device.strDeviceNumber = number;
    device.strDevice = "/dev/" + node.filename().string();
    device.strDisk = DiskOfNode(node).filename().string();
    device.strMountPoint = found->mountPoint;
    device.bFuseMount = found->fsType.rfind("fuse", 0) == 0;
    device.strFileSystem = found->fsType;
    try {
        device.nSize = std::stoull(ReadFirstLine(node / "size")) * 512;
    } catch (...) {
        device.nSize = 0;
    }
    return CheckCardDevice(safety, number, found->mountPoint);
}

EFatLabel CheckFatLabel(const std::string& label)
{
    if (label.size() > 11)
        return EFatLabel::TooLong;
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || std::strchr("\"*+,./:;<=>?[\\]|", c))
            return EFatLabel::BadCharacter;
    }
    return EFatLabel::Ok;
}

CFormatResult CompareCardDevice(const CCardDevice& inspected, const CCardDevice& now)
{
    if (now.strDevice != inspected.strDevice || now.nSize != inspected.nSize || now.strUuid != inspected.strUuid)
        return Refuse(EFormatError::DeviceChanged, inspected.strDevice);
    if (now.bReadOnly)
        return Refuse(EFormatError::ReadOnly, inspected.strDevice);
    return {};
}

CFormatResult CFolderCardFormatter::Inspect(const std::string& cardRoot, CCardDevice& device)
{
    std::error_code error;
    if (cardRoot.empty() || !fs::is_directory(cardRoot, error))
        return Refuse(EFormatError::NotMounted, cardRoot);
    if (m_eFailAt == EFormatStep::Inspect)
        return Refuse(EFormatError::NotRemovable, cardRoot);
    device = CCardDevice();
    device.strDevice = cardRoot;
    device.strMountPoint = WithoutTrailingSlash(cardRoot);
    device.strLabel = m_strLabel;
    device.strFileSystem = "folder";
    const fs::space_info space = fs::space(cardRoot, error);
    device.nSize = error ? 0 : space.capacity;
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return Refuse(EFormatError::Label, device.strLabel);
    return {};
}

CFormatResult CFolderCardFormatter::Format(const CCardDevice& device, std::string& newRoot,
                                           const FormatProgress& progress)
{
    ++m_nFormats;
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return Refuse(EFormatError::Label, device.strLabel);
    const auto step = [&](EFormatStep s) {
        if (progress)
            progress(s);
        return m_eFailAt == s;
    };
    if (step(EFormatStep::Unmount))
        return Refuse(EFormatError::Unmount, "the folder double was told to fail");
    if (m_bBusy)
        return Refuse(EFormatError::Busy, device.strMountPoint);
    if (step(EFormatStep::Format))
        return Refuse(EFormatError::Format, "the folder double was told to fail");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(device.strMountPoint, error))
        fs::remove_all(entry.path(), error);
    if (step(EFormatStep::Mount))
        return Refuse(EFormatError::Mount, "the folder double was told to fail");
    newRoot = m_strRemountAt.empty() ? device.strMountPoint : WithoutTrailingSlash(m_strRemountAt);
    fs::create_directories(newRoot, error);
    if (newRoot.back() != '/')
        newRoot += '/';
    return {};
}
