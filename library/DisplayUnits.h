// How times and speeds are shown: the time zone and the speed unit, two keys of the viewer's
// config.cfg ("[config]" utc_offset_minutes and speed_unit). The camera writes its own zone
// (media/CameraTime.h); the shown times follow the offset. Files and exports keep UTC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/TextData.h"

// Offsets in use on Earth: UTC-12:00 to UTC+14:00.
constexpr int kMinUtcOffsetMinutes = -720;
constexpr int kMaxUtcOffsetMinutes = 840;

enum ESpeedUnit { SPEED_UNIT_KMH, SPEED_UNIT_MPH };

struct CDisplayUnits {
    int m_nUtcOffsetMinutes = kCameraUtcOffsetMinutes;
    ESpeedUnit m_eSpeedUnit = SPEED_UNIT_KMH;
};

// A whole number of minutes in the range above, spaces around allowed; false for anything else.
bool ParseUtcOffsetMinutes(const std::string& text, int* minutes);
// "kmh" or "mph" in any case, spaces around allowed; false for anything else.
bool ParseSpeedUnit(const std::string& text, ESpeedUnit* unit);
const char* SpeedUnitName(ESpeedUnit unit);

// Reads both keys from the [config] section of path. A missing key gives its default; a bad
// value gives the default too, and the key's name is added to badKeys so the caller can say so.
CDisplayUnits ReadDisplayUnits(const std::string& path, std::vector<std::string>* badKeys = nullptr);
// Writes both keys; false when the file cannot be written.
bool WriteDisplayUnits(const std::string& path, const CDisplayUnits& units);

// "%dKm/h" or "%dmph" of a speed in km/h, whole units cut as the speed label always did.
std::string SpeedText(double kmh, ESpeedUnit unit);
// "YYYY.MM.DD hh:mm:ss" of a GPS fix at the offset; empty for a fix without a real date and time.
std::string FixTimeText(const CGPSData& fix, int utcOffsetMinutes);
// The recording list's date column for a name at the offset (the name is in camera time); a name
// without a real date and time shows what its fields give, unshifted.
std::string RecordingTimeText(const std::string& name, int utcOffsetMinutes);
