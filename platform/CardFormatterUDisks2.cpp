// The card formatter over UDisks2 on the system bus: the same service the desktop's own disk
// tools use, so authorisation goes through polkit and no command line is ever built from text.
#include "platform/CardFormatter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A format may wait for the user to authorise it; give that time.
constexpr int kLongCallMs = 15 * 60 * 1000;
// Property reads and GetBlockDevices use this default; only the unmount, format and mount calls
// pass kLongCallMs.
constexpr int kShortCallMs = 30 * 1000;

// Each call blocks until the reply, an error reply or the timeout arrives. The service may first
// ask the user for authorisation through polkit.
QDBusMessage Call(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
                  int timeoutMs = kShortCallMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    message.setInteractiveAuthorizationAllowed(true);
    return QDBusConnection::systemBus().call(message, QDBus::Block, timeoutMs);
}

// Error replies and invalid messages count alike as failure; only a proper method reply is
// success.
bool IsError(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// Reads one property through the standard Properties.Get method and unwraps the QDBusVariant it
// arrives in. Any failure gives an invalid QVariant, so the callers' toBool, toString and
// toULongLong read false, empty or 0.
QVariant Property(const QString& path, const QString& interface, const QString& name)
{
    const QDBusMessage reply = Call(path, kProperties, QStringLiteral("Get"), {interface, name});
    if (IsError(reply) || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// Turns "major:minor" into a dev_t so it can be compared with UDisks2's DeviceNumber property;
// "8:33" gives makedev(8, 33). A missing colon, or a part with no leading number, gives 0.
std::uint64_t DevNumberOf(const std::string& deviceNumber)
{
    const size_t colon = deviceNumber.find(':');
    if (colon == std::string::npos)
        return 0;
    try {
        return makedev(std::stoul(deviceNumber.substr(0, colon)), std::stoul(deviceNumber.substr(colon + 1)));
    } catch (...) {
        return 0;
    }
}

// The UDisks2 object of a block device, by device number; empty when UDisks2 does not know it.
QString FindBlockObject(const std::string& deviceNumber, CFormatResult& result)
{
    // Every block object is listed and each one's DeviceNumber is read in turn; the first match
    // wins.
    const QDBusMessage reply = Call(kManagerPath, QStringLiteral("org.freedesktop.UDisks2.Manager"),
                                    QStringLiteral("GetBlockDevices"), {QVariantMap()});
    if (IsError(reply) || reply.arguments().isEmpty()) {
        result = {EFormatError::NoService, reply.errorMessage().toStdString()};
        return {};
    }
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const std::uint64_t wanted = DevNumberOf(deviceNumber);
    for (const QDBusObjectPath& path : paths)
        if (Property(path.path(), kBlock, QStringLiteral("DeviceNumber")).toULongLong() == wanted)
            return path.path();
    // A service that answers but does not list the device is also reported as NoService, with the
    // device number in the detail.
    result = {EFormatError::NoService, "UDisks2 does not know " + deviceNumber};
    return {};
}

// Whether any process still has the device open for writing (a FUSE file system may still be
// finishing). Readers such as udev's probes come and go and cannot harm the new file system.
bool DeviceHeldForWriting(const std::string& devicePath)
{
    // Errors are collected, not thrown: a process whose fd folder cannot be read simply shows no
    // entries and is passed over.
    std::error_code error;
    // The fd links name the resolved device node, so the path is resolved first so that a
    // symlinked path still matches.
    const fs::path device = fs::weakly_canonical(devicePath, error);
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        // Only numeric entries in /proc are processes. This process is skipped so its own handles
        // do not count.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) != device)
                continue;
            // The "flags:" line of fdinfo holds the open flags in octal; "flags:\t0100002" has
            // access mode O_RDWR and counts as writing, while O_RDONLY does not.
            std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
            for (std::string line; std::getline(info, line);) {
                if (line.rfind("flags:", 0) != 0)
                    continue;
                const unsigned long flags = std::strtoul(line.c_str() + 6, nullptr, 8);
                if ((flags & O_ACCMODE) != O_RDONLY)
                    return true;
            }
        }
    }
    return false;
}

CFormatResult UnmountFuse(const CCardDevice& device)
{
    // fusermount3 is tried first and fusermount is the fallback. Arguments go as a list, so the
    // mount point is never parsed by a shell.
    QString program = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
    if (program.isEmpty())
        return {EFormatError::Unmount, "fusermount is not installed"};
    QProcess process;
    process.start(program, {QStringLiteral("-u"), QString::fromStdString(device.strMountPoint)});
    // A 60-second timeout, a crash or a non-zero exit all count as failure, and the process is
    // killed so it does not outlive the QProcess. When stderr mentions "busy", the result is Busy
    // rather than Unmount.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        const QString message = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return {message.contains(QStringLiteral("busy"), Qt::CaseInsensitive) ? EFormatError::Busy : EFormatError::Unmount,
                message.toStdString()};
    }
    // The file system's process may still be writing its last sectors; wait until it lets go.
    for (int i = 0; i < 100 && DeviceHeldForWriting(device.strDevice); ++i)
        QThread::msleep(100);
    // After up to 100 polls 100 ms apart, about ten seconds, the device is checked once more.
    if (DeviceHeldForWriting(device.strDevice))
        return {EFormatError::Busy, device.strDevice};
    return {};
}

} // namespace

