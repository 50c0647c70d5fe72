/*
 * Parses, stores and applies the viewer's display settings. ReadDisplayUnits checks values with
 * the parsers, WriteDisplayUnits stores the names SpeedUnitName gives, which ParseSpeedUnit
 * accepts back, and the text helpers format speeds and times at the chosen offset.
 */
#include "library/DisplayUnits.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "library/RecordingTrips.h"
#include "platform/ProfileFile.h"

namespace {

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

} // namespace

bool ParseUtcOffsetMinutes(const std::string& text, int* minutes)
{
    const std::string value = Trimmed(text);
    const char* begin = value.data();
    const char* end = begin + value.size();
    // from_chars accepts a leading minus but not a plus, so a plus is skipped here: " +330 " gives
    // 330.
    if (begin != end && *begin == '+')
        ++begin;
    int parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // Empty text, trailing characters such as "90x", overflow and values outside -720..840 all
    // fail, and *minutes keeps its old value.
    if (begin == end || result.ec != std::errc() || result.ptr != end || parsed < kMinUtcOffsetMinutes ||
        parsed > kMaxUtcOffsetMinutes)
        return false;
    *minutes = parsed;
    return true;
}

bool ParseSpeedUnit(const std::string& text, ESpeedUnit* unit)
{
    std::string value = Trimmed(text);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comparison runs on the lower-cased copy, so "KMH" and "Mph" are accepted.
    if (value == "kmh") {
        *unit = SPEED_UNIT_KMH;
        return true;
    }
    if (value == "mph") {
        *unit = SPEED_UNIT_MPH;
        return true;
    }
    return false;
}

const char* SpeedUnitName(ESpeedUnit unit)
{
    return unit == SPEED_UNIT_MPH ? "mph" : "kmh";
}

CDisplayUnits ReadDisplayUnits(const std::string& path, std::vector<std::string>* badKeys)
{
    CDisplayUnits units;
    CProfileFile file;
    // Any load result other than Ok, a missing file included, gives the defaults and reports no
    // bad keys.
    if (file.Load(path) != EProfileLoad::Ok)
        return units;
    const std::string offset = file.Get("config", "utc_offset_minutes", "");
    // An empty value counts as missing. A bad value leaves the default in place, because the
    // parser writes only on success.
    if (!offset.empty() && !ParseUtcOffsetMinutes(offset, &units.m_nUtcOffsetMinutes) && badKeys)
        badKeys->push_back("utc_offset_minutes");
    const std::string unit = file.Get("config", "speed_unit", "");
    if (!unit.empty() && !ParseSpeedUnit(unit, &units.m_eSpeedUnit) && badKeys)
        badKeys->push_back("speed_unit");
    return units;
}

bool WriteDisplayUnits(const std::string& path, const CDisplayUnits& units)
{
    CProfileFile file;
    const EProfileLoad loaded = file.Load(path);
    // A missing file is allowed; any other load result stops before anything is written.
    if (loaded != EProfileLoad::Ok && loaded != EProfileLoad::Missing)
        return false;
    // The calls short-circuit: if either Set fails, nothing is saved.
    return file.Set("config", "utc_offset_minutes", std::to_string(units.m_nUtcOffsetMinutes)) &&
           file.Set("config", "speed_unit", SpeedUnitName(units.m_eSpeedUnit)) && file.Save(path);
}

std::string SpeedText(double kmh, ESpeedUnit unit)
{
    char text[32];
    // The speed is cut, not rounded: 100 km/h is 62.14 mph and shows "62mph", and 99.9 km/h shows
    // "99Km/h".
    if (unit == SPEED_UNIT_MPH)
        std::snprintf(text, sizeof text, "%dmph", static_cast<int>(kmh / 1.609344));
    else
        std::snprintf(text, sizeof text, "%dKm/h", static_cast<int>(kmh));
    return text;
}

std::string FixTimeText(const CGPSData& fix, int utcOffsetMinutes)
{
    std::int64_t seconds = 0;
    if (!FixUtcSeconds(fix, &seconds))
        return {};
    return LocalTimeText(seconds, utcOffsetMinutes);
}

std::string RecordingTimeText(const std::string& name, int utcOffsetMinutes)
{
    std::int64_t utcSeconds = 0;
    // The fallback borrows the recording list's date formatting; the empty folder and zero size do
    // not affect the date.
    if (!RecordingNameUtc(name, &utcSeconds))
        return MakeRecordingRow("", name, 0).date;
    return LocalTimeText(utcSeconds, utcOffsetMinutes);
}
