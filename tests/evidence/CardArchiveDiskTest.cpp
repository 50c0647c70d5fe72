// The card archive against real file systems and devices: a destination that is full before the
// start or fills up on the way, a read-only destination, a card whose device goes away mid-copy
// (a loop device cut short), and a copy changed on the disk behind the page cache, which only a
// read-back from the disk can see. Needs root for mounts and loop devices; skips otherwise. Every
// mount and loop device is let go of at the end, also when a check fails.
#include "tests/evidence/ArchiveTestUtil.h"

#include "evidence/CardArchive.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

using namespace ArchiveTest;

namespace {

int System(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A tmpfs or an ext4 image on a loop device mounted on a folder; unmounted and detached on
// destruction.
class CMount {
public:
    static std::unique_ptr<CMount> Tmpfs(const std::string& folder, std::int64_t bytes)
    {
        fs::create_directories(folder);
        auto mount = std::unique_ptr<CMount>(new CMount(folder));
        if (System("mount -t tmpfs -o size=" + std::to_string(bytes) + " qt350-test " + Quote(folder)) != 0)
            return nullptr;
        mount->m_bMounted = true;
        return mount;
    }
    static std::unique_ptr<CMount> Ext4(const std::string& image, const std::string& folder, int mebibytes)
    {
        fs::create_directories(folder);
        auto mount = std::unique_ptr<CMount>(new CMount(folder));
        mount->m_strImage = image;
        if (System("truncate -s " + std::to_string(mebibytes) + "M " + Quote(image)) != 0 ||
            System("mkfs.ext4 -q -F " + Quote(image)) != 0)
            return nullptr;
        std::string loop = Shell("losetup --find --show " + Quote(image));
        loop.erase(loop.find_last_not_of('\n') + 1);
        if (loop.rfind("/dev/loop", 0) != 0)
            return nullptr;
        mount->m_strLoop = loop;
        if (!mount->Remount("rw"))
            return nullptr;
        return mount;
    }
    ~CMount()
    {
        Unmount();
        if (!m_strLoop.empty())
            System("losetup -d " + m_strLoop);
    }
    bool Remount(const std::string& options)
    {
        Unmount();
        m_bMounted = System("mount -t ext4 -o errors=continue," + options + " " + m_strLoop + " " + Quote(m_strFolder)) == 0;
        return m_bMounted;
    }
    bool SetReadOnly() { return System("mount -o remount,ro " + Quote(m_strFolder)) == 0; }
    const std::string& Image() const { return m_strImage; }
    const std::string& Loop() const { return m_strLoop; }

private:
    explicit CMount(std::string folder) : m_strFolder(std::move(folder)) {}
    void Unmount()
    {
        if (!m_bMounted)
            return;
        for (int i = 0; i < 20 && System("umount " + Quote(m_strFolder)) != 0; ++i)
            ::usleep(100000);
        if (System("mountpoint -q " + Quote(m_strFolder)) == 0)
            System("umount -l " + Quote(m_strFolder));
        m_bMounted = false;
    }

    std::string m_strFolder;
    std::string m_strImage;
    std::string m_strLoop;
    bool m_bMounted = false;
};

std::int64_t CardBytes(const std::string& card)
{
    std::int64_t bytes = 0;
    for (const std::string& rel : CardOrder(card))
        bytes += static_cast<std::int64_t>(fs::file_size(card + "/" + rel));
    return bytes;
}

// Where the first bytes of a file lie on its device, from the file system's own extent map.
bool PhysicalOffset(const std::string& path, std::uint64_t* offset)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    alignas(fiemap) char buffer[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
    auto* map = reinterpret_cast<fiemap*>(buffer);
    map->fm_length = ~0ULL;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 1;
    const bool ok = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1 &&
                    !(map->fm_extents[0].fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE));
    ::close(fd);
    *offset = map->fm_extents[0].fe_physical;
    return ok;
}

class CardArchiveDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for mounts and loop devices";
        for (const char* tool : {"losetup", "mkfs.ext4", "mount", "umount", "mountpoint", "truncate"})
            if (System(std::string("command -v ") + tool) != 0)
                GTEST_SKIP() << tool << " is not installed";
        m_strCard = m_scratch / "card";
        MakeCard(m_strCard);
        ASSERT_FALSE(HasFatalFailure());
        m_order = CardOrder(m_strCard);
    }

    CArchiveRequest Request(const std::string& card, const std::string& dest) const { return {card, dest, "SD1", {}}; }
    // Runs the archive with a hook at the fourth file and checks the stop: three whole copies kept.
    void ExpectStopAtFourth(const std::string& card, const std::string& dest, EArchiveResult expected,
                            const std::function<void()>& strike, const char* says)
    {
        CArchiveHooks hooks;
        hooks.m_fnBeforeFile = [&](const std::string&, int index) {
            if (index == 3)
                strike();
        };
        CArchiveResult result;
        EXPECT_EQ(CCardArchiver().Run(Request(card, dest), &result, nullptr, nullptr, hooks), expected)
            << result.m_strError;
        EXPECT_EQ(result.m_arrCopied, std::vector<std::string>(m_order.begin(), m_order.begin() + 3));
        EXPECT_EQ(result.m_arrNotCopied, std::vector<std::string>(m_order.begin() + 3, m_order.end()));
        EXPECT_EQ(result.m_strFailedFile, m_order[3]);
        EXPECT_NE(result.m_strError.find(says), std::string::npos) << result.m_strError;
        EXPECT_NE(result.m_strError.find(m_order[3]), std::string::npos) << result.m_strError;
        ExpectWholeArchive(dest + "/SD1", m_strCard);
        EXPECT_EQ(ArchiveFiles(dest + "/SD1"), std::set<std::string>(m_order.begin(), m_order.begin() + 3));
    }

    CScratchFolder m_scratch; // outlives the mounts of each test, which are members of the test body
    std::string m_strCard;
    std::vector<std::string> m_order;
};

