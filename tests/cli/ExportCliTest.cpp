// qt350-cli export and kml end to end: arguments, exit codes and what they write.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/evidence/EvidenceTestUtil.h"

using namespace EvidenceTest;

namespace {

// Makes three 3-second recordings once for the suite. The one at 07:05:06 starts where the one at
// 07:05:03 ends, so it follows it; the one at 07:06:00 leaves a gap and does not.
class ExportCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pFolder = std::make_unique<CScratchFolder>("cli");
        // The string ends with --recording, so each call appends the output path and, where
        // needed, a --start time.
        const std::string maker = std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 3 --front 320x180 --rear 160x90 --crf 30"
                                  " --preset ultrafast --recording ";
        ASSERT_EQ(std::system((maker + Quote(Recording())).c_str()), 0);
        ASSERT_EQ(std::system((maker + Quote(*s_pFolder / "REC_20240309_070506_D.AVI") + " --start 20240309_070506").c_str()), 0);
        ASSERT_EQ(std::system((maker + Quote(*s_pFolder / "REC_20240309_070600_D.AVI") + " --start 20240309_070600").c_str()), 0);
    }
    static void TearDownTestSuite() { s_pFolder.reset(); }

    static std::string Recording() { return *s_pFolder / "REC_20240309_070503_D.AVI"; }
    // Returns standard output and puts the exit status in status. The standard error text is read
    // back only when errors is given.
    static std::string Cli(const std::string& arguments, int* status, std::string* errors = nullptr)
    {
        const std::string err = *s_pFolder / "stderr.txt";
        const std::string out = Shell(std::string(QT350_BIN_DIR) + "/qt350-cli " + arguments + " 2>" + Quote(err), status);
        if (errors)
            *errors = ReadText(err);
        return out;
    }

    static std::unique_ptr<CScratchFolder> s_pFolder;
};

std::unique_ptr<CScratchFolder> ExportCliTest::s_pFolder;

struct CStoppedRun {
    // Set to the exit code when the program exited normally.
    int status = -1; // -1: ended by a signal
    std::string output, errors;
};

// Runs qt350-cli export SOURCES OUT/clip.mp4 and stops it as soon as it writes the MP4, so that
// what happens next lands ahead of what it has read: sends signal, or runs whileStopped and lets
// it go on.
CStoppedRun RunStopped(const std::string& sources, const CScratchFolder& out, int signal, const std::function<void()>& whileStopped)
{
    CStoppedRun run;
    // Logs go to their own folder, so out holds only what the export itself writes, and the tests
    // can require it empty.
    CScratchFolder logs("cli-stopped-logs");
    const std::string err = logs / "stderr.txt", json = logs / "stdout.txt";
    // With exec, sh replaces itself with qt350-cli, so the forked pid is the program and the
    // signals below reach it rather than a shell.
    const std::string command = "exec " + std::string(QT350_BIN_DIR) + "/qt350-cli export " + sources + " " + Quote(out / "clip.mp4")
                                + " >" + Quote(json) + " 2>" + Quote(err);
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test process's exit
        // handlers in the child.
        _exit(127);
    }
    bool writing = false;
    // Polls up to 20000 times with 500 µs pauses, about 10 seconds plus listing time, for a name
    // starting ".clip.mp4." in out.
    for (int i = 0; i < 20000 && !writing; ++i) {
        for (const std::string& name : out.Names())
            writing = writing || name.rfind(".clip.mp4.", 0) == 0;
        if (!writing)
            usleep(500);
    }
    EXPECT_TRUE(writing) << "the export never wrote its MP4";
    // Signal 0 means SIGSTOP, then whileStopped, then SIGCONT. Any other signal is sent once and
    // the program is left to act on it.
    kill(pid, signal ? signal : SIGSTOP);
    if (!signal) {
        whileStopped();
        kill(pid, SIGCONT);
    }
    int raw = 0;
    EXPECT_EQ(waitpid(pid, &raw, 0), pid);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.output = ReadText(json);
    run.errors = ReadText(err);
    return run;
}

