/*
 * Runs recordings through the playback engine without a screen. play plays a file in real time and
 * prints a status line each second. snapshot pauses at a requested time and saves the front
 * picture as JPEG, plus the rear picture for two-camera recordings. Both build a CEngine, whose
 * callbacks count text records and note the end event. Both then call Start, Open, wait, and Close
 * and Stop; a failed Open still calls Stop.
 */
#include "cli/PlayCommands.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cli/Output.h"
#include "cli/RecordingCommands.h"
#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kPlayUsage[] = "usage: qt350-cli play FILE [--seconds N] [--no-audio] [--trace]\n";
const char kSnapshotUsage[] = "usage: qt350-cli snapshot FILE --at-ms N --out BASE\n";

// Accepts a whole decimal number from 0 to INT_MAX with nothing after it; null or empty text
// fails. An overflow clamped by strtoll lands outside that range and fails too.
bool ParseNonNegative(const char* text, int* value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < 0 || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// The engine wired as the viewer wires it, with in-memory picture windows.
struct CEngine {
    // withDevice chooses between the device name "default" and nullptr for the bundle; play
    // reports which took effect by whether the wave box is open.
    explicit CEngine(bool withDevice) : bundle(withDevice ? "default" : nullptr)
    {
        front.SetKeepPicture(false);
        rear.SetKeepPicture(false);
        // The player's callbacks are plain function pointers plus a user pointer, so this object
        // is passed back and the static members cast it; the CEngine must not move while the
        // player runs.
        player.m_pfnTextCallback = &CEngine::OnText;
        player.m_pTextCallbackUser = this;
        player.m_pfnEventCallback = &CEngine::OnEvent;
        player.m_pEventCallbackUser = this;
    }
    static void OnText(void* user, const char*, int, int) { ++static_cast<CEngine*>(user)->textCount; }
    // Only event code 1 sets ended, which ends play's loop and makes a snapshot count as not done.
    static void OnEvent(void* user, int code, int, int)
    {
        if (code == 1)
            static_cast<CEngine*>(user)->ended = true;
    }

    CMemoryPictureWindow front{640, 360};
    CMemoryPictureWindow rear{320, 180};
    std::atomic<int> textCount{0};
    std::atomic<bool> ended{false};
    CPlayerBundle bundle; // last: its player is destroyed first, while the windows still exist
    // These references are valid because bundle is declared, and so constructed, before them.
    CESVMediaPlayer& player = bundle.m_player;
    CWaveBox& waveBox = bundle.m_waveBox;
};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int RunPlayCommand(int argc, char** argv)
{
    const char* path = nullptr;
    // -1 means no limit: the limit is checked only when seconds is 0 or more.
    int seconds = -1;
    bool noAudio = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            if (!ParseNonNegative(argv[++i], &seconds)) {
                std::fprintf(stderr, "qt350-cli play: --seconds needs a whole number of seconds\n%s", kPlayUsage);
                return CLI_USAGE;
            }
        } else if (!std::strcmp(argv[i], "--no-audio")) {
            noAudio = true;
        } else if (!std::strcmp(argv[i], "--trace")) {
            trace = true;
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "qt350-cli play: unexpected argument '%s'\n%s", argv[i], kPlayUsage);
            return CLI_USAGE;
        }
    }
    if (!path) {
        std::fputs(kPlayUsage, stderr);
        return CLI_USAGE;
    }

    FILE* out = TakeResultStream();
    CESVMediaPlayer::SetTraceEnabled(trace);
    // Without a sound device the output still keeps the recording's time.
    CEngine engine(!noAudio);
    engine.player.Start(&engine.front, &engine.rear);
    // Timing starts before Open, so elapsed seconds include the time spent opening.
    const Clock::time_point start = Clock::now();
    if (!engine.player.Open(path, 0)) {
        engine.player.Stop();
        std::fprintf(stderr, "qt350-cli play: cannot open '%s' as a recording\n", path);
        return CLI_NOT_OPENED;
    }
    std::fprintf(out, "open %s duration=%dms channels=%d fps=%d/%d sound=%s\n", path, engine.player.m_nDurationMs.load(),
                 engine.player.GetChannelCount(), engine.player.GetFrameRate(0), engine.player.GetFrameRate(1),
                 engine.waveBox.IsOpen() ? "device" : "clock");
    std::fflush(out);

    auto status = [&](const char* what) {
        std::fprintf(out, "%s t=%.3fs position=%dms front=%d rear=%d audio=%ld text=%d\n", what, SecondsSince(start),
                     engine.player.GetPositionMs(), engine.front.GetPictureCount(), engine.rear.GetPictureCount(),
                     engine.player.GetMediaSync().GetTakenCount(), engine.textCount.load());
        std::fflush(out);
    };

    // Status lines are due at 1 s, 2 s and so on; polling every 10 ms, each appears within about
    // 10 ms of its second. With --seconds 0 the first poll stops the run before any play line.
    int nextLine = 1;
    bool limitReached = false;
    while (!engine.ended.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = SecondsSince(start);
        if (elapsed >= nextLine) {
            status("play");
            ++nextLine;
        }
        if (seconds >= 0 && elapsed >= seconds) {
            limitReached = true;
            break;
        }
    }
    // The final line reads stopped when the --seconds limit ended the run, and end when the
    // player's end event did.
    engine.player.Pause();
    engine.player.Close();
    status(limitReached ? "stopped" : "end");
    engine.player.Stop();
    return CLI_OK;
}

