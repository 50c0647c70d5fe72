// When two recordings are one drive: the camera writes a drive in pieces of a minute or so, each
// starting within a few seconds of the end of the one before. The trips of the list and the
// joined clip export share this rule.
#pragma once

#include <cstdint>

// Farthest the start of a recording may be from the end of the one before (either way) for both
// to be one drive.
constexpr int kRecordingJoinMs = 3000;

// Whether a recording starting at nextStartMs follows one that started at startMs and lasted
// durationMs (camera times, any common origin).
constexpr bool RecordingFollows(std::int64_t startMs, std::int64_t durationMs, std::int64_t nextStartMs)
{
    const std::int64_t gap = nextStartMs - (startMs + durationMs);
    return gap >= -kRecordingJoinMs && gap <= kRecordingJoinMs;
}
