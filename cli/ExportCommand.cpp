/*
 * Implements export, which cuts one clip from one or more recordings through CClipExporter, and
 * gpx and kml, which render the GPS track of each recording as one document. Export parses options
 * into a CClipRequest and sets a cancel flag on SIGINT, SIGTERM and SIGHUP. It maps each
 * EClipExportResult to a message and an exit code, and for a full or partial clip prints one JSON
 * object describing it. gpx and kml share RunTrackCommand and differ only in the text maker passed
 * in.
 */
#include "cli/ExportCommand.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/Output.h"
#include "cli/RecordingCommands.h"
#include "evidence/ClipExport.h"
#include "evidence/Track.h"

namespace {

// Cancel flag handed to Export; the signal handler sets it asynchronously, hence atomic.
std::atomic<bool> g_bInterrupted{false};

void OnInterrupt(int) { g_bInterrupted = true; }

// Only a non-negative decimal whole number that strtoll consumes entirely passes; "12ms", "" and
// "-5" fail, and a value out of range fails through errno.
bool ParseMs(const char* text, std::int64_t* value)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || parsed < 0)
        return false;
    *value = parsed;
    return true;
}

} // namespace

int RunExportCommand(int argc, char** argv, FILE* out)
{
    CClipRequest request;
    // Without --to the end defaults to LLONG_MAX, which is above any --from, so the order check
    // below passes.
    request.m_llToMs = LLONG_MAX;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--from" || arg == "--to") {
            std::int64_t* to = arg == "--from" ? &request.m_llFromMs : &request.m_llToMs;
            // The value is read from argv[i + 1], and i is advanced only after it parses.
            if (i + 1 >= argc || !ParseMs(argv[i + 1], to)) {
                std::fprintf(stderr, "qt350-cli export: %s takes milliseconds (a whole number from 0)\n", arg.c_str());
                return CLI_USAGE;
            }
            ++i;
        } else if (arg == "--layout" || arg == "--utc-offset-minutes" || arg == "--speed-unit") {
            // The three value options share one parse. A missing value becomes an empty string
            // that matches nothing and falls through to the error. strtol runs for all three, but
            // its result is used only for the offset.
            const std::string value = i + 1 < argc ? argv[i + 1] : "";
            char* end = nullptr;
            const long minutes = std::strtol(value.c_str(), &end, 10);
            if (arg == "--layout" && (value == "pip" || value == "side"))
                request.m_eLayout = value == "pip" ? SHARE_LAYOUT_PIP : SHARE_LAYOUT_SIDE;
            else if (arg == "--speed-unit" && (value == "kmh" || value == "mph"))
                request.m_bMph = value == "mph";
            else if (arg == "--utc-offset-minutes" && !value.empty() && !*end && minutes >= -14 * 60 && minutes <= 14 * 60)
                request.m_nUtcOffsetMinutes = static_cast<int>(minutes);
            else {
                std::fprintf(stderr, "qt350-cli export: %s takes %s\n", arg.c_str(),
                             arg == "--layout" ? "pip or side" : arg == "--speed-unit" ? "kmh or mph" : "minutes from -840 to 840");
                return CLI_USAGE;
            }
            ++i;
        } else if (arg == "--share") {
            request.m_bShare = true;
        } else if (arg == "--keep-partial") {
            request.m_bKeepRead = true;
        } else if (arg == "--kml") {
            request.m_bKml = true;
        } else if (arg == "--no-gpx") {
            request.m_bGpx = false;
        } else if (arg == "--no-sha256") {
            request.m_bSha256 = false;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "qt350-cli export: unknown option %s (see qt350-cli --help)\n", arg.c_str());
            return CLI_USAGE;
        } else {
            positional.push_back(arg);
        }
    }
    // The last positional is always the output path, and every earlier one is a source in the
    // given order, so at least two are needed.
    if (positional.size() < 2) {
        std::fprintf(stderr, "qt350-cli export: expected one or more FILEs and OUT.mp4 (see qt350-cli --help)\n");
        return CLI_USAGE;
    }
    request.m_strOutPath = positional.back();
    positional.pop_back();
    request.m_arrSources = positional;
    // Equal --from and --to are rejected too, since the span would be empty.
    if (request.m_llToMs <= request.m_llFromMs) {
        std::fprintf(stderr, "qt350-cli export: --to must lie after --from\n");
        return CLI_USAGE;
    }

    // Limits FFmpeg's own logging to errors so it does not mix with the command's messages.
    av_log_set_level(AV_LOG_ERROR);
    // An interrupted export removes its half-written files on the way out.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr); // the terminal closed
    CClipExporter exporter;
    CClipResult result;
    const EClipExportResult rc = exporter.Export(request, &result, {}, &g_bInterrupted);
    // A partial clip falls through to the JSON output; every other failure returns here with its
    // own exit code.
    switch (rc) {
    case CLIP_EXPORT_OK:
        break;
    case CLIP_EXPORT_PARTIAL:
        std::fprintf(stderr, "qt350-cli export: %s\nqt350-cli export: kept what was read: the clip ends at %lld ms\n",
                     result.m_strError.c_str(), static_cast<long long>(result.m_llEndMs));
        break;
    case CLIP_EXPORT_NOT_CONSECUTIVE:
        std::fprintf(stderr, "qt350-cli export: %s\n", result.m_strError.c_str());
        return CLI_USAGE;
    case CLIP_EXPORT_CANCELLED:
        std::fprintf(stderr, "qt350-cli export: interrupted; nothing was written\n");
        return kCliInterrupted;
    case CLIP_EXPORT_BAD_SPAN:
        std::fprintf(stderr, "qt350-cli export: %s\n", result.m_strError.c_str());
        return CLI_USAGE;
    case CLIP_EXPORT_NOT_OPENED:
        std::fprintf(stderr, "qt350-cli export: %s\n", result.m_strError.c_str());
        return CLI_NOT_OPENED;
    case CLIP_EXPORT_WRITE_FAILED:
        std::fprintf(stderr, "qt350-cli export: %s\n", result.m_strError.c_str());
        return CLI_OUTPUT_FAILED;
    }
    // The clip may begin at a key picture before --from; with --share the notice is not printed.
    if (result.m_llStartMs < request.m_llFromMs && !request.m_bShare)
        std::fprintf(stderr, "qt350-cli export: the clip starts at the key picture at %lld ms, before %lld ms\n",
                     static_cast<long long>(result.m_llStartMs), static_cast<long long>(request.m_llFromMs));
    std::string files;
    for (const std::string& file : result.m_arrWritten)
        files += (files.empty() ? "" : ",") + JsonString(file);
    std::fprintf(out,
                 "{\"out\":%s,\"startMs\":%lld,\"endMs\":%lld,\"startFrame\":%lld,\"endFrame\":%lld,\"rear\":%s,"
                 "\"sound\":%s,\"fixes\":%d,\"creationTime\":%s,\"complete\":%s,\"files\":[%s]}\n",
                 JsonString(request.m_strOutPath).c_str(), static_cast<long long>(result.m_llStartMs),
                 static_cast<long long>(result.m_llEndMs), static_cast<long long>(result.m_llStartFrame),
                 static_cast<long long>(result.m_llEndFrame), result.m_bRear ? "true" : "false",
                 result.m_bSound ? "true" : "false", result.m_nFixes, JsonString(result.m_strCreationTime).c_str(),
                 rc == CLIP_EXPORT_OK ? "true" : "false", files.c_str());
    if (!Finish(out))
        return CLI_OUTPUT_FAILED;
    // A partial clip still prints its JSON with complete false, but exits with kCliPartial rather
    // than CLI_OK.
    return rc == CLIP_EXPORT_PARTIAL ? kCliPartial : CLI_OK;
}

