// The card archive on plain folders: the command end to end (copy, check, run again, a changed
// recording), and the faults a run meets on the way: the card gone, a file that cannot be read,
// Cancel, a copy that differs when read back. Each must leave whole files only, a manifest that
// matches them, a message that names the file, and a next run that goes on from there.
#include "tests/evidence/ArchiveTestUtil.h"

#include "evidence/CardArchive.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

using namespace ArchiveTest;

namespace {

// The card's files by relative path: size, and the SHA-256 sha256sum gives, to see that the card
// is never written.
std::map<std::string, std::string> CardState(const std::string& card)
{
    std::map<std::string, std::string> state;
    for (const std::string& rel : CardOrder(card)) {
        const std::string path = card + "/" + rel;
        struct stat st {};
        ::stat(path.c_str(), &st);
        state[rel] = Shell("sha256sum " + Quote(path) + " | cut -c1-64") + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec);
    }
    return state;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
    }
    return found;
}

// A sample card in a scratch folder and the request that archives it as SD1.
struct CSampleArchive {
    CSampleArchive()
    {
        MakeCard(card);
        order = CardOrder(card);
    }
    CScratchFolder scratch;
    const std::string card = scratch / "card";
    const std::string archive = scratch / "pc/SD1";
    const CArchiveRequest request{card, scratch / "pc", "SD1", {}};
    std::vector<std::string> order;
};

std::string Cli(const std::string& arguments, int* status)
{
    return Shell(std::string(QT350_BIN_DIR) + "/qt350-cli archive " + arguments + " 2>&1", status);
}

} // namespace