CUDisks2Formatter::CUDisks2Formatter(CFormatSafety safety, MountFunction mount)
    : m_safety(std::move(safety)), m_fnMount(std::move(mount))
{
}

bool CUDisks2Formatter::ServiceAvailable()
{
    if (!QDBusConnection::systemBus().isConnected())
        return false;
    // A readable Manager Version property is the sign that udisksd answers.
    return Property(kManagerPath, QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("Version")).isValid();
}

CFormatResult CUDisks2Formatter::Inspect(const std::string& cardRoot, CCardDevice& device)
{
    // The shared checks find and vet the device first. UDisks2 then supplies the read-only state,
    // label, type, UUID and size, replacing the type and size only when it reports them.
    CFormatResult result = CheckCardMount(m_safety, cardRoot, device);
    if (!result.Ok())
        return result;
    const QString object = FindBlockObject(device.strDeviceNumber, result);
    if (object.isEmpty())
        return result;
    device.bReadOnly = Property(object, kBlock, QStringLiteral("ReadOnly")).toBool();
    if (device.bReadOnly)
        return {EFormatError::ReadOnly, device.strDevice};
    device.strLabel = Property(object, kBlock, QStringLiteral("IdLabel")).toString().toStdString();
    const QString type = Property(object, kBlock, QStringLiteral("IdType")).toString();
    if (!type.isEmpty())
        device.strFileSystem = type.toStdString();
    device.strUuid = Property(object, kBlock, QStringLiteral("IdUUID")).toString().toStdString();
    const std::uint64_t size = Property(object, kBlock, QStringLiteral("Size")).toULongLong();
    if (size != 0)
        device.nSize = size;
    // The format keeps the label: refuse one FAT cannot hold before anything is touched.
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return {EFormatError::Label, device.strLabel};
    return {};
}

// The object is looked up again by device number, because it has just been formatted.
CFormatResult CUDisks2Formatter::MountWithUDisks(const CCardDevice& device, std::string& mountPoint)
{
    CFormatResult result;
    const QString object = FindBlockObject(device.strDeviceNumber, result);
    if (object.isEmpty())
        return result;
    // The new file system's interface appears once UDisks2 has probed the device again.
    QDBusMessage reply;
    // Mount is retried up to 20 times, 250 ms apart (about five seconds), only while the error is
    // UnknownMethod. Success or any other error ends the loop at once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        reply = Call(object, kFilesystem, QStringLiteral("Mount"), {QVariantMap()}, kLongCallMs);
        if (!IsError(reply) || !reply.errorName().contains(QStringLiteral("UnknownMethod")))
            break;
        QThread::msleep(250);
    }
    if (IsError(reply) || reply.arguments().isEmpty())
        return {EFormatError::Mount, reply.errorMessage().toStdString()};
    // The reply's first argument is the mount point UDisks2 chose.
    mountPoint = reply.arguments().at(0).toString().toStdString();
    return {};
}

