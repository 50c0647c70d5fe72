// qt350-make-card as users and scripts run it: determinism, options, errors and exit codes, and
// the cache of what it made before that test runs use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/tools/AviBytes.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The maker's exit code (-1 when it did not exit normally) and what it wrote to stdout and stderr.
struct CardRun {
    int status = -1;
    std::string out, err;
};

// Runs the built maker through the shell with args as given. Stdout and stderr go to two files in
// dir, which every call overwrites, and are then read back.
CardRun MakeCard(const CScratchFolder& dir, const std::string& args)
{
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string command = std::string(QT350_BIN_DIR) + "/qt350-make-card " + args + " >" + out + " 2>" + err;
    const int rc = std::system(command.c_str());
    CardRun r;
    // std::system returns a wait status, and only a normal exit carries an exit code.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Relative path -> bytes of every file under root.
std::map<std::string, std::vector<std::uint8_t>> Tree(const fs::path& root)
{
    // Keys are paths relative to root, so two card folders compare file by file by name. Folders
    // themselves are not listed.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = avibytes::ReadFile(e.path().string());
    }
    return files;
}

// Starts with a space so it can be appended straight to an output path.
const char kSmall[] = " --recordings 1 --seconds 1.5 --front 320x180 --rear 192x108 --fps 10 --bitrate 200";

// The maker's cache folder for the children of one test; none while it is not set.
class CCacheFolder {
public:
    // m_before is set by its default member initializer before this body runs, so it keeps the
    // value from before Use.
    explicit CCacheFolder(const std::string& folder) { Use(folder); }
    // Puts the variable back as it was. An old value that was unset or empty leaves it unset.
    ~CCacheFolder() { Use(m_before); }
    CCacheFolder(const CCacheFolder&) = delete;
    CCacheFolder& operator=(const CCacheFolder&) = delete;
    static std::string Now()
    {
        const char* folder = std::getenv("QT350_CARD_CACHE");
        return folder ? folder : "";
    }
    // An empty folder unsets the variable, so the maker's children run without a cache.
    static void Use(const std::string& folder)
    {
        if (folder.empty())
            unsetenv("QT350_CARD_CACHE");
        else
            setenv("QT350_CARD_CACHE", folder.c_str(), 1);
    }

private:
    std::string m_before = Now();
};

} // namespace

TEST(MakeCardCli, SameOptionsGiveTheSameBytes)
{
    CScratchFolder dir;
    // With no cache, both runs really make the card.
    const CCacheFolder madeEachTime("");
    for (const char* name : {"a", "b"}) {
        // dir / name is a std::string, so + joins the options onto the path.
        const CardRun r = MakeCard(dir, dir / name + kSmall);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const auto a = Tree(dir / "a"), b = Tree(dir / "b");
    // Two card trees must match in their file list and in every byte of every file.
    ASSERT_EQ(a.size(), 5u) << "four recordings and the settings file";
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_TRUE(bytes == b.at(name)) << name << " differs between runs";
    }

    for (const char* name : {"one.avi", "two.avi"}) {
        // Single-recording mode: --recording writes one file instead of a card.
        const CardRun r = MakeCard(dir, "--recording " + (dir / name) + " --kind event --seconds 1 --front 256x144 --rear none --crf 30");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(avibytes::ReadFile(dir / "one.avi") == avibytes::ReadFile(dir / "two.avi"));
}

// Through the cache, each make gives what the maker writes without it: a card or recording made
// with other options is never served for these, a card folder that held other files is not kept,
// and a destination that cannot be written still fails.
TEST(MakeCardCli, TheCacheGivesWhatTheMakerWrites)
{
    CScratchFolder dir;
    const std::string cache = dir / "cache";
    // Card makes with a cut, a changed start time or no rear camera, plus single recordings of two
    // kinds. Each one must never be served another's result.
    const std::string variants[] = {
        kSmall,
        std::string(kSmall) + " --cut 50",
        std::string(kSmall) + " --start 20240101_000000",
        " --recordings 1 --seconds 1.5 --front 320x180 --rear none --fps 10 --bitrate 200",
        " --kind event --seconds 1 --front 256x144 --rear none --crf 30",
        " --kind parking --seconds 1 --front 256x144 --rear none --crf 30",
    };
    auto destination = [&](const std::string& variant, const std::string& name) {
        // Variants with --kind make one recording named name.avi; the others make a card folder
        // named name.
        return variant.find("--kind") == std::string::npos ? dir / name : "--recording " + (dir / (name + ".avi"));
    };
    // What a make left: a card's tree, or a recording's bytes under the name "".
    auto made = [&](const std::string& name) {
        std::map<std::string, std::vector<std::uint8_t>> files;
        const fs::path card = dir.Path() / name, recording = dir.Path() / (name + ".avi");
        // An empty map means the make left nothing.
        if (fs::is_directory(card))
            files = Tree(card);
        else if (fs::exists(recording))
            files[""] = avibytes::ReadFile(recording.string());
        return files;
    };
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        const std::string n = std::to_string(i);
        {
            const CCacheFolder none("");
            // Made without a cache, this is the reference for the variant. The enclosing block
            // ends that CCacheFolder before the cached runs start.
            const CardRun plain = MakeCard(dir, destination(variants[i], "plain" + n) + variants[i]);
            ASSERT_EQ(plain.status, 0) << plain.err;
            ASSERT_FALSE(made("plain" + n).empty());
        }
        const CCacheFolder cached(cache);
        // Two cached makes with the same options into different destinations. However each is
        // produced, both must equal the reference.
        for (const char* run : {"first", "second"}) {
            const CardRun r = MakeCard(dir, destination(variants[i], run + n) + variants[i]);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(made(run + n) == made("plain" + n)) << run << " make of" << variants[i];
        }
    }

    const CCacheFolder cached(cache);
    const std::string fresh = std::string(kSmall) + " --start 20240202_000000";
    // This card folder already holds a file of the user's, and it is made with options no earlier
    // variant used.
    fs::create_directories(dir.Path() / "shared");
    std::ofstream(dir / "shared" + "/NOTES.TXT") << "the user's own file";
    ASSERT_EQ(MakeCard(dir, (dir / "shared") + fresh).status, 0);
    // Same options into a fresh folder. The result must hold only the maker's five files, without
    // the user's file from the other folder.
    ASSERT_EQ(MakeCard(dir, (dir / "after") + fresh).status, 0);
    EXPECT_FALSE(fs::exists(dir.Path() / "after" / "NOTES.TXT")) << "only what the maker made is kept";
    EXPECT_EQ(made("after").size(), 5u);

    // A regular file where a folder is needed: even with the cache on, the make exits 1.
    std::ofstream(dir / "file") << "not a folder";
    EXPECT_EQ(MakeCard(dir, (dir / "file") + "/card" + kSmall).status, 1);
}

