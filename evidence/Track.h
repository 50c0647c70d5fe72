// The car's track as others read it: GPX 1.1 and KML of the valid GPS fixes of one or more
// recordings, one segment per recording, with UTC times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/TextData.h"

struct CTrackSegment {
    std::string m_strName;            // the recording's file name
    std::vector<CGPSData> m_arrFixes; // complete fixes with status A, in recording order
};

// The valid fixes of a whole recording. False with a reason when it cannot be opened.
bool ReadRecordingTrack(const std::string& path, CTrackSegment* segment, std::string* error);

// Whether a text record is a complete GPS fix with status A; the fix is parsed into out.
bool ParseValidFix(const char* text, int length, CGPSData* out);

// Seconds since 1970 (UTC) of a fix from its sentence's own date and time (the stored hour
// carries the display's +9 hours, taken off here). False when the date or time is not a real one.
bool FixUtcSeconds(const CGPSData& fix, std::int64_t* seconds);
// "2024-03-08T22:05:03Z"; empty for a fix without a real date and time.
std::string FixUtcText(const CGPSData& fix);

std::string MakeGpxText(const std::vector<CTrackSegment>& segments, const char* creator);
std::string MakeKmlText(const std::vector<CTrackSegment>& segments, const char* name);
