// qt350-cli play and snapshot, run as the program they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <opencv2/imgcodecs.hpp>

#include "tests/engine/TestRecording.h"
#include "tools/FrameMarker.h"

namespace {

struct SRun {
    int exitCode = -1;
    std::string out;
};

// Runs the built binary through the shell with stderr discarded and gathers its stdout. exitCode
// stays -1 if the pipe cannot start or the program does not exit normally, for example when it is
// killed by a signal. Output is read in 512-byte pieces and joined, so long lines arrive whole.
SRun Cli(const std::string& args)
{
    SRun run;
    const std::string command = std::string(QT350_BIN_DIR) + "/qt350-cli " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        run.out += line;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Recording()
{
    // The lambda runs once per test process, so the three-second recording with a rear channel is
    // written once and shared by every test that uses it.
    static const std::string path = [] {
        STestRecording options;
        options.seconds = 3;
        options.rear = true;
        const std::string p = TestDataDir() + "/cli_D.AVI";
        std::string error;
        EXPECT_TRUE(WriteTestRecording(p, options, &error)) << error;
        return p;
    }();
    return path;
}

} // namespace

TEST(PlayCommandsTest, PlayRunsTheRecordingToItsEnd)
{
    const SRun run = Cli("play " + Recording() + " --no-audio");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("duration=3000ms channels=2"), std::string::npos) << run.out;
    // The leading newline makes each match start at the beginning of a line.
    EXPECT_NE(run.out.find("\nplay t="), std::string::npos) << "a line per second: " << run.out;
    EXPECT_NE(run.out.find("\nend t="), std::string::npos) << run.out;
    // Three seconds at 30 fps gives 90 frames on each channel.
    EXPECT_NE(run.out.find("front=90 rear=90"), std::string::npos) << run.out;
}

// Both pictures are those of frame T x 30 / 1000, exactly, from the start, on a whole second
// and in the recording's last second (its very last frame included).
TEST(PlayCommandsTest, SnapshotSavesBothPicturesOfTheFrameAsked)
{
    static const std::string recording = [] {
        STestRecording options;
        options.seconds = 6;
        options.rear = true;
        const std::string p = TestDataDir() + "/cli_snap_D.AVI";
        std::string error;
        EXPECT_TRUE(WriteTestRecording(p, options, &error)) << error;
        return p;
    }();
    for (const int atMs : {0, 500, 1000, 5000, 5500, 5999}) {
        SCOPED_TRACE(testing::Message() << "--at-ms " << atMs);
        // Integer division picks the frame shown at that time. For example, 500 ms gives 15, and
        // 5999 ms gives 179, the last frame of the six-second, 180-frame recording.
        const int expected = atMs * 30 / 1000;
        const std::string base = TestDataDir() + "/cli-snap-" + std::to_string(atMs);
        // Old pictures are removed first so a run that writes nothing cannot pass on files from an
        // earlier run.
        std::filesystem::remove(base + "_front.jpg");
        std::filesystem::remove(base + "_rear.jpg");
        const SRun run = Cli("snapshot " + recording + " --at-ms " + std::to_string(atMs) + " --out " + base);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        for (const char* side : {"_front.jpg", "_rear.jpg"}) {
            const cv::Mat picture = cv::imread(base + side, cv::IMREAD_COLOR);
            ASSERT_FALSE(picture.empty()) << side;
            EXPECT_EQ(picture.cols, 320);
            int frame = -1, channel = -1;
            ASSERT_TRUE(ReadFrameMarker(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step[0]), &frame, &channel));
            EXPECT_EQ(frame, expected) << side;
            // side[1] is 'f' only for "_front.jpg", so the front picture must carry channel 0 and
            // the rear picture channel 1.
            EXPECT_EQ(channel, side[1] == 'f' ? 0 : 1) << side;
        }
    }
}

TEST(PlayCommandsTest, ExitCodesForBadArguments)
{
    struct SCase {
        std::string args;
        int exitCode;
    };
    // The expected codes are 1 for malformed or missing arguments, 2 for a recording that cannot
    // be opened, and 3 for a snapshot that cannot be produced. A time past the three-second
    // recording and an output folder that does not exist both give 3.
    const SCase cases[] = {
        {"play", 1},
        {"play " + Recording() + " --seconds x", 1},
        {"play /nonexistent/REC_F.AVI --no-audio", 2},
        {"snapshot " + Recording(), 1},
        {"snapshot " + Recording() + " --at-ms -5 --out /tmp/x", 1},
        {"snapshot /nonexistent/REC_F.AVI --at-ms 0 --out /tmp/x", 2},
        {"snapshot " + Recording() + " --at-ms 60000 --out /tmp/x", 3},
        {"snapshot " + Recording() + " --at-ms 0 --out /nonexistent/dir/x", 3},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Cli(c.args).exitCode, c.exitCode) << c.args;
}
