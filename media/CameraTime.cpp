/*
 * Converts between calendar fields and seconds since 1970 with std::chrono's civil calendar, reads
 * the camera's time out of a recording's file name, and formats UTC instants as text.
 * RecordingNameTime finds the two fields by their "_" positions, reads digits with Number and
 * leaves all range checks to CivilToSeconds. RecordingNameUtc shifts that result by the fixed
 * camera offset, and the two text functions shift by a caller's offset, then split the result with
 * CivilFromSeconds.
 */
#include "media/CameraTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// count characters of text from offset, all digits; -1 otherwise.
int Number(const std::string& text, std::size_t offset, std::size_t count)
{
    // The bounds check comes first, so a short name gives -1 instead of a read past its end;
    // callers read at most four digits, so value cannot overflow.
    if (offset + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

bool CivilToSeconds(const CCivilTime& time, std::int64_t* seconds)
{
    using namespace std::chrono;
    // Month and day are checked before they are converted to unsigned, where a negative int would
    // wrap to a large value; date.ok() then rejects days such as 31 April.
    if (time.m_nMonth < 1 || time.m_nMonth > 12 || time.m_nDay < 1 || time.m_nDay > 31)
        return false;
    const year_month_day date{year{time.m_nYear}, month{static_cast<unsigned>(time.m_nMonth)},
                              day{static_cast<unsigned>(time.m_nDay)}};
    if (!date.ok() || time.m_nHour < 0 || time.m_nHour > 23 || time.m_nMinute < 0 || time.m_nMinute > 59
        || time.m_nSecond < 0 || time.m_nSecond > 59)
        return false;
    const sys_seconds at = sys_days{date} + hours{time.m_nHour} + minutes{time.m_nMinute} + std::chrono::seconds{time.m_nSecond};
    *seconds = at.time_since_epoch().count();
    return true;
}

CCivilTime CivilFromSeconds(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds{seconds}};
    // floor rather than truncation puts times before 1970 on the previous day: -1 gives 1969-12-31
    // 23:59:59.
    const sys_days date = floor<days>(at);
    const year_month_day ymd{date};
    const hh_mm_ss<std::chrono::seconds> clock{at - date};
    CCivilTime out;
    out.m_nYear = static_cast<int>(ymd.year());
    out.m_nMonth = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.m_nDay = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.m_nHour = static_cast<int>(clock.hours().count());
    out.m_nMinute = static_cast<int>(clock.minutes().count());
    out.m_nSecond = static_cast<int>(clock.seconds().count());
    return out;
}

bool RecordingNameTime(const std::string& path, std::int64_t* cameraSeconds)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Field 1 lies between the first and second "_", field 2 after the second, up to the next "_"
    // or the extension.
    const std::size_t first = name.find('_');
    const std::size_t second = first == std::string::npos ? first : name.find('_', first + 1);
    // In "REC_20240309_070504_F.AVI" the underscores sit at 3 and 12, nine apart, and the field
    // after them ends at 19, seven past 12. A name with no "_" also fails here, since second then
    // equals first.
    if (second != first + 9)
        return false;
    const std::size_t end = name.find_first_of("_.", second + 1);
    if ((end == std::string::npos ? name.size() : end) != second + 7)
        return false;
    CCivilTime time;
    time.m_nYear = Number(name, first + 1, 4);
    time.m_nMonth = Number(name, first + 5, 2);
    time.m_nDay = Number(name, first + 7, 2);
    time.m_nHour = Number(name, second + 1, 2);
    time.m_nMinute = Number(name, second + 3, 2);
    time.m_nSecond = Number(name, second + 5, 2);
    // Number gives -1 for a non-digit; CivilToSeconds rejects -1 as a month, day, hour, minute or
    // second, but -1 would be a valid year, so only the year is checked here.
    return time.m_nYear >= 0 && CivilToSeconds(time, cameraSeconds);
}

bool RecordingNameUtc(const std::string& name, std::int64_t* utcSeconds)
{
    std::int64_t camera = 0;
    if (!RecordingNameTime(name, &camera))
        return false;
    *utcSeconds = camera - kCameraUtcOffsetMinutes * 60;
    return true;
}

std::string IsoTimeText(std::int64_t utcMs, int offsetMinutes, int fractionDigits)
{
    // The offset is applied first, so the fields show the local clock; the split into seconds
    // floors toward negative infinity, so ms = -1 gives seconds -1 and millis 999.
    const std::int64_t ms = utcMs + std::int64_t(offsetMinutes) * 60000;
    const std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    const int millis = static_cast<int>(ms - seconds * 1000);
    const CCivilTime t = CivilFromSeconds(seconds);
    char fraction[16] = "";
    // fractionDigits 1 to 3 all give three digits, and anything above 3 gives six, the last three
    // zeros.
    if (fractionDigits > 0)
        std::snprintf(fraction, sizeof fraction, ".%03d%s", millis, fractionDigits > 3 ? "000" : "");
    char zone[16] = "Z";
    // The zone is "Z" only at offset 0; e.g. -90 gives "-01:30".
    if (offsetMinutes != 0) {
        const int a = std::abs(offsetMinutes);
        std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
    }
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s%s", t.m_nYear, t.m_nMonth, t.m_nDay, t.m_nHour,
                  t.m_nMinute, t.m_nSecond, fraction, zone);
    return text;
}

std::string LocalTimeText(std::int64_t utcSeconds, int utcOffsetMinutes)
{
    const CCivilTime t = CivilFromSeconds(utcSeconds + static_cast<std::int64_t>(utcOffsetMinutes) * 60);
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", t.m_nYear, t.m_nMonth, t.m_nDay, t.m_nHour, t.m_nMinute,
                  t.m_nSecond);
    return text;
}