TEST_F(CardArchiveDiskTest, FullDestinationBeforeTheStartAndOnTheWay)
{
    const std::int64_t cardBytes = CardBytes(m_strCard);
    {
        // Too small from the start: nothing is written, and the message says how much is needed.
        const std::string dest = m_scratch / "small";
        auto mount = CMount::Tmpfs(dest, cardBytes / 2);
        ASSERT_TRUE(mount);
        CArchiveResult result;
        EXPECT_EQ(CCardArchiver().Run(Request(m_strCard, dest), &result), ARCHIVE_NO_SPACE);
        EXPECT_EQ(result.m_llBytesNeeded, cardBytes);
        EXPECT_NE(result.m_strError.find(std::to_string(cardBytes) + " bytes needed"), std::string::npos)
            << result.m_strError;
        EXPECT_EQ(result.m_arrNotCopied, m_order);
        EXPECT_TRUE(fs::is_empty(dest));
    }
    // Room at the start, then something else fills the disk: the write that meets the full disk
    // stops the run, the copies before it stay, the next run goes on once there is room.
    const std::string dest = m_scratch / "fills";
    auto mount = CMount::Tmpfs(dest, 2 * cardBytes + (1 << 20));
    ASSERT_TRUE(mount);
    const std::string filler = dest + "/filler";
    ExpectStopAtFourth(m_strCard, dest, ARCHIVE_NO_SPACE,
                       [&] { System("dd if=/dev/zero bs=64K of=" + Quote(filler)); }, "No space left");
    fs::remove(filler);
    CArchiveResult result;
    EXPECT_EQ(CCardArchiver().Run(Request(m_strCard, dest), &result), ARCHIVE_OK) << result.m_strError;
    EXPECT_EQ(result.m_arrCopied, std::vector<std::string>(m_order.begin() + 3, m_order.end()));
    ExpectWholeArchive(dest + "/SD1", m_strCard);
}

TEST_F(CardArchiveDiskTest, ReadOnlyDestinationKeepsWhatIsThere)
{
    const std::string dest = m_scratch / "pc";
    auto mount = CMount::Tmpfs(dest, 64 << 20);
    ASSERT_TRUE(mount);
    CArchiveRequest request = Request(m_strCard, dest);
    request.m_arrFolders = {"EVENT"};
    CArchiveResult result;
    ASSERT_EQ(CCardArchiver().Run(request, &result), ARCHIVE_OK) << result.m_strError;
    ASSERT_TRUE(mount->SetReadOnly());

    EXPECT_EQ(CCardArchiver().Run(Request(m_strCard, dest), &result), ARCHIVE_WRITE_FAILED);
    EXPECT_NE(result.m_strError.find("Read-only file system"), std::string::npos) << result.m_strError;
    EXPECT_EQ(result.m_arrSkipped, std::vector<std::string>(m_order.begin(), m_order.begin() + 3));
    EXPECT_EQ(result.m_arrNotCopied, std::vector<std::string>(m_order.begin() + 3, m_order.end()));
    const std::string summary = ArchiveSummary(ARCHIVE_WRITE_FAILED, result);
    EXPECT_NE(summary.find("3 already archived"), std::string::npos) << summary;
    ExpectWholeArchive(dest + "/SD1", m_strCard);
    EXPECT_EQ(ArchiveFiles(dest + "/SD1"), std::set<std::string>(m_order.begin(), m_order.begin() + 3));
}

