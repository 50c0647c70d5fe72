// A fake sysfs tree and mount table laid out as Linux writes them: disks under devices/ with
// their partitions inside, /sys/dev/block/MAJ:MIN links, device mapper devices under
// devices/virtual/block with dm/name and slaves/, btrfs file systems under fs/btrfs/<uuid>/devices.
#pragma once

#include "platform/VolumeList.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace fake_sysfs {

namespace fs = std::filesystem;

struct CDiskInfo {
    bool bRemovable = false;
    bool bReadOnly = false;
    std::string strType; // the device's "type": SCSI "0" disk, "5" CD/DVD; MMC "SD" or "MMC"
};

class CFakeSysfs {
public:
    explicit CFakeSysfs(const std::string& name) : m_root(name) { fs::create_directories(Sys() / "dev" / "block"); }

    fs::path Root() const { return m_root.Path(); }
    fs::path Sys() const { return m_root.Path() / "sys"; }
    CVolumeSources Sources() const { return {m_root / "mountinfo", Sys().string()}; }
    void WriteMounts(const std::string& lines) const { std::ofstream(m_root / "mountinfo") << lines; }

    // A whole disk at sys/devices/<path>; its parent's parent stands for the hardware device
    // ("device" link, holding "type").
    fs::path AddDisk(const std::string& number, const std::string& path, const CDiskInfo& info = {}) const
    {
        const fs::path disk = Sys() / "devices" / path;
        AddBlock(disk, number, info.bReadOnly);
        std::ofstream(disk / "removable") << (info.bRemovable ? "1\n" : "0\n");
        const fs::path hardware = disk.parent_path().parent_path();
        fs::create_directory_symlink(hardware, disk / "device");
        if (!info.strType.empty())
            std::ofstream(hardware / "type") << info.strType << "\n";
        return disk;
    }
    // Partition name (sdc1, mmcblk0p1, nvme0n1p2) of disk.
    fs::path AddPartition(const fs::path& disk, const std::string& number, const std::string& name,
                          bool bReadOnly = false) const
    {
        const fs::path partition = disk / name;
        AddBlock(partition, number, bReadOnly);
        std::ofstream(partition / "partition") << name.back() << "\n";
        return partition;
    }
    // A device mapper device (LVM volume, dm-crypt) named dm-N, on the given devices.
    fs::path AddMapper(const std::string& number, const std::string& mapperName,
                       std::initializer_list<fs::path> slaves) const
    {
        const fs::path node = Sys() / "devices" / "virtual" / "block" / ("dm-" + number.substr(number.find(':') + 1));
        AddBlock(node, number, false);
        std::ofstream(node / "removable") << "0\n";
        fs::create_directories(node / "dm");
        std::ofstream(node / "dm" / "name") << mapperName << "\n";
        fs::create_directories(node / "slaves");
        for (const fs::path& slave : slaves) {
            fs::create_directory_symlink(slave, node / "slaves" / slave.filename());
            fs::create_directories(slave / "holders");
            fs::create_directory_symlink(node, slave / "holders" / node.filename());
        }
        return node;
    }
    void AddBtrfs(const std::string& uuid, std::initializer_list<fs::path> devices) const
    {
        const fs::path folder = Sys() / "fs" / "btrfs" / uuid / "devices";
        fs::create_directories(folder);
        for (const fs::path& device : devices)
            fs::create_directory_symlink(device, folder / device.filename());
    }

private:
    void AddBlock(const fs::path& node, const std::string& number, bool bReadOnly) const
    {
        fs::create_directories(node);
        std::ofstream(node / "dev") << number << "\n";
        std::ofstream(node / "ro") << (bReadOnly ? "1\n" : "0\n");
        std::ofstream(node / "size") << "1228800\n";
        fs::create_directory_symlink(node, Sys() / "dev" / "block" / number);
    }

    CScratchFolder m_root;
};

// Typical places of disks in sysfs.
inline std::string SataDisk(int nPort, const char* name)
{
    return "pci0000:00/0000:00:17.0/ata" + std::to_string(nPort) + "/host" + std::to_string(nPort - 1) + "/target" +
           std::to_string(nPort - 1) + ":0:0/" + std::to_string(nPort - 1) + ":0:0:0/block/" + name;
}
inline std::string UsbDisk(int nPort, const char* name)
{
    const std::string host = std::to_string(5 + nPort);
    return "pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(nPort) + "/1-" + std::to_string(nPort) + ":1.0/host" +
           host + "/target" + host + ":0:0/" + host + ":0:0:0/block/" + name;
}
inline std::string MmcDisk(int nHost, const char* name)
{
    const std::string host = "mmc" + std::to_string(nHost);
    return "pci0000:00/0000:00:1a.0/" + host + "/" + host + ":0001/block/" + name;
}
inline std::string NvmeDisk(const char* name) { return "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/" + std::string(name); }

} // namespace fake_sysfs
