// qt350-cli end to end: the real program over a sample card and over damaged files.
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the program gave: its exit code, or -1 when the shell did not exit normally, and
// its standard output and standard error kept apart, so the tests can check that only the JSON or
// listing reaches standard output.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for sh, where nothing inside is special. Each single quote inside
// closes the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'. Spaces,
// dollar signs and bytes that are not UTF-8 pass through literally.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads the whole file in binary mode, so the bytes come back exactly as written, including any
// that are not UTF-8.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Shares one scratch folder among all the suite's tests. It holds the two recordings made once
// here and every file a test makes, such as the damaged files and the renamed copies.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pFolder = std::make_unique<CScratchFolder>("cli");
        const std::string maker = std::string(QT350_BIN_DIR) + "/qt350-make-card";
        // These settings give the expected values the tests check: 2 seconds at 30 pictures a
        // second make frameCount 60 and durationMs 2000, and the two sizes become videoSize.
        const std::string common = " --seconds 2 --front 320x180 --rear 160x90 --crf 30 --preset ultrafast";
        ASSERT_EQ(std::system((maker + " --recording " + Quote((Folder() / "REC_20240309_070503_D.AVI").string()) +
                               common + " >/dev/null")
                                  .c_str()),
                  0);
        // The parking recording is made with no rear camera, so info reports channels 1 and zeros
        // in each rear entry.
        ASSERT_EQ(std::system((maker + " --recording " + Quote((Folder() / "PARKING_20240309_080000_F.AVI").string()) +
                               common + " --kind parking --rear none >/dev/null")
                                  .c_str()),
                  0);
    }
    static void TearDownTestSuite() { s_pFolder.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences s_pFolder.
    static const fs::path& Folder() { return s_pFolder->Path(); }

    // The arguments go to sh as they are, so callers pass every path through Quote.
    static CliRun Cli(const std::string& arguments)
    {
        // Standard error goes to a file instead of the pipe, so the pipe carries standard output
        // alone. Each run's redirection overwrites that file.
        const fs::path errors = Folder() / "stderr.txt";
        // A command that hangs fails here instead of holding the test.
        const std::string command =
            "timeout 60 " + std::string(QT350_BIN_DIR) + "/qt350-cli " + arguments + " 2>" + Quote(errors.string());
        CliRun run;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[65536];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.out.append(buffer, count);
        // pclose gives the wait status. If timeout had to stop the program, timeout itself exits
        // normally with its own code, so the run shows that code rather than -1.
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = ReadText(errors);
        return run;
    }
    static std::string TwoCameras() { return (Folder() / "REC_20240309_070503_D.AVI").string(); }
    static std::string OneCamera() { return (Folder() / "PARKING_20240309_080000_F.AVI").string(); }
    // Writes the bytes as given, replacing any file of that name. Empty bytes give an empty file.
    static std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        const fs::path path = Folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Any old entry is removed first, because mkfifo fails on an existing path. The path is
    // returned even if mkfifo fails; that case then shows up in the test's checks.
    static std::string MakeFifo(const std::string& name)
    {
        const fs::path path = Folder() / name;
        fs::remove(path);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path.string();
    }

    static std::unique_ptr<CScratchFolder> s_pFolder;
};
std::unique_ptr<CScratchFolder> CliTest::s_pFolder;

// Counts lines, not occurrences: a line holding the needle twice counts once. For example,
// "a{\n{{\nb" with needle "{" gives 2.
int CountLines(const std::string& text, const std::string& needle)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(needle) != std::string::npos;
    return count;
}

TEST_F(CliTest, InfoDescribesBothKindsOfRecording)
{
    const CliRun two = Cli("info " + Quote(TwoCameras()));
    ASSERT_EQ(two.exitCode, 0) << two.err;
    // Each bracketed pair is front then rear. The audio pair and the counts must match what
    // qt350-make-card was asked for in SetUpTestSuite.
    for (const char* expected : {"\"opened\":true", "\"frameRate\":[30,30]", "\"videoSize\":[[320,180],[160,90]]",
                                 "\"audio\":[16,8000]", "\"indexRead\":true", "\"indexRecovered\":false", "\"frameCount\":[60,60]",
                                 "\"durationMs\":2000", "\"channels\":2"})
        EXPECT_NE(two.out.find(expected), std::string::npos) << expected << " in " << two.out.substr(0, 400);
    // Exactly one JSON object: the reader's own diagnostics went to standard error.
    EXPECT_EQ(CountLines(two.out, "{"), 1);

    const CliRun one = Cli("info " + Quote(OneCamera()));
    ASSERT_EQ(one.exitCode, 0) << one.err;
    for (const char* expected : {"\"frameRate\":[30,0]", "\"frameCount\":[60,0]", "\"channels\":1"})
        EXPECT_NE(one.out.find(expected), std::string::npos) << expected;

    // The seek table: 60 increasing positions, each the header of a front picture.
    std::smatch match;
    // Captures the digits and commas inside the frameOffsets array. An empty array yields no
    // items, which the size check below rejects.
    ASSERT_TRUE(std::regex_search(two.out, match, std::regex("\"frameOffsets\":\\[([0-9,]*)\\]")));
    std::vector<long long> offsets;
    std::istringstream list(match[1].str());
    for (std::string item; std::getline(list, item, ',');)
        offsets.push_back(std::stoll(item));
    ASSERT_EQ(offsets.size(), 60u);
    // The leading newline lets the first line match the "\n"-prefixed search. It also stops an
    // offset from matching the end of a longer number, so 512 cannot match a line starting 1512.
    const std::string chunks = "\n" + Cli("chunks " + Quote(TwoCameras())).out;
    for (long long offset : offsets)
        EXPECT_NE(chunks.find("\n" + std::to_string(offset) + " 00dc "), std::string::npos) << offset;
}