TEST_F(CardArchiveDiskTest, CardDeviceGoneMidCopy)
{
    // The card on its own device, mounted read-only as a fresh mount so nothing of it is cached.
    const std::string mounted = m_scratch / "sd";
    auto card = CMount::Ext4(m_scratch / "sd.img", mounted, 32);
    ASSERT_TRUE(card);
    ASSERT_EQ(System("cp -a " + Quote(m_strCard) + "/. " + Quote(mounted)), 0);
    ASSERT_TRUE(card->Remount("ro"));
    // The device shrinks to its first blocks: every later read fails as on a card pulled out.
    const std::string dest = m_scratch / "pc";
    ExpectStopAtFourth(mounted, dest, ARCHIVE_READ_FAILED,
                       [&] {
                           System("truncate -s 64K " + Quote(card->Image()));
                           System("losetup -c " + card->Loop());
                       },
                       "cannot read");
}

TEST_F(CardArchiveDiskTest, CopyChangedOnTheDiskBehindTheCacheFailsTheCheck)
{
    const std::string dest = m_scratch / "pc";
    auto disk = CMount::Ext4(m_scratch / "pc.img", dest, 64);
    ASSERT_TRUE(disk);
    CArchiveHooks hooks;
    bool struck = false;
    const std::string name = fs::path(m_order[3]).filename().string();
    hooks.m_fnBeforeReadBack = [&](const std::string& temp) {
        if (struck || temp.find(name) == std::string::npos)
            return;
        struck = true;
        // Written straight into the disk image: the file system's cached pages keep the old bytes.
        std::uint64_t offset = 0;
        ASSERT_TRUE(PhysicalOffset(temp, &offset));
        const int image = ::open(disk->Image().c_str(), O_WRONLY);
        ASSERT_GE(image, 0);
        const std::string garbage(1024, '\xa5');
        EXPECT_EQ(::pwrite(image, garbage.data(), garbage.size(), static_cast<off_t>(offset)), 1024);
        ::close(image);
    };
    CArchiveResult result;
    EXPECT_EQ(CCardArchiver().Run(Request(m_strCard, dest), &result, nullptr, nullptr, hooks), ARCHIVE_VERIFY_FAILED)
        << result.m_strError;
    EXPECT_TRUE(struck);
    EXPECT_EQ(result.m_strFailedFile, m_order[3]);
    EXPECT_NE(result.m_strError.find(m_order[3] + " read back from the disk differs"), std::string::npos)
        << result.m_strError;
    EXPECT_EQ(ArchiveFiles(dest + "/SD1"), std::set<std::string>(m_order.begin(), m_order.begin() + 3));
    ExpectWholeArchive(dest + "/SD1", m_strCard);
}

TEST_F(CardArchiveDiskTest, AVolumeIsNamedByItsLabelElseItsSerial)
{
    // A volume of its own, and links to a device node of its number as udev writes them (\x20
    // for a space in a label).
    const std::string volume = m_scratch / "volume";
    auto mount = CMount::Tmpfs(volume, 1 << 20);
    ASSERT_TRUE(mount);
    fs::create_directories(volume + "/DRIVING");
    struct stat st {};
    ASSERT_EQ(::stat(volume.c_str(), &st), 0);
    const std::string dev = m_scratch / "dev";
    fs::create_directories(dev + "/by-label");
    fs::create_directories(dev + "/by-uuid");
    ASSERT_EQ(::mknod((dev + "/node").c_str(), S_IFBLK | 0600, st.st_dev), 0);
    EXPECT_EQ(CardArchiveName(volume, dev), "volume");
    fs::create_symlink("../node", dev + "/by-uuid/1234-ABCD");
    EXPECT_EQ(CardArchiveName(volume, dev), "1234-ABCD");
    EXPECT_EQ(CardArchiveName(volume + "/", dev), "1234-ABCD");
    fs::create_symlink("../node", dev + "/by-label/MY\\x20CARD\\x2fA");
    EXPECT_EQ(CardArchiveName(volume, dev), "MY CARD_A");
    // A folder inside the volume is not the volume, nor is a card folder copied to a labelled disk.
    EXPECT_EQ(CardArchiveName(volume + "/DRIVING", dev), "DRIVING");
    ASSERT_EQ(::stat(m_strCard.c_str(), &st), 0);
    ASSERT_EQ(::mknod((dev + "/disk").c_str(), S_IFBLK | 0600, st.st_dev), 0);
    fs::create_symlink("../disk", dev + "/by-label/SYSTEM");
    EXPECT_EQ(CardArchiveName(m_strCard, dev), "card");
}

} // namespace
