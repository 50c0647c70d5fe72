// qt350-make-card: writes a sample SD card folder, or a single sample recording.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tools/MadeCardCache.h"
#include "tools/SampleContent.h"
#include "tools/SampleRecording.h"

namespace {

// The help text. Every number limit it gives matches a check in main below.
const char kUsage[] =
    "Usage: qt350-make-card OUT_DIR [options]\n"
    "       qt350-make-card --recording FILE [options]\n"
    "\n"
    "Writes a sample SD card of the QT350 dash camera into OUT_DIR: the folders DRIVING, EVENT,\n"
    "PARKING and USER with recordings (front and rear camera, PARKING front only) and\n"
    "SETTING/blackbox.cfg. With --recording, writes one recording to FILE instead.\n"
    "The output is the same, byte for byte, every time it is made with the same options.\n"
    "\n"
    "Options:\n"
    "  --recordings N       recordings per folder (default 2)\n"
    "  --seconds S          seconds per recording, may have decimals, rounded to whole\n"
    "                       pictures (default 3)\n"
    "  --front WxH          front picture size (default 1280x720)\n"
    "  --rear WxH|none      rear picture size, or none for a one-camera card (default 640x360)\n"
    "  --fps N              frames per second, 1 to 60 (default 30)\n"
    "  --bitrate KBPS       front video bitrate in kbit/s (default 1200)\n"
    "  --rear-bitrate KBPS  rear video bitrate (default: the front's, scaled by picture area)\n"
    "  --crf Q              constant quality 0 (best) to 51 instead of the bitrates\n"
    "  --preset NAME        x264 speed preset, e.g. ultrafast, veryfast, medium (default veryfast)\n"
    "  --grain N            picture noise 0 to 50 (default 0); makes large recordings possible,\n"
    "                       e.g. --seconds 60 --front 1920x1080 --bitrate 12000 --grain 12\n"
    "  --start YYYYMMDD_HHMMSS  camera (Korean) time of the first driving recording, or of the\n"
    "                       recording with --recording (default 20240309_070503)\n"
    "  --kind K             with --recording: driving, event, parking or user (default driving);\n"
    "                       event adds a G-sensor bump, parking stands still\n"
    "  --impact-at S        a G-sensor bump (as in the event recordings) from the first sample at\n"
    "                       or after S seconds into the recording (may have decimals)\n"
    "  --hard-stop-at S     from the GPS fix of whole second S on, the car brakes at 25 km/h\n"
    "                       a second to a stop\n"
    "                       (on a card, --impact-at and --hard-stop-at go to the oldest\n"
    "                       driving recording only)\n"
    "  --no-audio           no sound stream\n"
    "  --no-text            no telemetry text stream\n"
    "  --no-index           leave out the idx1 index\n"
    "  --cut PERCENT        cut each recording there (1 to 99), as when the power went while the\n"
    "                       camera wrote it\n"
    "  --unfinished         leave the RIFF and movie list sizes 0 and write no index, as the\n"
    "                       camera leaves a recording it never finished\n"
    "                       (on a card, --cut and --unfinished damage the newest driving\n"
    "                       recording only)\n"
    "  --help               show this text\n"
    "\n"
    "With QT350_CARD_CACHE set to a folder, what is made is kept there and copied out again when\n"
    "the same options are given (test runs ask for the same card many times).\n"
    "\n"
    "Exit status: 0 on success, 1 when writing failed, 2 for a wrong command line.\n";

void ReportCard(std::size_t recordings, const std::string& folder)
{
    // Printed for a fresh card and for one copied from the cache alike, so the output does not
    // show which happened.
    std::printf("qt350-make-card: wrote %zu recordings and SETTING/blackbox.cfg to %s\n", recordings, folder.c_str());
}

// Reports a command-line mistake on stderr and returns the exit status 2, so callers can write
// return Usage(...).
int Usage(const std::string& message)
{
    std::fprintf(stderr, "qt350-make-card: %s\nTry 'qt350-make-card --help'.\n", message.c_str());
    return 2;
}

// Parses a whole decimal number in [low, high]. Empty text, trailing characters such as "12x", and
// values out of range (errno set by strtoll) all fail. Leading spaces and a sign are still
// accepted by strtoll, and *out is only written on success.
bool ParseInt(const std::string& text, long long low, long long high, int* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Splits at the first 'x': "1280x720" gives 1280 and 720. "x720", "1280" and "1280x" fail, each
// side being limited to 1..100000. Evenness and the real limits are checked later by the recording
// maker.
bool ParseSize(const std::string& text, int* width, int* height)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    return ParseInt(text.substr(0, x), 1, 100000, width) && ParseInt(text.substr(x + 1), 1, 100000, height);
}

} // namespace

