// The card format end to end on a real block device: a FAT32 card image on a loop device, mounted
// through FUSE, formatted by the UDisks2 formatter through the settings dialog, then examined from
// outside with the FAT tools. Needs root, a system bus with udisksd, and udevd; skips with the
// reason when one is missing. Touches only the loop device it creates, and detaches it always.
#include "ConfigTestUtil.h"
#include "UiDriver.h"

#include "config/SettingDlg.h"
#include "platform/CardFormatter.h"
#include "platform/MessageBox.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

namespace {

// Result of one tool run: nExit is the exit code, or -1 when the tool timed out or ended
// abnormally; strOut and strErr hold what it printed.
struct CRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Runs a program with an argument list (never through a shell).
CRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    // The child gets the system environment plus MTOOLS_SKIP_CHECK=1, which tells the mtools
    // commands (mmd, mcopy, mdir, mtype) to skip their sanity checks of the disk geometry.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    CRun run;
    // On a timeout the child is killed and given two more seconds to end, so no tool outlives the
    // call; nExit stays -1 and strErr says "timed out", which Must then reports.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        run.strErr = "timed out";
        return run;
    }
    // A crash is turned into -1 rather than its exit code, so a crashed tool can never pass as a
    // success of 0.
    run.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.strOut = process.readAllStandardOutput().toStdString();
    run.strErr = process.readAllStandardError().toStdString();
    return run;
}

bool IsMountPoint(const fs::path& folder)
{
    // Matching the path with a space on each side matches a whole mountinfo field, so "/x/card"
    // does not match "/x/card2"; a path with a space would not match, since mountinfo escapes
    // spaces.
    const std::string text = ReadAll("/proc/self/mountinfo");
    return text.find(" " + folder.string() + " ") != std::string::npos;
}