TEST(CardArchiveCli, CopiesChecksSkipsAndCopiesOnlyWhatChanged)
{
    CScratchFolder scratch;
    const std::string card = scratch / "QT350CARD";
    const std::string dest = scratch / "pc";
    MakeCard(card);
    const std::map<std::string, std::string> before = CardState(card);
    const std::vector<std::string> order = CardOrder(card);
    ASSERT_EQ(order.size(), 9u);
    std::vector<std::string> eventsAndUser = {order[0]};
    for (const std::string& rel : order)
        if (rel.rfind("EVENT/", 0) == 0 || rel.rfind("USER/", 0) == 0)
            eventsAndUser.push_back(rel);

    // The card's name comes from its folder here (no block device behind it); kinds pick folders.
    int status = -1;
    std::string out = Cli(Quote(card) + " " + Quote(dest) + " --kinds USER,event", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string archive = dest + "/QT350CARD";
    EXPECT_EQ(LinesStarting(out, "copied "), eventsAndUser) << out;
    ExpectWholeArchive(archive, card);

    // The rest follows in archive order; what is there already is said to be skipped.
    out = Cli(Quote(card) + " " + Quote(dest), &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> rest(order.begin() + static_cast<long>(eventsAndUser.size()), order.end());
    EXPECT_EQ(LinesStarting(out, "copied "), rest) << out;
    EXPECT_EQ(LinesStarting(out, "skipped ").size(), eventsAndUser.size()) << out;
    ExpectWholeArchive(archive, card);
    EXPECT_EQ(ArchiveFiles(archive), std::set<std::string>(order.begin(), order.end()));
    for (const std::string& rel : order)
        EXPECT_TRUE(SameTimes(card + "/" + rel, archive + "/" + rel)) << rel;

    out = Cli(Quote(card) + " " + Quote(dest), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(LinesStarting(out, "copied ").empty()) << out;
    EXPECT_EQ(LinesStarting(out, "skipped ").size(), order.size()) << out;

    // The camera rewrites one recording: one byte and its time change, its size does not.
    const std::string changed = order[5];
    {
        std::fstream file(card + "/" + changed, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1000);
        file.put('\x5a');
    }
    ASSERT_EQ(std::system(("touch -d '2030-01-02 03:04:05' " + Quote(card + "/" + changed)).c_str()), 0);
    out = Cli(Quote(card) + " " + Quote(dest), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(LinesStarting(out, "copied "), std::vector<std::string>{changed}) << out;
    ExpectWholeArchive(archive, card);

    // Only the change made above touched the card.
    std::map<std::string, std::string> after = CardState(card);
    after[changed] = before.at(changed);
    EXPECT_EQ(after, before);
}

TEST(CardArchiveCli, RefusesWrongArgumentsAMissingCardAndADestinationOnTheCard)
{
    CScratchFolder scratch;
    struct {
        std::string args;
        int status;
        const char* says;
    } const cases[] = {
        {Quote(scratch / "card"), 1, "expected CARD and DEST"},
        {Quote(scratch / "card") + " " + Quote(scratch / "pc") + " --kinds event,video", 1, "unknown kind 'video'"},
        {Quote(scratch / "card") + " " + Quote(scratch / "pc") + " --name a/b", 1, "--name"},
        {Quote(scratch / "no-card") + " " + Quote(scratch / "pc"), 2, "cannot read the card"},
        {Quote(scratch / "card") + " " + Quote(scratch / "card/../card/pc"), 3, "lies on the card"},
        {Quote(scratch / "card/") + " " + Quote(scratch / "card"), 3, "lies on the card"},
    };
    fs::create_directories(scratch / "card/DRIVING");
    std::ofstream(scratch / "card/DRIVING/REC_20240309_070503_D.AVI") << "a recording";
    for (const auto& c : cases) {
        int status = -1;
        const std::string out = Cli(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    EXPECT_FALSE(fs::exists(scratch / "pc"));
    EXPECT_EQ(CardOrder(scratch / "card"), std::vector<std::string>{"DRIVING/REC_20240309_070503_D.AVI"});
    EXPECT_FALSE(fs::exists(scratch / "card/pc"));
    EXPECT_FALSE(fs::exists(scratch / "card/card"));
}

// Each fault strikes when the fourth file of the copy order is reached (or, for the read-back,
// once it is written), after three whole copies.
TEST(CardArchiveFaults, StopWithWholeFilesATrueMessageAndResume)
{
    struct CFault {
        const char* name;
        EArchiveResult rc;
        bool namesFile;
        const char* says;
        // Strikes: card, the fourth file's relative path, the cancel flag.
        std::function<void(const std::string&, const std::string&, std::atomic<bool>*)> strike;
        bool beforeReadBack = false;
        // Undoes the fault on the card so that the next run can finish.
        std::function<void(const std::string&, const std::string&)> undo = {};
    };
    const CFault faults[] = {
        {"card folder gone", ARCHIVE_READ_FAILED, true, "from the card",
         [](const std::string& card, const std::string&, std::atomic<bool>*) { fs::rename(card, card + ".out"); },
         false, [](const std::string& card, const std::string&) { fs::rename(card + ".out", card); }},
        {"file that cannot be read", ARCHIVE_READ_FAILED, true, "from the card",
         [](const std::string& card, const std::string& rel, std::atomic<bool>*) {
             fs::rename(card + "/" + rel, card + "/" + rel + ".keep");
             fs::create_directory(card + "/" + rel);
         },
         false,
         [](const std::string& card, const std::string& rel) {
             fs::remove(card + "/" + rel);
             fs::rename(card + "/" + rel + ".keep", card + "/" + rel);
         }},
        {"cancel", ARCHIVE_CANCELLED, false, "Cancelled",
         [](const std::string&, const std::string&, std::atomic<bool>* cancel) { *cancel = true; }},
        {"copy differs on the disk", ARCHIVE_VERIFY_FAILED, true, "differs from the card",
         [](const std::string&, const std::string& temp, std::atomic<bool>*) {
             std::fstream file(temp, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(700);
             const char c = static_cast<char>(file.get());
             file.seekp(700);
             file.put(static_cast<char>(c ^ 1));
         },
         true},
    };
    for (const CFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const CSampleArchive sample;
        const std::string& card = sample.card;
        const std::string& archive = sample.archive;
        const std::vector<std::string>& order = sample.order;
        std::atomic<bool> cancel{false};
        CArchiveHooks hooks;
        bool struck = false;
        if (fault.beforeReadBack) {
            hooks.m_fnBeforeReadBack = [&](const std::string& temp) {
                if (temp.find(fs::path(order[3]).filename().string()) != std::string::npos && !struck) {
                    struck = true;
                    fault.strike(card, temp, &cancel);
                }
            };
        } else {
            hooks.m_fnBeforeFile = [&](const std::string& rel, int index) {
                if (index == 3) {
                    EXPECT_EQ(rel, order[3]);
                    fault.strike(card, rel, &cancel);
                }
            };
        }
        CArchiveResult result;
        CArchiveProgress progress;
        const EArchiveResult rc = CCardArchiver().Run(sample.request, &result, &progress, &cancel, hooks);
        EXPECT_EQ(rc, fault.rc);
        const std::vector<std::string> kept(order.begin(), order.begin() + 3);
        const std::vector<std::string> notCopied(order.begin() + 3, order.end());
        EXPECT_EQ(result.m_arrCopied, kept);
        EXPECT_EQ(result.m_arrNotCopied, notCopied);
        EXPECT_EQ(progress.m_nFilesDone.load(), 3);
        const std::string summary = ArchiveSummary(rc, result);
        EXPECT_NE(summary.find(fault.says), std::string::npos) << summary;
        EXPECT_NE(summary.find("3 file(s) copied"), std::string::npos) << summary;
        EXPECT_NE(summary.find("Not copied: 6 file(s), from " + order[3]), std::string::npos) << summary;
        if (fault.namesFile) {
            EXPECT_NE(result.m_strError.find(order[3]), std::string::npos) << result.m_strError;
        }
        EXPECT_EQ(ArchiveFiles(archive), std::set<std::string>(kept.begin(), kept.end()));
        if (fault.undo)
            fault.undo(card, order[3]);
        ExpectWholeArchive(archive, card);

        // The next run copies what the stopped one did not, and nothing twice.
        const EArchiveResult again = CCardArchiver().Run(sample.request, &result);
        EXPECT_EQ(again, ARCHIVE_OK) << result.m_strError;
        EXPECT_EQ(result.m_arrCopied, notCopied);
        EXPECT_EQ(result.m_arrSkipped, kept);
        ExpectWholeArchive(archive, card);
    }
}

TEST(CardArchiveFaults, LeftoversOfAKilledRunAndLostCopiesAreNotTakenForArchivedNorListed)
{
    const CSampleArchive sample;
    const std::string& archive = sample.archive;
    const std::vector<std::string>& order = sample.order;
    CArchiveResult result;
    ASSERT_EQ(CCardArchiver().Run(sample.request, &result), ARCHIVE_OK) << result.m_strError;

    // A run killed while writing leaves a temporary copy; someone deleted one copy by hand and
    // cut another short while keeping its time.
    const std::string cut = archive + "/" + order[4];
    std::ofstream(archive + "/EVENT/.partial.AVI.qt350-part") << "half";
    fs::remove(archive + "/" + order[2]);
    const auto time = fs::last_write_time(cut);
    fs::resize_file(cut, 100);
    fs::last_write_time(cut, time);
    // A disk that keeps times to 2 s (FAT) rounds a copy's time: still the same recording.
    fs::last_write_time(archive + "/" + order[5],
                        fs::last_write_time(sample.card + "/" + order[5]) + std::chrono::milliseconds(1500));
    // The camera overwrote two recordings since; one of their copies was deleted by hand too.
    fs::remove(sample.card + "/" + order[7]);
    fs::remove(sample.card + "/" + order[8]);
    fs::remove(archive + "/" + order[8]);
    ASSERT_EQ(CCardArchiver().Run(sample.request, &result), ARCHIVE_OK) << result.m_strError;
    EXPECT_EQ(result.m_arrCopied, (std::vector<std::string>{order[2], order[4]}));
    EXPECT_FALSE(fs::exists(archive + "/EVENT/.partial.AVI.qt350-part"));
    // The archive keeps what the card lost, and lists only what it holds.
    ExpectWholeArchive(archive, "");
    EXPECT_EQ(ManifestFiles(archive), std::set<std::string>(order.begin(), order.begin() + 8));
}

TEST(CardArchiveName, AFolderThatIsNoVolumeRootIsNamedAfterItself)
{
    CScratchFolder scratch;
    struct {
        std::string root;
        std::string name;
    } const cases[] = {
        {scratch / "QT350 CARD", "QT350 CARD"},
        {scratch / "QT350 CARD/", "QT350 CARD"},
        {scratch / ".hidden", "_hidden"},
    };
    fs::create_directories(scratch / "QT350 CARD");
    fs::create_directories(scratch / ".hidden");
    for (const auto& c : cases)
        EXPECT_EQ(CardArchiveName(c.root, scratch / "no-dev"), c.name) << c.root;
}
