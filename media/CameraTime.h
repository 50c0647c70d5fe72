// The camera's clock and the times the program writes. The camera keeps Korean time (its GPS time
// UTC + 9 h) in its file names and in the hour it shows; files the program writes carry UTC. All
// calendar arithmetic goes through std::chrono here, never through the machine's time zone.
#pragma once

#include <cstdint>
#include <string>

// The camera's zone: minutes east of UTC.
constexpr int kCameraUtcOffsetMinutes = 540;

// A calendar date and time, as a clock shows it.
struct CCivilTime {
    int m_nYear = 1970;
    int m_nMonth = 1;
    int m_nDay = 1;
    int m_nHour = 0;
    int m_nMinute = 0;
    int m_nSecond = 0;
};

// Seconds since 1970 of a date and time read in a zone-less calendar; false when it is not a real
// one (no 30 February, hours 0-23, minutes and seconds 0-59).
bool CivilToSeconds(const CCivilTime& time, std::int64_t* seconds);
// The calendar date and time of seconds since 1970, in a zone-less calendar.
CCivilTime CivilFromSeconds(std::int64_t seconds);

// The camera's time in a recording's name: field 1 the date (eight digits) and field 2 the time
// (six digits) of "KIND_YYYYMMDD_HHMMSS_C.AVI", fields split at "_" as the recording list splits
// them; the folders of a path are passed over. cameraSeconds is that local time read zone-less;
// false when the fields are not a real date and time.
bool RecordingNameTime(const std::string& name, std::int64_t* cameraSeconds);
// The same time as seconds since 1970 UTC.
bool RecordingNameUtc(const std::string& name, std::int64_t* utcSeconds);

// ISO 8601 of ms since 1970 UTC: "2024-03-08T22:05:04Z" at offset 0, "2024-03-09T07:05:04+09:00"
// at +540 minutes; fractionDigits 3 adds ".500", 6 ".500000" (the milliseconds, then zeros).
std::string IsoTimeText(std::int64_t utcMs, int offsetMinutes = 0, int fractionDigits = 0);
// "YYYY.MM.DD hh:mm:ss" of seconds since 1970 UTC at the offset.
std::string LocalTimeText(std::int64_t utcSeconds, int utcOffsetMinutes);