namespace {

// gpx and kml: the valid fixes of every FILE, one segment each, in one document. Everything is
// read first so that a bad file leaves no half-written track behind.
int RunTrackCommand(int argc, char** argv, FILE* out, const char* command,
                    std::string (*makeText)(const std::vector<CTrackSegment>&))
{
    if (argc < 2) {
        std::fprintf(stderr, "qt350-cli %s: expected one or more FILEs (see qt350-cli --help)\n", command);
        return CLI_USAGE;
    }
    // One segment slot per FILE, filled in argument order; makeText runs only once every file has
    // been read.
    std::vector<CTrackSegment> segments(static_cast<std::size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
        std::string error = WhyUnreadable(argv[i]);
        // A file is read only when WhyUnreadable finds nothing wrong; either failure prints its
        // error and returns before anything is written to out.
        if (error.empty() && ReadRecordingTrack(argv[i], &segments[static_cast<std::size_t>(i - 1)], &error))
            continue;
        std::fprintf(stderr, "qt350-cli %s: %s\n", command, error.c_str());
        return CLI_NOT_OPENED;
    }
    const std::string text = makeText(segments);
    std::fputs(text.c_str(), out);
    return Finish(out) ? CLI_OK : CLI_OUTPUT_FAILED;
}

} // namespace

int RunGpxCommand(int argc, char** argv, FILE* out)
{
    return RunTrackCommand(argc, argv, out, "gpx",
                           [](const std::vector<CTrackSegment>& segments) { return MakeGpxText(segments, "qt350-cli"); });
}

int RunKmlCommand(int argc, char** argv, FILE* out)
{
    return RunTrackCommand(argc, argv, out, "kml",
                           [](const std::vector<CTrackSegment>& segments) { return MakeKmlText(segments, "QT350 recordings"); });
}