TEST_F(ExportCliTest, ExitCodesAndNothingWrittenOnFailure)
{
    CScratchFolder out("cli-out");
    const std::string rec = Quote(Recording()), clip = Quote(out / "clip.mp4");
    struct CCase {
        std::string arguments;
        int status;
        const char* says; // in the message on standard error
    };
    // Exit 1 is for arguments, 2 for a recording that cannot be read and 3 for where the clip is
    // written. --from 3000 is past the end of a 3000 ms recording. The recordings given must
    // follow each other in the order given.
    const CCase cases[] = {
        {"export", 1, "expected one or more FILEs"},
        {"export " + rec, 1, "expected one or more FILEs"},
        {"export " + rec + " --from -5 " + clip, 1, "--from takes milliseconds"},
        {"export " + rec + " --to " + clip, 1, "--to takes milliseconds"},
        {"export " + rec + " --from 2000 --to 1000 " + clip, 1, "--to must lie after --from"},
        {"export " + rec + " --from 3000 " + clip, 1, "past the end"},
        {"export " + rec + " --from 99999999999999 " + clip, 1, "starts at 99999999999999 ms, past the end"},
        {"export " + rec + " " + Quote(*s_pFolder / "REC_20240309_070600_D.AVI") + " " + clip, 1,
         "REC_20240309_070600_D.AVI does not follow REC_20240309_070503_D.AVI"},
        {"export " + Quote(*s_pFolder / "REC_20240309_070506_D.AVI") + " " + rec + " " + clip, 1,
         "REC_20240309_070503_D.AVI does not follow REC_20240309_070506_D.AVI"},
        {"export " + rec + " --share --layout corner " + clip, 1, "--layout takes pip or side"},
        {"export " + rec + " --fast " + clip, 1, "unknown option --fast"},
        {"export " + Quote(out / "REC_none.AVI") + " " + clip, 2, "no such file"},
        {"export " + rec + " " + Quote(out / "no/clip.mp4"), 3, "No such file or directory"},
        {"export " + rec + " " + rec, 3, "is one of the recordings"},
        {"kml", 1, "expected one or more FILEs"},
        {"kml " + Quote(out / "REC_none.AVI"), 2, "REC_none.AVI"},
    };
    for (const CCase& c : cases) {
        int status = -1;
        std::string errors;
        const std::string output = Cli(c.arguments, &status, &errors);
        EXPECT_EQ(status, c.status) << c.arguments << "\n" << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.arguments << "\n" << errors;
        // A failure writes nothing to standard output and leaves out empty.
        EXPECT_EQ(output, "") << c.arguments;
        EXPECT_TRUE(out.Names().empty()) << c.arguments;
    }
}

TEST_F(ExportCliTest, ExportTellsTheSpanWrittenAndWritesTheFilesBeside)
{
    CScratchFolder out("cli-out");
    int status = -1;
    std::string errors;
    const std::string json = Cli("export " + Quote(Recording()) + " --from 1500 --to 2500 " + Quote(out / "clip.mp4") + " --kml",
                                 &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // The clip begins at the key picture before --from. 1000 ms at 30 pictures a second gives
    // startFrame 30, and 2500 ms gives endFrame 75. creationTime is the file's start time,
    // 22:05:03 UTC, plus that 1 s.
    EXPECT_NE(errors.find("starts at the key picture at 1000 ms, before 1500 ms"), std::string::npos) << errors;
    EXPECT_TRUE(std::regex_search(json, std::regex(R"(^\{"out":".*clip\.mp4","startMs":1000,"endMs":2500,"startFrame":30,)"
                                                   R"("endFrame":75,"rear":true,"sound":true,"fixes":2,)"
                                                   R"("creationTime":"2024-03-08T22:05:04\.000000Z","complete":true,"files":\[.*\]\}\n$)")))
        << json;
    // --kml adds the KML. The GPX and the two checksum lists come by default, as the --no-gpx and
    // --no-sha256 run below shows.
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"clip.gpx", "clip.kml", "clip.mp4", "clip.sha256.txt", "clip.sources.sha256.txt"}));

    // Without --to the clip runs to the end; the beside files can be left out.
    const std::string whole = Cli("export " + Quote(Recording()) + " " + Quote(out / "whole.mp4") + " --no-gpx --no-sha256", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(whole.find("\"startMs\":0,\"endMs\":3000,"), std::string::npos) << whole;
    EXPECT_TRUE(std::filesystem::exists(out / "whole.mp4"));
    EXPECT_FALSE(std::filesystem::exists(out / "whole.gpx"));
    EXPECT_FALSE(std::filesystem::exists(out / "whole.sha256.txt"));

    // Two recordings that follow each other as the video for sharing: from the start itself.
    const std::string shared = Cli("export " + Quote(Recording()) + " " + Quote(*s_pFolder / "REC_20240309_070506_D.AVI")
                                       + " --share --layout side --from 2500 --to 3500 " + Quote(out / "shared.mp4"),
                                   &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // For sharing, the clip starts at 2500 ms exactly, picture 75, not at a key picture. The clip
    // crosses into the second recording, to 3500 ms, picture 105.
    EXPECT_NE(shared.find("\"startMs\":2500,\"endMs\":3500,\"startFrame\":75,\"endFrame\":105,"), std::string::npos) << shared;
    // One video stream of 30 pictures: the 1 s span, with both cameras in one picture for the side
    // layout.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -select_streams v -of csv=p=0 "
                    + Quote(out / "shared.mp4")),
              "h264,30\n");
}

