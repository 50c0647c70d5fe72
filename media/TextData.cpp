#include "media/TextData.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// Two characters at offset read as a decimal number: leading digits only, absent characters
// (past the end of the field) count as none, no digits give 0.
int TwoDigits(const char* field, std::size_t offset)
{
    const std::size_t length = std::strlen(field);
    int value = 0;
    for (std::size_t i = offset; i < offset + 2 && i < length; ++i) {
        if (field[i] < '0' || field[i] > '9')
            break;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// Decimal text to double whatever the process locale says about the decimal point (the GUI sets
// the user's locale). Leading blanks and a plus sign are allowed as with atof; no number gives 0.
double Decimal(const char* text)
{
    const char* end = text + std::strlen(text);
    while (text < end && (*text == ' ' || (*text >= '\t' && *text <= '\r')))
        ++text;
    if (text < end && *text == '+' && text + 1 < end && text[1] != '-')
        ++text;
    double value = 0;
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    return result.ec == std::errc() ? value : 0.0;
}

// Rounds to single precision without the undefined conversion of values beyond float's range.
double ToSingle(double value)
{
    if (std::isnan(value))
        return value;
    if (value > FLT_MAX)
        return HUGE_VAL;
    if (value < -FLT_MAX)
        return -HUGE_VAL;
    return static_cast<float>(value);
}

// Splits a sentence at its commas in place. Commas before the first field are skipped; after that
// empty fields keep their places.
class CFieldSplitter {
public:
    explicit CFieldSplitter(char* text) : m_pNext(text)
    {
        while (*m_pNext == ',')
            ++m_pNext;
        if (*m_pNext == '\0')
            m_pNext = nullptr;
    }
    // The next field, or nullptr when none is left.
    const char* Next()
    {
        char* field = m_pNext;
        if (!field)
            return nullptr;
        char* comma = std::strchr(field, ',');
        if (comma) {
            *comma = '\0';
            m_pNext = comma + 1;
        } else {
            m_pNext = nullptr;
        }
        return field;
    }

private:
    char* m_pNext;
};

} // namespace

double NmeaToDegrees(double value)
{
    const double degrees = std::trunc(value);
    return degrees + (value - degrees) * 100.0 / 60.0;
}

bool CGPSData::Parse(const char* text) { return Parse(text, kMaxSentence); }

bool CGPSData::Parse(const char* text, std::size_t length)
{
    *this = CGPSData{};
    if (!text)
        return false;
    char buffer[kMaxSentence + 1];
    const std::size_t count = strnlen(text, std::min(length, kMaxSentence));
    std::memcpy(buffer, text, count);
    buffer[count] = '\0';

    CFieldSplitter fields(buffer);
    for (int index = 0; index < 10; ++index) {
        const char* field = fields.Next();
        if (!field)
            return false;
        switch (index) {
        case 0: // record kind and sentence name
            break;
        case 1:
            ParseTime(field);
            break;
        case 2:
            m_bValid = field[0] == 'A' ? 1 : 0;
            break;
        case 3:
            m_dLatitude = Decimal(field);
            break;
        case 4:
            if (field[0] != 'N')
                m_dLatitude = -m_dLatitude;
            break;
        case 5:
            m_dLongitude = Decimal(field);
            break;
        case 6:
            if (field[0] != 'E')
                m_dLongitude = -m_dLongitude;
            break;
        case 7:
            m_dSpeed = ToSingle(Decimal(field) * 1.852); // knots to km/h
            break;
        case 8:
            m_dCourse = ToSingle(Decimal(field));
            break;
        case 9:
            ParseDate(field);
            break;
        }
    }
    MakeTime();
    m_bComplete = true;
    return true;
}

void CGPSData::ParseTime(const char* field)
{
    if (!field)
        field = "";
    m_nHour = TwoDigits(field, 0) + kCameraUtcOffsetMinutes / 60;
    m_nMinute = TwoDigits(field, 2);
    m_nSecond = TwoDigits(field, 4);
}

void CGPSData::ParseDate(const char* field)
{
    if (!field)
        field = "";
    m_nDay = TwoDigits(field, 0);
    m_nMonth = TwoDigits(field, 2);
    m_nYear = TwoDigits(field, 4);
}

void CGPSData::MakeTime()
{
    // Computed in 64 bits so that members set by hand cannot overflow; Parse keeps them small.
    const auto clampInt = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, -1000000, 1000000));
    };
    std::tm local{};
    local.tm_year = clampInt((std::int64_t(m_nYear) + 30) % 100 + 70); // 00-69 are 2000-2069
    local.tm_mon = clampInt(std::int64_t(m_nMonth) - 1);
    local.tm_mday = clampInt(m_nDay);
    local.tm_hour = clampInt(m_nHour);
    local.tm_min = clampInt(m_nMinute);
    local.tm_sec = clampInt(m_nSecond);
    local.tm_isdst = -1;
    m_tTime = static_cast<std::int64_t>(std::mktime(&local));
}