int RunSnapshotCommand(int argc, char** argv)
{
    const char* path = nullptr;
    const char* base = nullptr;
    int atMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--at-ms") && i + 1 < argc) {
            if (!ParseNonNegative(argv[++i], &atMs)) {
                std::fprintf(stderr, "qt350-cli snapshot: --at-ms needs a whole number of milliseconds\n%s", kSnapshotUsage);
                return CLI_USAGE;
            }
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            base = argv[++i];
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "qt350-cli snapshot: unexpected argument '%s'\n%s", argv[i], kSnapshotUsage);
            return CLI_USAGE;
        }
    }
    // FILE, a non-empty --out and --at-ms are all required; atMs stays -1 when --at-ms is missing.
    if (!path || !base || !*base || atMs < 0) {
        std::fputs(kSnapshotUsage, stderr);
        return CLI_USAGE;
    }

    FILE* out = TakeResultStream();
    CESVMediaPlayer::SetTraceEnabled(false);
    CEngine engine(false); // a snapshot is silent
    engine.player.Start(&engine.front, &engine.rear);
    // The player stops itself once the front picture of the time asked, and the rear picture
    // read with it, are shown; set before Open so that no picture can slip past.
    engine.player.PauseAtMs(atMs);
    if (!engine.player.Open(path, 0)) {
        engine.player.Stop();
        std::fprintf(stderr, "qt350-cli snapshot: cannot open '%s' as a recording\n", path);
        return CLI_NOT_OPENED;
    }
    // The rear picture is saved when channel 1 has a frame rate or the player reports two
    // channels.
    const bool twoCameras = engine.player.GetFrameRate(1) != 0 || engine.player.GetChannelCount() == 2;
    // The camera puts a key picture on every whole second: seeking to the second of the time
    // asked lands on one, and the pictures from there are counted exactly.
    if (atMs >= 1000)
        engine.player.SeekToMs(atMs / 1000 * 1000);
    while (engine.player.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Success needs both no end event and the player still in the open state; otherwise the time
    // asked lay beyond the recording.
    const bool done = !engine.ended.load() && engine.player.m_nState.load() == CESVMediaPlayer::kStateOpen;
    int result = CLI_OK;
    if (!done) {
        std::fprintf(stderr, "qt350-cli snapshot: the recording ended before %d ms (duration %d ms)\n", atMs,
                     engine.player.m_nDurationMs.load());
        result = CLI_OUTPUT_FAILED;
    } else {
        const std::string frontPath = std::string(base) + "_front.jpg";
        if (engine.player.Capture(0, frontPath.c_str())) {
            std::fprintf(out, "%s position=%dms\n", frontPath.c_str(), engine.player.GetPositionMs());
        } else {
            std::fprintf(stderr, "qt350-cli snapshot: cannot write '%s'\n", frontPath.c_str());
            result = CLI_OUTPUT_FAILED;
        }
        // A failed front capture still tries the rear; either failure sets CLI_OUTPUT_FAILED while
        // the other file may still be written.
        if (twoCameras) {
            const std::string rearPath = std::string(base) + "_rear.jpg";
            if (engine.player.Capture(1, rearPath.c_str())) {
                std::fprintf(out, "%s position=%dms\n", rearPath.c_str(), engine.player.GetPositionMs());
            } else {
                std::fprintf(stderr, "qt350-cli snapshot: cannot write '%s'\n", rearPath.c_str());
                result = CLI_OUTPUT_FAILED;
            }
        }
    }
    // Close and Stop run on both paths, so the player is stopped before engine goes out of scope.
    engine.player.Close();
    engine.player.Stop();
    return result;
}