// Disk full while each file is written: exit 3 naming the file asked for, and nothing left.
TEST_F(ExportCliTest, FullDiskAtEachStageExitsThreeAndLeavesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    CScratchFolder sizes("cli-sizes");
    int status = -1;
    std::string errors;
    const std::string arguments = "export " + Quote(Recording()) + " --from 500 --to 2500 --kml ";
    // A full run on the ordinary disk measures each file that the failing runs will try to write.
    Cli(arguments + Quote(sizes / "clip.mp4"), &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // The files in the order they are written, each in whole pages as the file system counts them.
    const char* const order[] = {"clip.mp4", "clip.gpx", "clip.kml", "clip.sha256.txt", "clip.sources.sha256.txt"};
    // Rounds up to whole 4096-byte pages, so a 4097-byte file counts as 2.
    auto pages = [&](const char* name) { return (std::filesystem::file_size(sizes / name) + 4095) / 4096; };
    std::uintmax_t before = 0;
    for (const char* stage : order) {
        SCOPED_TRACE(stage);
        // Room for what comes before the stage, and for half of the MP4 at the first.
        const std::uintmax_t room = std::max<std::uintmax_t>(before ? before : pages(stage) / 2, 1) * 4096;
        before += pages(stage);
        CScratchFolder disk("cli-disk");
        ASSERT_EQ(std::system(("mount -t tmpfs -o size=" + std::to_string(room) + " qt350-full " + Quote(disk.Path().string())).c_str()), 0);
        Cli(arguments + Quote(disk / "clip.mp4"), &status, &errors);
        EXPECT_EQ(status, 3) << errors;
        // The error names the final path asked for, not a temporary one.
        EXPECT_NE(errors.find(disk / stage), std::string::npos) << errors;
        EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("/."), std::string::npos) << errors; // no hidden temporary name
        EXPECT_TRUE(disk.Names().empty());
        // Each stage mounts and unmounts its own tmpfs.
        EXPECT_EQ(std::system(("umount " + Quote(disk.Path().string())).c_str()), 0);
    }
}

