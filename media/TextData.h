// Telemetry records of a recording's text track: GPS fixes ("G" + an RMC sentence) and G-sensor
// samples ("M" + three raw axis bytes), and their holder for the recording being played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "media/CameraTime.h"

// ddmm.mmmm x 0.01 (degrees plus minutes / 100) to decimal degrees.
double NmeaToDegrees(double value);

// What a text record is, by the rule the telemetry stores records with.
enum ETextRecordKind {
    TEXT_RECORD_IGNORED = 0,
    TEXT_RECORD_GPS = 1,     // "G", any byte, "GPRMC"
    TEXT_RECORD_GSENSOR = 2, // "M" and three axis bytes
};

// With a length, no byte at or past it is read and an "M" record needs four bytes. Without one
// (negative), text must be NUL-terminated and an "M" record must have its three axis bytes
// readable after it, as in the player's read buffer.
ETextRecordKind ClassifyTextRecord(const char* text, int length = -1);

// One GPS fix, copied by value. Members an incomplete sentence does not reach stay zero.
class CGPSData {
public:
    // Longest sentence Parse looks at; the rest of a longer text is ignored.
    static constexpr std::size_t kMaxSentence = 1023;

    CGPSData() = default;
    explicit CGPSData(const char* text) { Parse(text); }
    CGPSData(const char* text, std::size_t length) { Parse(text, length); }

    // Resets the record, then fills it from a GPS text record (NUL-terminated, or at most length
    // bytes). Returns true when the ten leading fields were all present; only then is m_tTime set.
    bool Parse(const char* text);
    bool Parse(const char* text, std::size_t length);
    // hhmmss[.sss]: the hour is shifted into the camera's zone (+9) and not wrapped.
    void ParseTime(const char* field);
    // ddmmyy.
    void ParseDate(const char* field);
    // m_tTime from the six date and time members, read as local time; the C library decides
    // whether daylight saving applies (tm_isdst = -1). Hours of 24 and more roll into the next day.
    void MakeTime();

    double GetLatitude() const { return NmeaToDegrees(m_dLatitude * 0.01); }
    double GetLongitude() const { return NmeaToDegrees(m_dLongitude * 0.01); }
    double GetSpeed() const { return m_dSpeed; } // km/h
    // A fix to show, to put on a track and to take a time from: a complete sentence with status "A".
    bool IsValidFix() const { return m_bComplete && m_bValid == 1; }

    std::int32_t m_nYear = 0;   // two digits, 0..99
    std::int32_t m_nMonth = 0;
    std::int32_t m_nDay = 0;
    std::int32_t m_nHour = 0;   // UTC hour + 9
    std::int32_t m_nMinute = 0;
    std::int32_t m_nSecond = 0;
    std::int32_t m_bValid = 0;  // 1 when the status field begins with "A"
    double m_dLatitude = 0;     // ddmm.mmmm as written, negative unless "N"
    double m_dLongitude = 0;    // dddmm.mmmm as written, negative unless "E"
    double m_dSpeed = 0;        // km/h, rounded to single precision
    double m_dCourse = 0;       // degrees, rounded to single precision
    std::int64_t m_tTime = 0;   // seconds since 1970; 0 for an incomplete sentence
    bool m_bComplete = false;   // the ten leading fields were all present
};

// Whether a text record is a GPS fix that IsValidFix; the fix is parsed into out.
bool ParseValidFix(const char* text, int length, CGPSData* out);

// Seconds since 1970 (UTC) of a fix from its sentence's own date and time (the stored hour carries
// the camera's +9 h, taken off here). False when the date or time is not a real one.
bool FixUtcSeconds(const CGPSData& fix, std::int64_t* seconds);

// One G-sensor sample: each axis is 128 minus the raw unsigned byte.
class CGSensorData {
public:
    CGSensorData() = default;
    CGSensorData(std::uint8_t x, std::uint8_t y, std::uint8_t z) : m_nX(128 - x), m_nY(128 - y), m_nZ(128 - z) {}

    std::int32_t m_nX = 0;
    std::int32_t m_nY = 0;
    std::int32_t m_nZ = 0;
    // No sample for this second: it was passed over by a seek.
    bool m_bGap = false;
};

// The telemetry of the recording being played. Records are appended on the player's reader
// thread and read on the user-interface thread; every access to either array goes through the
// telemetry lock, which is held only for one append, one emptying or one copy-out.
class CTextData {
public:
    // Accepts one text record read at timeMs of video time. Never reads more than length bytes
    // of text, nor past its first NUL for a GPS record: a "G" record is parsed and appended
    // whether or not its sentence was complete; an "M" record of four bytes or more is kept only
    // while there are fewer samples than whole seconds elapsed; anything else is ignored.
    void OnTextData(const char* text, int length, int timeMs);

    // Empties both arrays and releases their storage.
    void RemoveAll();

    std::size_t GetGPSCount() const;
    std::size_t GetGSensorCount() const;
    // Copies the fix at index; false when there is none.
    bool GetGPSAt(std::size_t index, CGPSData* out) const;
    // Under one hold of the lock: choose(n) gets the number of fixes (n > 0) and returns an index;
    // that fix is copied to out. False when there are no fixes or the index is out of range.
    bool PickGPS(const std::function<std::size_t(std::size_t)>& choose, CGPSData* out) const;
    std::vector<CGPSData> CopyGPS() const;
    // Samples from index first on (all of them by default).
    std::vector<CGSensorData> CopyGSensor(std::size_t first = 0) const;

    mutable std::mutex m_lock; // the telemetry lock: taken after the player lock, never before
    std::vector<CGPSData> m_arrGPS;
    std::vector<CGSensorData> m_arrGSensor;
};