CFormatResult CUDisks2Formatter::Format(const CCardDevice& device, std::string& newRoot, const FormatProgress& progress)
{
    // progress is optional; report does nothing when it is empty.
    const auto report = [&](EFormatStep step) {
        if (progress)
            progress(step);
    };
    // A label FAT cannot hold would make the format itself fail, after the unmount.
    if (CheckFatLabel(device.strLabel) != EFatLabel::Ok)
        return {EFormatError::Label, device.strLabel};
    CFormatResult result;
    // The object is found before the unmount, while the device is still in its inspected state.
    QString object = FindBlockObject(device.strDeviceNumber, result);
    if (object.isEmpty())
        return result;

    report(EFormatStep::Unmount);
    // FUSE mounts are released with fusermount; any other mount goes through Filesystem.Unmount,
    // whose DeviceBusy error becomes Busy.
    if (device.bFuseMount) {
        result = UnmountFuse(device);
    } else {
        const QDBusMessage reply = Call(object, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()}, kLongCallMs);
        if (IsError(reply))
            result = {reply.errorName().endsWith(QStringLiteral(".DeviceBusy")) ? EFormatError::Busy : EFormatError::Unmount,
                      reply.errorMessage().toStdString()};
    }
    if (!result.Ok())
        return result;

    // Check again right before the format: same device, nothing mounted from its disk, writable.
    result = CheckCardDevice(m_safety, device.strDeviceNumber, std::string());
    if (!result.Ok())
        return result;
    // The object is looked up again so that the properties read below reflect the device as it is
    // now.
    object = FindBlockObject(device.strDeviceNumber, result);
    if (object.isEmpty())
        return result;
    // Another card in the same slot would show another node, size or file system id.
    CCardDevice now;
    std::error_code error;
    // The node name comes from sysfs's dev/block/<major:minor> link, so a link ending in
    // .../sdc/sdc1 gives /dev/sdc1. If the link cannot be resolved, strDevice stays empty for the
    // comparison.
    const fs::path node = fs::canonical(fs::path(m_safety.sources.sysRoot) / "dev" / "block" / device.strDeviceNumber, error);
    if (!error)
        now.strDevice = "/dev/" + node.filename().string();
    now.nSize = Property(object, kBlock, QStringLiteral("Size")).toULongLong();
    now.strUuid = Property(object, kBlock, QStringLiteral("IdUUID")).toString().toStdString();
    now.bReadOnly = Property(object, kBlock, QStringLiteral("ReadOnly")).toBool();
    result = CompareCardDevice(device, now);
    if (!result.Ok())
        return result;

    report(EFormatStep::Format);
    QVariantMap options;
    // No label option is sent for an empty label; a non-empty one is kept and passed FAT's label
    // check above.
    if (!device.strLabel.empty())
        options.insert(QStringLiteral("label"), QString::fromStdString(device.strLabel));
    const QDBusMessage reply =
        Call(object, kBlock, QStringLiteral("Format"), {QStringLiteral("vfat"), options}, kLongCallMs);
    if (IsError(reply))
        return {EFormatError::Format, reply.errorMessage().toStdString()};

    report(EFormatStep::Mount);
    std::string mountPoint;
    // A mount function given at construction replaces the UDisks2 mount.
    result = m_fnMount ? m_fnMount(device, mountPoint) : MountWithUDisks(device, mountPoint);
    if (!result.Ok())
        return result;
    // An empty mount point counts as a failed mount, which also keeps back() below from reading
    // past an empty string.
    if (mountPoint.empty())
        return {EFormatError::Mount, device.strDevice};
    // For example, /media/u/CARD becomes /media/u/CARD/.
    newRoot = mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
    return {};
}
