/*
 * Gathers recordings from each card folder or file argument, reads their telemetry in parallel and
 * finds brake and impact events with the given thresholds. It prints one JSON object per event,
 * sorted by time. Results go into slots indexed by path, so errors come out in argument order. An
 * unreadable file sets the exit code to CLI_NOT_OPENED, but the events of the other files are
 * still printed.
 */
#include "cli/EventsCommand.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/RecordingCommands.h"
#include "evidence/EventScan.h"
#include "media/CameraTime.h"

namespace {

// Passes only when strtod consumes all of the text without a range error and the value lies in
// [low, high]; the negated comparisons also reject NaN, which fails both. Example: "1.5x" stops at
// 'x' and fails.
bool ParseNumber(const char* text, double low, double high, double* out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (!*text || *end || errno || !(value >= low) || !(value <= high))
        return false;
    *out = value;
    return true;
}

int Usage(const char* message)
{
    std::fprintf(stderr, "qt350-cli events: %s (see qt350-cli --help)\n", message);
    return CLI_USAGE;
}

} // namespace

int RunEventsCommand(int argc, char** argv, FILE* out)
{
    CEventThresholds thresholds;
    double offset = kCameraUtcOffsetMinutes;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Picks the field each numeric option writes. Only --utc-offset is range-checked as
        // minutes in [-720, 840]; the thresholds take 0.001 to 100000.
        double* target = a == "--g-threshold" ? &thresholds.m_dGChange
                         : a == "--brake"     ? &thresholds.m_dBrakeKmhPerS
                         : a == "--utc-offset" ? &offset
                                               : nullptr;
        if (target) {
            const bool minutes = target == &offset;
            // Example: --utc-offset 90.5 parses, but it differs from its int cast 90, so it is
            // rejected.
            if (i + 1 >= argc || !ParseNumber(argv[++i], minutes ? -720 : 0.001, minutes ? 840 : 100000, target)
                || (minutes && offset != static_cast<int>(offset)))
                return Usage((a + (minutes ? " takes whole minutes from -720 to 840" : " takes a number above 0")).c_str());
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("unknown option " + a).c_str());
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty())
        return Usage("expected a card folder or recordings");

    std::vector<std::string> paths;
    for (const std::string& input : inputs) {
        std::vector<std::string> listed = ListCardRecordings(input);
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    // Read in parallel, reported in the order of the paths.
    std::vector<std::vector<CFoundEvent>> found(paths.size());
    std::vector<std::string> errors(paths.size());
    // Each callback writes only index i of found and errors, so the shared vectors are filled
    // without locking.
    ReadTelemetryInParallel(paths, [&](std::size_t i, const CRecordingTelemetry* telemetry, const std::string& error) {
        // A file that cannot be read at all is named for that, not for what it is not.
        errors[i] = WhyUnreadable(paths[i].c_str());
        if (!errors[i].empty())
            return;
        if (telemetry)
            found[i] = FindEvents(*telemetry, thresholds);
        else
            errors[i] = error;
    });
    int status = CLI_OK;
    std::vector<CFoundEvent> events;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!errors[i].empty()) {
            std::fprintf(stderr, "qt350-cli events: %s\n", errors[i].c_str());
            status = CLI_NOT_OPENED;
        }
        events.insert(events.end(), found[i].begin(), found[i].end());
    }
    SortEventsByTime(&events);
    // The offset was checked to be whole, so the cast loses nothing; utc and local print the same
    // instant, local shifted by these minutes.
    const int minutes = static_cast<int>(offset);
    for (const CFoundEvent& e : events) {
        // Fields whose data is missing are printed as JSON null; peakUnit is km/h/s for brake
        // events and g-counts for every other kind.
        std::string line = "{\"kind\":\"" + std::string(EventKindName(e.m_eKind)) + "\",\"file\":" + JsonString(e.m_strPath)
                           + ",\"timeMs\":" + std::to_string(e.m_llTimeMs);
        line += ",\"utc\":" + (e.m_bHasUtc ? "\"" + IsoTimeText(e.m_llUtcMs, 0, 3) + "\"" : std::string("null"));
        line += ",\"local\":" + (e.m_bHasUtc ? "\"" + IsoTimeText(e.m_llUtcMs, minutes, 3) + "\"" : std::string("null"));
        line += ",\"peak\":" + JsonNumber(e.m_dPeak);
        line += std::string(",\"peakUnit\":\"") + (e.m_eKind == EVENT_KIND_BRAKE ? "km/h/s" : "g-counts") + "\"";
        line += ",\"speedBefore\":" + (e.m_bHasSpeed ? JsonNumber(e.m_dSpeedBefore) : std::string("null"));
        line += ",\"speedAfter\":" + (e.m_bHasSpeed ? JsonNumber(e.m_dSpeedAfter) : std::string("null"));
        line += ",\"latitude\":" + (e.m_bHasPosition ? JsonNumber(e.m_dLatitude) : std::string("null"));
        line += ",\"longitude\":" + (e.m_bHasPosition ? JsonNumber(e.m_dLongitude) : std::string("null"));
        std::fprintf(out, "%s}\n", line.c_str());
    }
    if (!Finish(out))
        return CLI_OUTPUT_FAILED;
    return status;
}