// Polls every 100 ms for up to tenths tries, then checks once more so a change during the last
// sleep still counts; the default 100 waits about 10 s, and 50 waits about 5 s.
bool WaitFor(const std::function<bool()>& condition, int tenths = 100)
{
    for (int i = 0; i < tenths; ++i) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

// Strips only trailing newlines, spaces and carriage returns, e.g. the newline losetup prints
// after the device path; leading blanks stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Each test gets a fresh 600 MiB FAT32 image filled as a used card, attached to its own loop
// device and mounted through FUSE at m_dir/card.
class FormatDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp early and the body is skipped, but TearDown still runs, which is
        // why TearDown checks m_dir and m_loop before acting.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to create loop devices";
        // Each tool is looked up on PATH and then in /sbin and /usr/sbin, where tools such as
        // losetup and mkfs.fat may sit outside the PATH.
        for (const char* tool : {"losetup", "mkfs.fat", "fsck.fat", "fusefat", "fusermount", "mdir", "mtype", "mcopy",
                                 "mmd", "blkid", "udevadm"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/sbin", "/usr/sbin"}).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        if (!fs::exists("/dev/fuse"))
            GTEST_SKIP() << "/dev/fuse is missing: FUSE is needed to mount FAT on this kernel";
        if (!CUDisks2Formatter::ServiceAvailable())
            GTEST_SKIP() << "udisksd does not answer on the system bus (scripts/services/disk.sh starts "
                            "dbus-daemon, systemd-udevd and udisksd)";

        // The mount table and the loop device name real paths.
        m_dir = fs::canonical(m_scratch.Path());
        // "card" holds the main mount, "again" the fresh file system when udisks cannot mount it,
        // "second" the extra read-only mount of the OtherMount test.
        fs::create_directories(m_dir / "card");
        fs::create_directories(m_dir / "again");
        fs::create_directories(m_dir / "second");
        m_image = m_dir / "card.img";
        // Creates the empty file and grows it to 600 * 1024 * 1024 = 629145600 bytes; the ull
        // suffix keeps the product unsigned long long.
        std::ofstream(m_image).close();
        fs::resize_file(m_image, 600ull * 1024 * 1024);
        // FAT32 is forced with -F 32, and the label given here is what Inspect, the format dialog
        // and blkid must report later.
        Must(RunTool("mkfs.fat", {"-F", "32", "-n", "QT350CARD", QString::fromStdString(m_image)}));

        // A used card: settings, recordings in several folders, and junk.
        WriteAll(m_dir / "blackbox.cfg", SampleSettings());
        // recording.avi is 3 MiB and is copied into two folders; junk.bin is 70000 bytes and also
        // becomes keep.bin in the device-changed test.
        WriteAll(m_dir / "recording.avi", std::string(3 * 1024 * 1024, 'r'));
        WriteAll(m_dir / "junk.bin", std::string(70000, 'j'));
        const QString image = QString::fromStdString(m_image);
        // mmd and mcopy write straight into the image file before it is attached, with "::" naming
        // the image's root.
        Must(RunTool("mmd", {"-i", image, "::DRIVING", "::EVENT", "::SETTING", "::OLDSTUFF"}));
        Must(RunTool("mcopy", {"-i", image, QString::fromStdString(m_dir / "blackbox.cfg"), "::SETTING/blackbox.cfg"}));
        Must(RunTool("mcopy", {"-i", image, QString::fromStdString(m_dir / "recording.avi"), "::DRIVING/REC_20240309_070503_F.AVI"}));
        Must(RunTool("mcopy", {"-i", image, QString::fromStdString(m_dir / "recording.avi"), "::EVENT/EVT_20240309_070603_F.AVI"}));
        Must(RunTool("mcopy", {"-i", image, QString::fromStdString(m_dir / "junk.bin"), "::junk.bin"}));
        // Must records failures with EXPECT and does not stop, so this check keeps a half-built
        // image from being attached to a loop device.
        if (HasFailure())
            return;

        // --find --show attaches the image to the first free loop device and prints its path, such
        // as /dev/loop3.
        const CRun loop = RunTool("losetup", {"--find", "--show", image});
        ASSERT_EQ(loop.nExit, 0) << loop.strErr;
        m_loop = Trimmed(loop.strOut);
        // Never go on with a device that is not backed by our own image.
        const std::string name = fs::path(m_loop).filename().string();
        // The loop device's backing_file in sysfs must be the image's path; it only matches
        // because m_dir was made canonical. m_loop is already set, so TearDown checks the same
        // file again before detaching.
        ASSERT_EQ(Trimmed(ReadAll(fs::path("/sys/block") / name / "loop" / "backing_file")), m_image.string());
        // Waits for udev to finish with the new device, so udisksd can learn of it; the exit code
        // does not matter.
        RunTool("udevadm", {"settle", "--timeout=10"});

        m_card = m_dir / "card";
        MountFuse(m_loop, m_card);
    }

    // Mounts come off before the loop device is detached, and m_scratch, a member, is removed only
    // after TearDown returns.
    void TearDown() override
    {
        // An empty m_dir means SetUp stopped before the folders existed, so there is nothing to
        // unmount.
        for (const fs::path& folder : {m_dir / "card", m_dir / "again", m_dir / "second"})
            if (!m_dir.empty() && IsMountPoint(folder))
                RunTool("fusermount", {"-u", QString::fromStdString(folder)});
        if (!m_udisksMount.empty())
            RunTool("umount", {QString::fromStdString(m_udisksMount)});
        if (!m_loop.empty()) {
            const std::string name = fs::path(m_loop).filename().string();
            // Detaches only while the device is still backed by this test's image, so a loop
            // number taken by someone else since is left alone.
            if (Trimmed(ReadAll(fs::path("/sys/block") / name / "loop" / "backing_file")) == m_image.string())
                RunTool("losetup", {"-d", QString::fromStdString(m_loop)});
        }
        // Drains the recorded message boxes so none carries over into the next test.
        TakeShownMessages();
    }

    static void Must(const CRun& run) { EXPECT_EQ(run.nExit, 0) << run.strErr; }

    // fsname=device makes the mount table list the loop device as the mount's source, which lets
    // Inspect tie the folder back to m_loop. mode is "rw+" by default and "ro" for the second
    // mount.
    void MountFuse(const std::string& device, const fs::path& folder, const char* mode = "rw+")
    {
        const CRun mount = RunTool("fusefat", {"-o", QString::fromStdString(std::string(mode) + ",fsname=" + device),
                                           QString::fromStdString(device), QString::fromStdString(folder)});
        ASSERT_EQ(mount.nExit, 0) << mount.strErr;
        // fusefat can return before the mount appears in mountinfo, so this waits up to 10 s for
        // it.
        ASSERT_TRUE(WaitFor([&] { return IsMountPoint(folder); })) << "fusefat did not mount " << folder;
    }

    CScratchFolder m_scratch; // removed after TearDown has let go of the mounts and the loop device
    fs::path m_dir, m_image, m_card;
    std::string m_loop, m_udisksMount;
};

TEST_F(FormatDiskTest, FormatsTheCardThroughUDisks2AndKeepsItsSettingsFile)
{
    CFormatSafety safety;
    // Set to the scratch folder, which holds the image that backs m_loop.
    safety.strAllowLoopBackingUnder = m_dir.string();
    // Mount callback for after the format: it first tries udisks and remembers that mount point so
    // it can be unmounted later; if that fails, it mounts through FUSE at "again" and reports that
    // folder instead.
    CUDisks2Formatter formatter(safety, [this](const CCardDevice& device, std::string& mountPoint) {
        CFormatResult result = CUDisks2Formatter::MountWithUDisks(device, mountPoint);
        if (result.Ok()) {
            m_udisksMount = mountPoint;
            return result;
        }
        // This kernel has no FAT driver: mount the fresh file system through FUSE instead.
        MountFuse(device.strDevice, m_dir / "again");
        mountPoint = (m_dir / "again").string();
        return CFormatResult();
    });

    // udisksd learns of the new loop device from udev; give it a moment.
    CCardDevice device;
    CFormatResult inspect;
    // Inspect is retried for up to 10 s because udisksd may not know the loop device yet; inspect
    // keeps the last result for the failure message.
    ASSERT_TRUE(WaitFor([&] { return (inspect = formatter.Inspect(m_card.string() + "/", device)).Ok(); }))
        << static_cast<int>(inspect.eError) << " " << inspect.strDetail;
    EXPECT_EQ(device.strDevice, m_loop);
    EXPECT_EQ(device.strLabel, "QT350CARD");
    EXPECT_EQ(device.strFileSystem, "vfat");

    const std::string configPath = (m_card / "SETTING" / "blackbox.cfg").string();
    // The dialog's drive text is the mount folder followed by " SD CARD".
    const std::string drive = m_card.string() + " SD CARD";
    CSettingDlg dlg;
    dlg.m_pszConfigPath = configPath.c_str();
    dlg.m_pszDrive = drive.c_str();
    dlg.SetFormatter(&formatter);
    dlg.OnInitDialog();
    // The queued answers are used in the order the boxes appear: a yes to the first box, then OK
    // to the next two.
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    // press records the fields the format dialog showed, read back below through press.shown.
    CFormatDialogPress press("start");
    dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    std::string messages;
    for (const auto& message : shown)
        messages += message.strText.toStdString() + " | ";
    ASSERT_FALSE(shown.empty());
    // The last box must be the completion message; all the texts are joined into messages so a
    // failure shows the whole sequence.
    ASSERT_EQ(shown.back().strText, "SD Card format has been completed.") << messages;
    EXPECT_EQ(press.shown["device"].toStdString(), m_loop);
    EXPECT_EQ(press.shown["label"], "QT350CARD");
    EXPECT_EQ(press.shown["filesystem"], "vfat");
    EXPECT_EQ(dlg.m_bFormatted, 1);
    // The file system was mounted again after the format, so the root is read from the dialog's
    // drive string and not taken from m_card.
    const std::string newRoot = CardRootOf(dlg.m_pszDrive);
    EXPECT_EQ(ReadAll(newRoot + "SETTING/blackbox.cfg"), SampleSettings());

    // Unmount and look from outside.
    if (!m_udisksMount.empty()) {
        Must(RunTool("umount", {QString::fromStdString(m_udisksMount)}));
        m_udisksMount.clear();
    } else {
        Must(RunTool("fusermount", {"-u", QString::fromStdString(m_dir / "again")}));
    }
    const QString loop = QString::fromStdString(m_loop);
    // fsck.fat -n only reads; it is retried for up to 5 s while the unmount settles, then run once
    // more for the output shown on failure.
    WaitFor([&] { return RunTool("fsck.fat", {"-n", loop}).nExit == 0; }, 50);
    const CRun fsck = RunTool("fsck.fat", {"-n", loop});
    EXPECT_EQ(fsck.nExit, 0) << fsck.strOut << fsck.strErr;
    // blkid -p probes the device itself rather than its cache, and -o export prints KEY=value
    // lines; each key is matched with its newline so a longer value does not match.
    const CRun blkid = RunTool("blkid", {"-p", "-o", "export", loop});
    EXPECT_NE(blkid.strOut.find("TYPE=vfat\n"), std::string::npos) << blkid.strOut;
    EXPECT_NE(blkid.strOut.find("VERSION=FAT32\n"), std::string::npos) << blkid.strOut;
    EXPECT_NE(blkid.strOut.find("LABEL=QT350CARD\n"), std::string::npos) << blkid.strOut;

    // mdir -b prints one bare path per line, with folders ending in "/"; a set makes the
    // comparison ignore the listing order.
    const auto list = [&](const QString& folder) {
        std::set<std::string> names;
        const CRun dir = RunTool("mdir", {"-i", loop, "-b", folder});
        std::istringstream lines(dir.strOut);
        for (std::string line; std::getline(lines, line);)
            if (!Trimmed(line).empty())
                names.insert(Trimmed(line));
        return names;
    };
    // The root holds exactly these five folders: OLDSTUFF and junk.bin are gone, and PARKING and
    // USER have been created.
    EXPECT_EQ(list("::/"), (std::set<std::string>{"::/DRIVING/", "::/EVENT/", "::/PARKING/", "::/USER/", "::/SETTING/"}));
    for (const char* folder : {"::/DRIVING", "::/EVENT", "::/PARKING", "::/USER"})
        EXPECT_TRUE(list(folder).empty()) << folder;
    // SETTING holds only the settings file, and mtype shows its bytes equal the sample.
    EXPECT_EQ(list("::/SETTING"), (std::set<std::string>{"::/SETTING/blackbox.cfg"}));
    const CRun type = RunTool("mtype", {"-i", loop, "::/SETTING/blackbox.cfg"});
    EXPECT_EQ(type.strOut, SampleSettings());
}

TEST_F(FormatDiskTest, AnotherFileSystemFoundAfterTheUnmountIsNotFormatted)
{
    CFormatSafety safety;
    safety.strAllowLoopBackingUnder = m_dir.string();
    CUDisks2Formatter formatter(safety);
    CCardDevice inspected;
    CFormatResult inspect;
    ASSERT_TRUE(WaitFor([&] { return (inspect = formatter.Inspect(m_card.string() + "/", inspected)).Ok(); }))
        << static_cast<int>(inspect.eError) << " " << inspect.strDetail;
    // The file system id seen here is what the later Format compares against.
    ASSERT_FALSE(inspected.strUuid.empty());

    // Between the check and the format the device comes to hold another file system (as when
    // another card is put in the same slot): a new file system id, with a file of its own.
    Must(RunTool("fusermount", {"-u", QString::fromStdString(m_card)}));
    const QString loop = QString::fromStdString(m_loop);
    // -i sets the volume id, which blkid and udisks show in the hyphenated form checked below.
    Must(RunTool("mkfs.fat", {"-F", "32", "-n", "OTHERCARD", "-i", "0BADCAFE", loop}));
    Must(RunTool("mcopy", {"-i", loop, QString::fromStdString(m_dir / "junk.bin"), "::keep.bin"}));
    // A change event makes udev probe the device again, so udisksd picks up the new id.
    RunTool("udevadm", {"trigger", "--action=change", loop});
    RunTool("udevadm", {"settle", "--timeout=10"});
    MountFuse(m_loop, m_card);
    CCardDevice now;
    ASSERT_TRUE(WaitFor([&] { return formatter.Inspect(m_card.string() + "/", now).Ok() && now.strUuid == "0BAD-CAFE"; }))
        << "udisksd did not see the new file system: " << now.strUuid;

    std::string newRoot;
    // Format gets the stale inspected device; it must refuse with DeviceChanged, name the device
    // in strDetail, and leave the new label and keep.bin untouched.
    const CFormatResult result = formatter.Format(inspected, newRoot, {});
    EXPECT_EQ(result.eError, EFormatError::DeviceChanged) << result.strDetail;
    EXPECT_EQ(result.strDetail, m_loop);
    const CRun blkid = RunTool("blkid", {"-p", "-o", "export", loop});
    EXPECT_NE(blkid.strOut.find("LABEL=OTHERCARD\n"), std::string::npos) << blkid.strOut;
    EXPECT_EQ(RunTool("mtype", {"-i", loop, "::keep.bin"}).strOut, ReadAll(m_dir / "junk.bin"));
}

TEST_F(FormatDiskTest, RefusesACardThatIsAlsoMountedSomewhereElse)
{
    // A second, read-only mount of the same loop device at "second", next to the one SetUp made at
    // "card".
    MountFuse(m_loop, m_dir / "second", "ro");
    CFormatSafety safety;
    safety.strAllowLoopBackingUnder = m_dir.string();
    CUDisks2Formatter formatter(safety);
    CCardDevice device;
    CFormatResult inspect;
    // Waits only until udisksd answers with anything other than NoService; the expected answer is
    // OtherMount.
    WaitFor([&] { return (inspect = formatter.Inspect(m_card.string() + "/", device)).eError != EFormatError::NoService; });
    EXPECT_EQ(inspect.eError, EFormatError::OtherMount) << inspect.strDetail;

    const std::string configPath = (m_card / "SETTING" / "blackbox.cfg").string();
    // Here the drive text is the root with a trailing slash, without " SD CARD".
    const std::string drive = m_card.string() + "/";
    CSettingDlg dlg;
    dlg.m_pszConfigPath = configPath.c_str();
    dlg.m_pszDrive = drive.c_str();
    dlg.SetFormatter(&formatter);
    dlg.OnInitDialog();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    // Three boxes: the middle one explains the other mount and the last reports the failure.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[1].strText.startsWith("Another file system of this disk is mounted")) << shown[1].strText.toStdString();
    EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
    // The card is untouched.
    EXPECT_EQ(ReadAll(m_card / "SETTING" / "blackbox.cfg"), SampleSettings());
    EXPECT_TRUE(fs::exists(m_card / "DRIVING" / "REC_20240309_070503_F.AVI"));
}

} // namespace
