// Trips: recordings of one folder that follow each other, each starting within a few seconds of
// the end of the one before, as the camera writes a drive in pieces of a minute or so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/RecordingScan.h"
#include "media/CameraTime.h"
#include "media/RecordingJoin.h"

// Farthest the start of a recording may be from the end of the one before (either way) for both
// to be one trip.
constexpr int kTripJoinMs = kRecordingJoinMs;

// One recording of a trip and where its pictures begin on the trip's own time line (the sum of
// the durations before it: the trip plays without the gaps between files).
struct CTripPart {
    std::size_t m_nRow = 0;       // index in the rows given
    std::string m_strPath;
    std::int64_t m_llStartMs = 0; // camera time of its name, ms since 1970 as a zone-less time
    int m_nDurationMs = 0;
    std::int64_t m_llOffsetMs = 0;
};

struct CRecordingTrip {
    std::vector<CTripPart> m_arrParts; // oldest first
    std::int64_t m_llDurationMs = 0;   // of all parts together

    // The part playing at trip position ms (clamped to the trip) and the position inside it.
    std::size_t PartAt(std::int64_t tripMs, int* partMs) const;
};

// Reads a recording's duration in ms, as the player counts it (front frames / rate); false when
// it cannot be read.
using RecordingDurationReader = std::function<bool(const std::string& path, int* durationMs)>;
bool ReadRecordingDurationMs(const std::string& path, int* durationMs);

// Groups rows (as listed) into trips: recordings of one folder ordered by the time in their names,
// joined while each starts within kTripJoinMs of the previous one's end. Trips come newest first.
// A row whose name has no time or whose duration cannot be read is a trip of its own, after the
// others, in row order.
std::vector<CRecordingTrip> GroupRecordingTrips(const std::vector<CRecordingRow>& rows,
                                                const RecordingDurationReader& readDuration = ReadRecordingDurationMs);