// A recording cut short or taken away while it is exported, and a hang-up: exits as --help says,
// and either nothing left or, with --keep-partial, the clip of what was read with its real end.
TEST_F(ExportCliTest, RecordingCutDuringTheExportOrHangUp)
{
    CScratchFolder made("cli-cut");
    // Two 8-second recordings, 240 pictures each. The second starts where the first ends, so they
    // follow each other.
    const std::string source = made / "REC_20240309_090000_D.AVI", next = made / "REC_20240309_090008_D.AVI";
    for (const std::string& path : {source, next})
        ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 8 --front 640x360 --rear 320x180 --crf 20"
                               " --grain 20 --preset ultrafast --start " + (path == source ? "20240309_090000" : "20240309_090008")
                               + " --recording " + Quote(path)).c_str()), 0);
    // The cases damage or remove the recordings, so untouched copies restore both before each
    // case.
    const std::string copy = made / "first.orig", nextCopy = made / "second.orig";
    std::filesystem::copy_file(source, copy);
    std::filesystem::copy_file(next, nextCopy);
    struct CCase {
        const char* name;
        const char* options;
        int signal; // sent at once; 0: the first recording is cut to half its size, or the second taken away
        bool second;
        int status;
        std::string says;
    };
    // Exit 2 is for a recording that changes under the export, 5 for a clip kept from what was
    // read and 4 for a hang-up.
    const CCase cases[] = {
        {"cut", "", 0, false, 2, "the file now ends at byte"},
        {"cut, kept", " --keep-partial", 0, false, 5, "kept what was read: the clip ends at"},
        {"second taken away", "", 0, true, 2, next + ": the recording stops at 00:00.000 (picture 0 of 240): it cannot be reached"},
        {"hang-up", "", SIGHUP, false, 4, "interrupted; nothing was written"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(copy, source, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(nextCopy, next, std::filesystem::copy_options::overwrite_existing);
        CScratchFolder out("cli-cut-out");
        // The second recording is named only in the case that removes it. The options follow the
        // sources.
        const CStoppedRun run = RunStopped(Quote(source) + (c.second ? " " + Quote(next) : std::string()) + c.options, out, c.signal, [&] {
            if (c.second)
                std::filesystem::remove(next);
            else
                std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
        });
        const std::string& errors = run.errors;
        const std::string& output = run.output;
        EXPECT_EQ(run.status, c.status) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        if (c.status != 5) {
            EXPECT_TRUE(out.Names().empty());
            EXPECT_EQ(output, "");
            continue;
        }
        EXPECT_NE(errors.find(source + ": the recording stops at "), std::string::npos) << errors;
        long long endMs = -1, endFrame = -1;
        std::smatch match;
        // startFrame is 0 because no --from is given. complete is false for a kept partial clip.
        ASSERT_TRUE(std::regex_search(output, match, std::regex(R"("endMs":(\d+),"startFrame":0,"endFrame":(\d+),.*"complete":false)")))
            << output;
        endMs = std::stoll(match[1]);
        endFrame = std::stoll(match[2]);
        EXPECT_LT(endFrame, 240);
        // Integer arithmetic: 100 pictures give 100 × 1000 / 30 = 3333 ms.
        EXPECT_EQ(endMs, endFrame * 1000 / 30);
        EXPECT_NE(errors.find("the clip ends at " + std::to_string(endMs) + " ms"), std::string::npos) << errors;
        EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "
                        + Quote(out / "clip.mp4")),
                  std::to_string(endFrame) + "\n");
        int status = -1;
        // sha256sum runs inside out, so the names listed in clip.sha256.txt resolve there. Status
        // 0 means every listed file matches its sum.
        Shell("cd " + Quote(out.Path().string()) + " && sha256sum --quiet -c clip.sha256.txt", &status);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(ExportCliTest, KmlOfARecordingLoadsInGpsbabel)
{
    CScratchFolder out("cli-out");
    int status = -1;
    const std::string kml = Cli("kml " + Quote(Recording()) + " " + Quote(Recording()), &status);
    ASSERT_EQ(status, 0);
    std::ofstream(out / "track.kml") << kml;
    const std::string csv = Shell("gpsbabel -i kml -f " + Quote(out / "track.kml") + " -o csv -F - 2>&1", &status);
    EXPECT_EQ(status, 0) << csv;
    // The same recording is given twice for kml, which makes two tracks.
    EXPECT_EQ(Lines(csv).size(), 6u) << csv; // three fixes a recording
}

// The card pulled out while it is read: the rest of the recording gives read errors. A card is
// an ext4 file system on a loop device whose backing file is cut to a few MiB under the export.
TEST_F(ExportCliTest, CardPulledDuringTheExportFailsSayingWhy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a loop device takes root";
    CScratchFolder image("cli-pulled-image"), mount("cli-pulled-card"), out("cli-pulled-out");
    const std::string card = image / "card.img";
    // Makes a 64 MiB image holding an ext4 file system.
    ASSERT_EQ(std::system(("truncate -s 64M " + Quote(card) + " && mkfs.ext4 -q " + Quote(card)).c_str()), 0);
    const std::string loop = Shell("losetup -f --show " + Quote(card));
    ASSERT_EQ(loop.rfind("/dev/loop", 0), 0u) << loop;
    // losetup --show prints the device followed by a newline, which is cut off here.
    const std::string device = loop.substr(0, loop.find('\n'));
    // Its destructor runs on every way out, including the skips and failed ASSERTs below. It is
    // declared after mount, so it unmounts before the mount folder's object is destroyed.
    struct CDetach {
        std::string device, mount;
        ~CDetach()
        {
            std::system(("umount " + Quote(mount) + " 2>/dev/null; losetup -d " + Quote(device)).c_str());
        }
    } detach{device, mount.Path().string()};
    if (std::system(("mount " + Quote(device) + " " + Quote(mount.Path().string()) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this kernel cannot mount ext4 from a loop device";
    const std::string source = mount / "REC_20240309_090000_D.AVI";
    ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 8 --front 640x360 --rear 320x180 --crf 20"
                           " --grain 20 --preset ultrafast --start 20240309_090000 --recording " + Quote(source) + " && sync").c_str()), 0);
    const CStoppedRun run = RunStopped(Quote(source), out, 0, [&] {
        // What the system has of the file in memory goes, and the card with it.
        const int fd = open(source.c_str(), O_RDONLY);
        // Drops the cached pages, so later reads must go to the device.
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
        // Cuts the backing file to 4 MiB, far below the 64 MiB the file system was made for.
        std::filesystem::resize_file(card, 4 << 20);
        // losetup -c makes the loop device take the new size, so reads beyond 4 MiB fail.
        std::system(("losetup -c " + Quote(device)).c_str());
    });
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find(source + ": the recording stops at "), std::string::npos) << run.errors;
    // The read failure's own system message, Input/output error, reaches standard error.
    EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(out.Names().empty());
}

} // namespace