bool ParseValidFix(const char* text, int length, CGPSData* out)
{
    if (ClassifyTextRecord(text, length) != TEXT_RECORD_GPS)
        return false;
    out->Parse(text, static_cast<std::size_t>(length));
    return out->IsValidFix();
}

bool FixUtcSeconds(const CGPSData& fix, std::int64_t* seconds)
{
    CCivilTime utc;
    utc.m_nYear = (fix.m_nYear + 30) % 100 + 1970; // two-digit years 70..99 are 1970..1999
    utc.m_nMonth = fix.m_nMonth;
    utc.m_nDay = fix.m_nDay;
    utc.m_nHour = fix.m_nHour - kCameraUtcOffsetMinutes / 60;
    utc.m_nMinute = fix.m_nMinute;
    // A receiver may count a leap second as 60: it is the next minute's first.
    const bool leap = fix.m_nSecond == 60;
    utc.m_nSecond = leap ? 59 : fix.m_nSecond;
    if (fix.m_nYear < 0 || fix.m_nYear > 99 || !CivilToSeconds(utc, seconds))
        return false;
    *seconds += leap ? 1 : 0;
    return true;
}

ETextRecordKind ClassifyTextRecord(const char* text, int length)
{
    if (!text || length == 0)
        return TEXT_RECORD_IGNORED;
    const std::size_t size = length < 0 ? SIZE_MAX : static_cast<std::size_t>(length);
    if (text[0] == 'G') {
        // Byte 1 is not examined. Without a length the text ends at its NUL, so bytes 2 to 6 are
        // compared only while the text lasts.
        const bool named = length < 0 ? text[1] != '\0' && std::strncmp(text + 2, "GPRMC", 5) == 0
                                      : size >= 7 && std::memcmp(text + 2, "GPRMC", 5) == 0;
        return named ? TEXT_RECORD_GPS : TEXT_RECORD_IGNORED;
    }
    if (text[0] == 'M' && size >= 4)
        return TEXT_RECORD_GSENSOR;
    return TEXT_RECORD_IGNORED;
}

void CTextData::OnTextData(const char* text, int length, int timeMs)
{
    if (!text || length <= 0)
        return;
    const auto size = static_cast<std::size_t>(length);

    const ETextRecordKind kind = ClassifyTextRecord(text, length);
    if (kind == TEXT_RECORD_GPS) {
        const CGPSData fix(text, std::min(size, CGPSData::kMaxSentence)); // parsed outside the lock
        const std::lock_guard<std::mutex> hold(m_lock);
        m_arrGPS.push_back(fix);
        return;
    }
    if (kind == TEXT_RECORD_GSENSOR) {
        // At most one sample per whole second of video time.
        const int seconds = timeMs / 1000;
        const CGSensorData sample(static_cast<std::uint8_t>(text[1]), static_cast<std::uint8_t>(text[2]),
                                  static_cast<std::uint8_t>(text[3]));
        const std::lock_guard<std::mutex> hold(m_lock);
        // Seconds passed over (a seek forward) hold no sample: the graph shows a break there,
        // not a line from the last sample before to the first after.
        if (static_cast<std::int64_t>(m_arrGSensor.size()) + 1 < seconds) {
            CGSensorData gap;
            gap.m_bGap = true;
            m_arrGSensor.resize(static_cast<std::size_t>(seconds - 1), gap);
        }
        if (static_cast<std::int64_t>(m_arrGSensor.size()) < seconds)
            m_arrGSensor.push_back(sample);
    }
}

void CTextData::RemoveAll()
{
    std::vector<CGPSData> gps;
    std::vector<CGSensorData> samples;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        gps.swap(m_arrGPS);
        samples.swap(m_arrGSensor);
    }
    // The old storage is freed here, outside the lock.
}

std::size_t CTextData::GetGPSCount() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_arrGPS.size();
}

std::size_t CTextData::GetGSensorCount() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_arrGSensor.size();
}

bool CTextData::GetGPSAt(std::size_t index, CGPSData* out) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (!out || index >= m_arrGPS.size())
        return false;
    *out = m_arrGPS[index];
    return true;
}

bool CTextData::PickGPS(const std::function<std::size_t(std::size_t)>& choose, CGPSData* out) const
{
    if (!choose || !out)
        return false;
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_arrGPS.empty())
        return false;
    const std::size_t index = choose(m_arrGPS.size());
    if (index >= m_arrGPS.size())
        return false;
    *out = m_arrGPS[index];
    return true;
}

std::vector<CGPSData> CTextData::CopyGPS() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_arrGPS;
}

std::vector<CGSensorData> CTextData::CopyGSensor(std::size_t first) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (first >= m_arrGSensor.size())
        return {};
    return std::vector<CGSensorData>(m_arrGSensor.begin() + static_cast<std::ptrdiff_t>(first), m_arrGSensor.end());
}