// The movie list's chunks, one after the other with nothing between them in an intact recording;
// the index that follows is the reader's guide, not a chunk of the movie.
TEST_F(CliTest, ChunksListsTheMovieInFileOrder)
{
    const CliRun run = Cli("chunks " + Quote(TwoCameras()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.back(), "end");
    EXPECT_EQ(CountLines(run.out, " idx1 "), 0);
    // A chunk line is a position, a stream number 00 to 03 with dc, wb or tx, and a size.
    const std::regex form("([0-9]+) (0[0-3](dc|wb|tx)) ([0-9]+)");
    long long previous = -1, previousSize = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(all[i], match, form)) << all[i];
        const long long position = std::stoll(match[1]);
        if (previous >= 0) {
            // A RIFF chunk takes 8 header bytes plus its data, padded to an even length. A chunk
            // at 1000 with size 13 puts the next at 1000 + 8 + 13 + 1 = 1022.
            EXPECT_EQ(position, previous + 8 + previousSize + (previousSize & 1)) << all[i];
        }
        previous = position;
        previousSize = std::stoll(match[4]);
    }
    EXPECT_EQ(CountLines(run.out, " 00dc "), 60);
    EXPECT_EQ(CountLines(run.out, " 01dc "), 60);
    // Each 03tx text chunk must give exactly one telemetry record, each of which carries "pos".
    EXPECT_EQ(CountLines(run.out, " 03tx "), CountLines(Cli("telemetry " + Quote(TwoCameras())).out, "\"pos\""));
}

