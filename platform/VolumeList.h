// The removable volumes of this PC (SD cards, USB sticks), which take the place of removable
// drive letters when the user picks the camera's card.
#pragma once

#include <string>
#include <vector>

// Where the mount table and sysfs are read from; tests point them at fake copies.
struct CVolumeSources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
};

// Mount points of the mounted removable volumes, sorted by text: volumes whose disks are all
// marked removable or sit on a USB, MMC or SDIO bus (FUSE mounts included, through the device
// they name), never a CD or DVD drive and never a disk that holds the system's mounts.
std::vector<std::string> ListRemovableVolumes(const CVolumeSources& sources = CVolumeSources());

// The drive entry for a mount point ("<mount point> SD CARD"), and the card root an entry or a
// typed folder stands for (the text without " SD CARD", ending in "/"; empty for empty text).
std::string DriveEntryText(const std::string& mountPoint);
std::string CardRootOf(const std::string& driveText);
