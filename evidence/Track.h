// The car's track as others read it: GPX 1.1 and KML of the valid GPS fixes of one or more
// recordings, one segment per recording, with UTC times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/TextData.h"

struct CTrackSegment {
    std::string m_strName;            // the recording's file name
    std::vector<CGPSData> m_arrFixes; // valid fixes, in recording order
};

// The valid fixes of a whole recording. False with a reason when it cannot be opened.
bool ReadRecordingTrack(const std::string& path, CTrackSegment* segment, std::string* error);

// "2024-03-08T22:05:03Z"; empty for a fix without a real date and time.
std::string FixUtcText(const CGPSData& fix);

std::string MakeGpxText(const std::vector<CTrackSegment>& segments, const char* creator);
std::string MakeKmlText(const std::vector<CTrackSegment>& segments, const char* name);