TEST(MakeCardCli, OptionsShapeTheCard)
{
    CScratchFolder dir;
    // Each 0.5 s recording advances the name by one second, and the names run across a year end.
    // With --rear none the names end in _F.
    const CardRun r = MakeCard(dir, (dir / "card") + " --recordings 3 --seconds 0.5 --front 256x144 --rear none --fps 15 --start 20231231_235959");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> driving;
    for (const auto& e : fs::directory_iterator(dir.Path() / "card" / "DRIVING"))
        driving.push_back(e.path().filename().string());
    std::sort(driving.begin(), driving.end());
    EXPECT_EQ(driving, (std::vector<std::string>{"REC_20231231_235959_F.AVI", "REC_20240101_000000_F.AVI",
                                                 "REC_20240101_000001_F.AVI"}));
    const auto b = avibytes::ReadFile((dir.Path() / "card" / "DRIVING" / driving[0]).string());
    const avibytes::Layout l = avibytes::Parse(b);
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.streams.size(), 3u) << "front, sound, text";
    // The rate field holds 15 fps × 1000.
    EXPECT_EQ(avibytes::U32(b, l.streams[0].strh + 24), 15000u);
    // 0.5 s × 15 fps = 7.5 frames.
    EXPECT_EQ(avibytes::U32(b, l.avih + 16), 8u) << "0.5 s at 15 fps, rounded";
}

TEST(MakeCardCli, HelpAndBadCommandLines)
{
    CScratchFolder dir;
    const CardRun help = MakeCard(dir, "--help");
    EXPECT_EQ(help.status, 0);
    // --help writes the usage text to stdout and exits 0.
    EXPECT_NE(help.out.find("Usage: qt350-make-card OUT_DIR [options]"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);

    struct Case {
        std::string args;
        const char* says;
    };
    const std::string out = dir / "x";
    // Each bad command line is paired with text that its error message must contain.
    const Case cases[] = {
        {"", "OUT_DIR"},
        {out + " --fps 0", "--fps"},
        {out + " --fps", "needs a value"},
        {out + " --front 1280", "--front"},
        {out + " --rear huge", "--rear"},
        {out + " --seconds -1", "--seconds"},
        {out + " --kind crash", "--kind"},
        {out + " --start 20241345_000000", "--start"},
        {out + " --recordings many", "--recordings"},
        {out + " --bogus 1", "unknown option --bogus"},
        {out + " other-dir", "more than one"},
        {out + " --recording " + out + ".avi", "either"},
    };
    for (const Case& c : cases) {
        const CardRun r = MakeCard(dir, c.args);
        // A bad command line exits 2, and the error names the problem and points to --help.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << c.args;
    }
    // Every case uses out as its destination, so none of them may have created it.
    EXPECT_FALSE(fs::exists(out)) << "nothing written on a bad command line";
}

TEST(MakeCardCli, WriteFailuresExitWithOne)
{
    CScratchFolder dir;
    std::ofstream(dir / "file") << "not a folder";
    // The card folder would have to be inside a regular file.
    const CardRun card = MakeCard(dir, (dir / "file") + "/card" + kSmall);
    EXPECT_EQ(card.status, 1);
    EXPECT_NE(card.err.find("cannot create"), std::string::npos) << card.err;

    // A single recording under a regular file fails, and the error names the file.
    const CardRun one = MakeCard(dir, "--recording " + (dir / "file") + "/x.avi --seconds 0.2 --front 256x144");
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("x.avi"), std::string::npos) << one.err;

    // 255 is odd, and the error must say "even".
    const CardRun odd = MakeCard(dir, "--recording " + (dir / "odd.avi") + " --front 255x144");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("even"), std::string::npos) << odd.err;
}
