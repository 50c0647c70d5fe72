/*
 * Makes a repeatable made-up drive and the text records the camera stores for it. Speed and course
 * are sine waves of the seconds along the route. SampleRouteAt adds up one-second steps from a
 * fixed start to find a position, MakeGpsRecord writes a fix as a checksummed RMC sentence, and
 * MakeGSensorBytes hashes its inputs into noise with an optional fading bump. No state is kept
 * between calls.
 */
#include "tools/SampleTelemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/SampleContent.h"

using namespace SampleContent;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Metres per degree of latitude; longitude steps are divided further by cos(latitude).
constexpr double kMetresPerDegree = 111320.0;

double SpeedAt(double t)
{
    return kRouteSpeedMean + kRouteSpeedSwing * std::sin(2 * kPi * t / kRouteSpeedPeriod);
}

double CourseAt(double t)
{
    return kRouteCourseMean + kRouteCourseSwing * std::sin(2 * kPi * t / kRouteCoursePeriod);
}

// ddmm.mmmm (or dddmm.mmmm) of a non-negative angle, from whole ten-thousandths of a minute so
// that the minutes never round up to 60.
std::string NmeaAngle(double degrees, int degreeDigits)
{
    // units counts ten-thousandths of a minute: 37.5° gives 22,500,000, so whole 37 and rest
    // 300,000, written as "3730.0000".
    const long long units = std::llround(degrees * 600000.0);
    const long long whole = units / 600000, rest = units % 600000;
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld", degreeDigits, whole, rest / 10000, rest % 10000);
    return text;
}

std::uint32_t Mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

} // namespace

double SampleRouteSpeedAt(double secondsAlongRoute)
{
    return SpeedAt(secondsAlongRoute);
}

CSampleFix SampleRouteAt(std::int64_t secondsAlongRoute)
{
    CSampleFix fix;
    fix.latitude = kRouteStartLatitude;
    fix.longitude = kRouteStartLongitude;
    // One step per second, so the cost grows with secondsAlongRoute; zero or a negative value
    // returns the start point. Each step moves by the speed at the start of that second in m/s
    // (km/h ÷ 3.6), and the longitude step uses the latitude just updated.
    for (std::int64_t s = 0; s < secondsAlongRoute; ++s) {
        const double metres = SpeedAt(static_cast<double>(s)) / 3.6;
        const double course = CourseAt(static_cast<double>(s)) * kPi / 180.0;
        fix.latitude += metres * std::cos(course) / kMetresPerDegree;
        fix.longitude += metres * std::sin(course) / (kMetresPerDegree * std::cos(fix.latitude * kPi / 180.0));
    }
    fix.speedKmh = SpeedAt(static_cast<double>(secondsAlongRoute));
    fix.courseDeg = CourseAt(static_cast<double>(secondsAlongRoute));
    return fix;
}

std::string MakeGpsRecord(const CSampleTime& utc, const CSampleFix& fix, bool valid)
{
    char body[160];
    // Speed goes from km/h to knots by dividing by 1.852; validity sets both the status letter
    // (A/V) and the final mode letter (A/N).
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.000,%c,%s,%c,%s,%c,%.1f,%.1f,%02d%02d%02d,,,%c", utc.hour,
                  utc.minute, utc.second, valid ? 'A' : 'V', NmeaAngle(std::fabs(fix.latitude), 2).c_str(),
                  fix.latitude < 0 ? 'S' : 'N', NmeaAngle(std::fabs(fix.longitude), 3).c_str(),
                  fix.longitude < 0 ? 'W' : 'E', fix.speedKmh / 1.852, fix.courseDeg, utc.day, utc.month,
                  utc.year % 100, valid ? 'A' : 'N');
    unsigned checksum = 0;
    // The checksum is the XOR of every body character; the "G$" prefix and the "*" come after it,
    // so they are not included.
    for (const char* p = body; *p; ++p)
        checksum ^= static_cast<unsigned char>(*p);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", checksum);
    return std::string("G$") + body + tail;
}

void MakeGSensorBytes(std::uint32_t seed, int index, int bumpAtMs, unsigned char bytes[3])
{
    const int timeMs = index * 1000 / kGSensorRecordsPerSecond;
    for (int axis = 0; axis < 3; ++axis) {
        // The value depends only on seed, index and axis, so a record comes out the same on every
        // call.
        const std::uint32_t r = Mix(seed * 2654435761U + static_cast<std::uint32_t>(index) * 3 + static_cast<std::uint32_t>(axis));
        int value = kGSensorRest + static_cast<int>(r % (2 * kGSensorNoise + 1)) - kGSensorNoise;
        if (bumpAtMs >= 0 && timeMs >= bumpAtMs && timeMs < bumpAtMs + kEventBumpMs)
            value += kEventBumpDelta[axis] * (kEventBumpMs - (timeMs - bumpAtMs)) / kEventBumpMs;
        // Clamped to 1..255, so a byte is never 0.
        bytes[axis] = static_cast<unsigned char>(std::clamp(value, 1, 255));
    }
}
