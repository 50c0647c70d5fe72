#pragma once
// Formatting the camera's card: the device behind a card folder, the safety checks that keep
// every other disk out of reach, and the formatter interface with its two implementations
// (UDisks2 over D-Bus for desktop users, a plain folder for tests).

#include "platform/VolumeList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Why a card cannot be (or was not) formatted.
enum class EFormatError {
    None,
    NotMounted,      // nothing is mounted at the card folder
    NoBlockDevice,   // the card folder is not a block device's file system
    NotRemovable,    // neither removable nor on a USB, MMC or SDIO bus
    SystemDisk,      // the disk that holds the system
    OtherMount,      // the disk has a file system mounted somewhere else
    ReadOnly,        // the device or its disk is read-only
    PartitionTable,  // the mount is the whole disk while the disk carries partitions
    DeviceChanged,   // the device is no longer the one that was checked
    NoService,       // the disk service (UDisks2) cannot be reached
    Unmount,
    Format,
    Mount,
    Busy,            // the card is still in use: a program holds a file open on it
    Label,           // the card's label cannot be written to a FAT file system
};

// The steps of a format, in order; the folder double can be told to fail at each.
enum class EFormatStep { None, Inspect, Unmount, Format, Mount };

struct CCardDevice {
    std::string strDevice;      // device node, e.g. /dev/sdc1 (for the folder double: the folder)
    std::string strDeviceNumber; // "major:minor"
    std::string strDisk;        // kernel name of the whole disk, e.g. sdc
    std::uint64_t nSize = 0;    // bytes
    std::string strLabel;
    std::string strFileSystem;  // e.g. vfat, exfat
    std::string strMountPoint;
    std::string strUuid;        // file system id before the format, to recognise the same card
    std::string strSerial;      // the card's own serial where the system shows one (SD cards in an SD slot)
    bool bFuseMount = false;    // mounted through FUSE (unmounted with fusermount)
    bool bReadOnly = false;
};

struct CFormatResult {
    EFormatError eError = EFormatError::None;
    std::string strDetail; // the device or the service's own message
    bool Ok() const { return eError == EFormatError::None; }
};

// Called between steps with the step about to run; may come from a worker thread.
using FormatProgress = std::function<void(EFormatStep step)>;

class VCardFormatter {
public:
    virtual ~VCardFormatter() = default;
    // Finds the device whose file system is mounted at cardRoot and checks that it may be formatted.
    virtual CFormatResult Inspect(const std::string& cardRoot, CCardDevice& device) = 0;
    // Unmounts, checks the device again, formats it (FAT, label kept) and mounts it again; newRoot
    // receives the new mount point ending in "/". Safe to run on a worker thread.
    virtual CFormatResult Format(const CCardDevice& device, std::string& newRoot, const FormatProgress& progress) = 0;
};

// What the safety checks read; tests point it at a fake mount table and sysfs.
struct CFormatSafety {
    CVolumeSources sources;
    // Loop devices are refused unless their backing file lies inside this folder (tests only).
    std::string strAllowLoopBackingUnder;
};

// Safety checks shared by the implementations. CheckCardMount finds the mount at cardRoot and
// checks its device; CheckCardDevice checks a device ("major:minor") that may be mounted only at
// allowedMountPoint (empty: nowhere).
CFormatResult CheckCardMount(const CFormatSafety& safety, const std::string& cardRoot, CCardDevice& device);
CFormatResult CheckCardDevice(const CFormatSafety& safety, const std::string& deviceNumber,
                              const std::string& allowedMountPoint);

// Whether a volume label can be written to a FAT file system as it is: at most 11 bytes, and only
// characters every OEM code page holds the same way (printable ASCII other than the ones FAT
// forbids). An empty label is fine.
enum class EFatLabel { Ok, TooLong, BadCharacter };
EFatLabel CheckFatLabel(const std::string& label);

// The check after the unmount that the device about to be formatted is still the card that was
// inspected: the same node, size and file system id, and not read-only.
CFormatResult CompareCardDevice(const CCardDevice& inspected, const CCardDevice& now);

// UDisks2 on the system bus. Asks for authorisation through polkit where needed.
class CUDisks2Formatter : public VCardFormatter {
public:
    // Mounts the freshly formatted device and returns its mount point; the default asks UDisks2.
    using MountFunction = std::function<CFormatResult(const CCardDevice& device, std::string& mountPoint)>;

    explicit CUDisks2Formatter(CFormatSafety safety = CFormatSafety(), MountFunction mount = MountFunction());

    CFormatResult Inspect(const std::string& cardRoot, CCardDevice& device) override;
    CFormatResult Format(const CCardDevice& device, std::string& newRoot, const FormatProgress& progress) override;

    static CFormatResult MountWithUDisks(const CCardDevice& device, std::string& mountPoint);
    // Whether udisksd answers on the system bus.
    static bool ServiceAvailable();

private:
    CFormatSafety m_safety;
    MountFunction m_fnMount;
};

// A plain folder standing in for a card: "formatting" empties it. Can be told to fail at a step,
// and to come back at another folder.
class CFolderCardFormatter : public VCardFormatter {
public:
    CFormatResult Inspect(const std::string& cardRoot, CCardDevice& device) override;
    CFormatResult Format(const CCardDevice& device, std::string& newRoot, const FormatProgress& progress) override;

    EFormatStep m_eFailAt = EFormatStep::None;
    bool m_bBusy = false;       // the unmount finds the card in use
    std::string m_strLabel = "QT350";
    std::string m_strRemountAt; // empty: the same folder
    std::atomic<int> m_nFormats{0};
};