int main(int argc, char** argv)
{
    CSampleCardOptions card;
    // The built-in default start; --start overwrites it.
    CSampleTime::Parse(SampleContent::kCardStart, &card.start);
    std::string outDir, recordingPath, kind = "driving";
    std::vector<std::string> args(argv + 1, argv + argc);
    // The cache key: every option in the order given, each followed by its value, but not OUT_DIR
    // nor the file after --recording. For example, "--fps 25" adds "--fps" and "25", and giving
    // the same options in another order makes another key.
    std::vector<std::string> options; // all but where the output goes
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t first = i;
        const std::string& a = args[i];
        // --help wins wherever it stands, even after an invalid option, because it is handled
        // before anything else in its turn.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Takes the following argument as this option's value and advances i past it, so the
        // insert below copies the option together with its value.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        CSampleRecordingOptions& r = card.recording;
        if (a == "--no-audio") {
            r.audio = false;
        } else if (a == "--no-text") {
            r.text = false;
        } else if (a == "--no-index") {
            r.index = false;
        } else if (a == "--unfinished") {
            r.unfinished = true;
        } else if (a.rfind("--", 0) == 0) {
            if (!value(&v))
                return Usage("option " + a + " needs a value");
            if (a == "--recordings") {
                if (!ParseInt(v, 0, 1000, &card.recordingsPerFolder))
                    return Usage("--recordings takes a number from 0 to 1000, not '" + v + "'");
            } else if (a == "--seconds") {
                char* end = nullptr;
                r.seconds = std::strtod(v.c_str(), &end);
                // !(r.seconds > 0) also rejects "nan", which strtod accepts.
                if (v.empty() || *end || !(r.seconds > 0) || r.seconds > 3600)
                    return Usage("--seconds takes a number of seconds above 0 and at most 3600, not '" + v + "'");
            } else if (a == "--front") {
                if (!ParseSize(v, &r.frontWidth, &r.frontHeight))
                    return Usage("--front takes a size like 1280x720, not '" + v + "'");
            } else if (a == "--rear") {
                if (v == "none") {
                    r.rearWidth = r.rearHeight = 0;
                } else if (!ParseSize(v, &r.rearWidth, &r.rearHeight)) {
                    return Usage("--rear takes a size like 640x360 or none, not '" + v + "'");
                }
            } else if (a == "--fps") {
                if (!ParseInt(v, 1, 60, &r.framesPerSecond))
                    return Usage("--fps takes a number from 1 to 60, not '" + v + "'");
            } else if (a == "--bitrate") {
                if (!ParseInt(v, 10, 200000, &r.frontKbps))
                    return Usage("--bitrate takes kbit/s from 10 to 200000, not '" + v + "'");
            } else if (a == "--rear-bitrate") {
                if (!ParseInt(v, 10, 200000, &r.rearKbps))
                    return Usage("--rear-bitrate takes kbit/s from 10 to 200000, not '" + v + "'");
            } else if (a == "--crf") {
                if (!ParseInt(v, 0, 51, &r.crf))
                    return Usage("--crf takes a number from 0 to 51, not '" + v + "'");
            } else if (a == "--cut") {
                char* end = nullptr;
                r.cutPercent = std::strtod(v.c_str(), &end);
                if (v.empty() || *end || !(r.cutPercent >= 1) || r.cutPercent > 99)
                    return Usage("--cut takes a percentage from 1 to 99, not '" + v + "'");
            } else if (a == "--impact-at") {
                char* end = nullptr;
                const double at = std::strtod(v.c_str(), &end);
                if (v.empty() || *end || !(at >= 0) || at > 3600)
                    return Usage("--impact-at takes seconds from 0 to 3600, not '" + v + "'");
                // Stored in whole milliseconds: 2.5 becomes 2500.
                r.impactAtMs = static_cast<int>(std::lround(at * 1000));
            } else if (a == "--hard-stop-at") {
                if (!ParseInt(v, 0, 3600, &r.hardStopAtSecond))
                    return Usage("--hard-stop-at takes whole seconds from 0 to 3600, not '" + v + "'");
            } else if (a == "--grain") {
                if (!ParseInt(v, 0, 50, &r.grain))
                    return Usage("--grain takes a number from 0 to 50, not '" + v + "'");
            } else if (a == "--preset") {
                r.preset = v;
            } else if (a == "--start") {
                if (!CSampleTime::Parse(v, &card.start))
                    return Usage("--start takes a time like 20240309_070503 (years 2000 to 2069), not '" + v + "'");
            } else if (a == "--kind") {
                kind = v;
                if (kind != "driving" && kind != "event" && kind != "parking" && kind != "user")
                    return Usage("--kind takes driving, event, parking or user, not '" + v + "'");
            } else if (a == "--recording") {
                recordingPath = v;
                // Only the word --recording goes into the key, so a card and a single recording
                // with the same other options get different entries while the path itself plays no
                // part.
                options.push_back(a);
                continue;
            } else {
                return Usage("unknown option " + a);
            }
        } else if (outDir.empty()) {
            outDir = a;
            continue;
        } else {
            return Usage("more than one output folder given");
        }
        // Copies the argument at first and, for options with a value, the value that value() moved
        // i onto.
        options.insert(options.end(), args.begin() + static_cast<long>(first), args.begin() + static_cast<long>(i) + 1);
    }
    // Exactly one of OUT_DIR and --recording FILE must be given; both or neither is a usage error.
    if (outDir.empty() == recordingPath.empty())
        return Usage("give either OUT_DIR or --recording FILE");

    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are noise here
    const CMadeCardCache cache(options);
    const std::string& output = recordingPath.empty() ? outDir : recordingPath;
    std::size_t made = 0;
    // On a hit the cached copy is the whole result. A card reports its recording count, and a
    // single recording prints nothing, as when it is freshly made.
    if (cache.CopyOut(output, &made)) {
        if (recordingPath.empty())
            ReportCard(made, outDir);
        return 0;
    }
    // Only a card folder that holds nothing but what is made now is kept.
    std::error_code ec;
    // Decided before anything is written: a card folder that already existed may hold other files
    // that the cache entry must not pick up. A single recording is always kept.
    const bool keepable = !recordingPath.empty() || !std::filesystem::exists(outDir, ec);
    std::string error;
    if (!recordingPath.empty()) {
        CSampleRecordingOptions r = card.recording;
        r.start = card.start;
        // The kind names were checked during parsing, so the last branch is only reached by
        // "driving".
        r.kind = kind == "event" ? SAMPLE_EVENT : kind == "parking" ? SAMPLE_PARKING : kind == "user" ? SAMPLE_USER
                                                                                                     : SAMPLE_DRIVING;
        if (!WriteSampleRecording(recordingPath, r, &error)) {
            std::fprintf(stderr, "qt350-make-card: %s: %s\n", recordingPath.c_str(), error.c_str());
            return 1;
        }
        // A single recording is kept with a count of 1.
        cache.Keep(output, 1);
        return 0;
    }
    std::vector<std::string> written;
    // written collects each recording's path; its size is the count that is reported and kept.
    if (!WriteSampleCard(outDir, card, &error, &written)) {
        std::fprintf(stderr, "qt350-make-card: %s\n", error.c_str());
        return 1;
    }
    // A card written into a folder that existed before is still reported, but not cached.
    if (keepable)
        cache.Keep(output, written.size());
    ReportCard(written.size(), outDir);
    return 0;
}