TEST_F(CliTest, TelemetryGivesEveryTextRecord)
{
    const CliRun run = Cli("telemetry " + Quote(TwoCameras()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountLines(run.out, "\"kind\":\"gps\""), 2); // one fix a second
    EXPECT_GE(CountLines(run.out, "\"kind\":\"gsensor\""), 10);
    // The first fix: valid, in Seoul, at the file name's time (07:05:03 local is 22:05:03 UTC,
    // shown as hour 31 with the display shift), complete.
    std::smatch match;
    // [^\n] keeps the match within one line, so it takes the first whole record of kind gps.
    ASSERT_TRUE(std::regex_search(run.out, match, std::regex("\\{[^\\n]*\"kind\":\"gps\"[^\\n]*\\}")));
    const std::string fix = match.str();
    for (const char* expected : {"\"valid\":1", "\"complete\":true", "\"hour\":31", "\"minute\":5", "\"second\":3",
                                 "\"day\":8", "\"month\":3", "\"year\":24"})
        EXPECT_NE(fix.find(expected), std::string::npos) << expected << " in " << fix;
    // Only unsigned decimals match, which fits the positive latitude and longitude asserted next.
    ASSERT_TRUE(std::regex_search(fix, match, std::regex("\"latDeg\":([0-9.]+),\"lonDeg\":([0-9.]+)")));
    EXPECT_NEAR(std::stod(match[1]), 37.5665, 0.01);
    EXPECT_NEAR(std::stod(match[2]), 126.978, 0.01);
}

TEST_F(CliTest, GpxLoadsInAGpxTool)
{
    const fs::path gpx = Folder() / "track.gpx";
    const CliRun run = Cli("gpx " + Quote(TwoCameras()) + " " + Quote(OneCamera()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ofstream(gpx) << run.out;
    EXPECT_EQ(CountLines(run.out, "<trkseg>"), 2);
    // Two recordings give one trkseg each. At two fixes a recording, that is four points.
    EXPECT_EQ(CountLines(run.out, "<trkpt"), 4);
    EXPECT_NE(run.out.find("<time>2024-03-08T22:05:03Z</time>"), std::string::npos) << run.out;

    // gpsbabel reads the track back: four points, the first at the route's start.
    FILE* pipe = popen(("gpsbabel -t -i gpx -f " + Quote(gpx.string()) + " -o unicsv -F - 2>&1").c_str(), "r");
    // popen fails only if no shell can start. A missing gpsbabel shows up instead as a non-zero
    // pclose, with the shell's message in csv through 2>&1.
    ASSERT_NE(pipe, nullptr);
    std::string csv;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        csv.append(buffer, count);
    ASSERT_EQ(pclose(pipe), 0) << csv;
    EXPECT_EQ(CountLines(csv, ",37.5"), 4) << csv;
}

TEST_F(CliTest, DamagedAndWrongFilesGiveClearErrors)
{
    std::string recording = ReadText(TwoCameras());
    struct Case {
        const char* name;
        std::string path;
        int infoExit;
        const char* infoHas;  // in standard output
        const char* errorHas; // in standard error
    };
    // An empty infoHas or errorHas checks nothing, since find("") returns 0. Exit 2 marks input
    // that cannot be read; the half file still opens by recovering its index.
    const Case cases[] = {
        {"missing", (Folder() / "nothing.AVI").string(), 2, "", "No such file"},
        {"folder", Folder().string(), 2, "", "is a folder"},
        {"empty", MakeFile("empty.AVI", ""), 2, "\"opened\":false", "not a recording"},
        {"text", MakeFile("notes.AVI", "hello, this is not a video\n"), 2, "\"opened\":false", "not a recording"},
        {"cut in half", MakeFile("half_D.AVI", recording.substr(0, recording.size() / 2)), 0,
         "\"indexRead\":false,\"indexRecovered\":true", ""},
        {"pipe", MakeFifo("pipe_D.AVI"), 2, "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun info = Cli("info " + Quote(c.path));
        EXPECT_EQ(info.exitCode, c.infoExit);
        EXPECT_NE(info.out.find(c.infoHas), std::string::npos) << info.out;
        EXPECT_NE(info.err.find(c.errorHas), std::string::npos) << info.err;
        const CliRun chunks = Cli("chunks " + Quote(c.path));
        EXPECT_EQ(chunks.exitCode, c.infoExit) << chunks.err;
        if (c.infoExit != 0) {
            // On failure the chunks command writes exactly one line of error.
            EXPECT_EQ(std::count(chunks.err.begin(), chunks.err.end(), '\n'), 1) << chunks.err;
        }
        // Every reading command must fail the same way as info on the same file, with the same
        // message.
        for (const char* command : {"telemetry ", "gpx ", "kml "}) {
            const CliRun run = Cli(command + Quote(c.path));
            EXPECT_EQ(run.exitCode, c.infoExit) << command << run.err;
            EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << command << run.err;
        }
    }
    // A cut recording still lists its chunks up to the cut, and its telemetry so far.
    const CliRun half = Cli("chunks " + Quote((Folder() / "half_D.AVI").string()));
    EXPECT_GT(CountLines(half.out, " 00dc "), 10);
    // A cut listing still closes with its end line.
    EXPECT_EQ(half.out.substr(half.out.size() - 4), "end\n");

    // Missing or unknown commands exit 1, while --help exits 0 and documents the exit codes.
    EXPECT_EQ(Cli("info").exitCode, 1);
    EXPECT_EQ(Cli("frobnicate x").exitCode, 1);
    const CliRun help = Cli("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

// File names reach the JSON as their own text: UTF-8 as it is, control characters escaped and
// bytes that are not UTF-8 as \uDCXX, from which the name's bytes come back exactly.
TEST_F(CliTest, InfoWritesFileNamesAsUtf8AndEveryByteBack)
{
    const std::string recording = ReadText(OneCamera());
    struct Case {
        std::string name;
        std::string inJson;
    };
    // Each pair is the name's bytes and how they must appear in the JSON. The first two names are
    // valid UTF-8 and pass unchanged; control characters, quotes and backslashes are escaped.
    const Case cases[] = {
        {"cam\xc3\xa9ra_F.AVI", "cam\xc3\xa9ra_F.AVI"},
        {"\xeb\xb8\x94\xeb\x9e\x99\xeb\xb0\x95\xec\x8a\xa4_F.AVI", "\xeb\xb8\x94\xeb\x9e\x99\xeb\xb0\x95\xec\x8a\xa4_F.AVI"},
        {"latin1-cam\xe9ra_F.AVI", "latin1-cam\\udce9ra_F.AVI"},
        {"cut-\xe2\x82_F.AVI", "cut-\\udce2\\udc82_F.AVI"},
        {"tab\tbell\x07" "del\x7f_F.AVI", "tab\\tbell\\u0007del\\u007f_F.AVI"},
        {"quote\"back\\slash_F.AVI", "quote\\\"back\\\\slash_F.AVI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inJson);
        const std::string path = MakeFile(c.name, recording);
        const CliRun info = Cli("info " + Quote(path));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // The JSON holds the whole path, the folder plus "/" plus the escaped name.
        EXPECT_NE(info.out.find("\"file\":\"" + (Folder().string() + "/") + c.inJson + "\""), std::string::npos) << info.out.substr(0, 200);
        // A JSON reader gets the name's bytes back.
        const fs::path json = Folder() / "info.json";
        std::ofstream(json, std::ios::binary) << info.out;
        FILE* pipe = popen(("python3 -c 'import json,os,sys; sys.stdout.buffer.write(os.fsencode(json.load(open(sys.argv[1]))[\"file\"]))' " +
                            Quote(json.string()))
                               .c_str(),
                           "r");
        ASSERT_NE(pipe, nullptr);
        std::string back;
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            back.append(buffer, count);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(back, path);
        // Each name is removed after its case, so the folder does not collect copies of the
        // recording.
        fs::remove(path);
    }
}

} // namespace
