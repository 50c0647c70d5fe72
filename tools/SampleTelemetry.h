// The text records of the sample recordings: GPS fixes along a made-up route and G-sensor bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tools/SampleTime.h"

struct CSampleFix {
    double latitude = 0;  // decimal degrees, north positive
    double longitude = 0; // decimal degrees, east positive
    double speedKmh = 0;
    double courseDeg = 0;
};

// The route of the sample card: where the car is t seconds after it set off.
CSampleFix SampleRouteAt(std::int64_t secondsAlongRoute);
// The car's speed at any moment along the route, in km/h.
double SampleRouteSpeedAt(double secondsAlongRoute);

// "G$GPRMC,hhmmss.000,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,,A*CS" for a UTC time.
std::string MakeGpsRecord(const CSampleTime& utc, const CSampleFix& fix, bool valid = true);

// The three raw G-sensor bytes of "M" record number index (at index × 1000 / kGSensorRecordsPerSecond
// ms of video time). bumpAtMs < 0 means no bump; seed makes each recording's noise its own.
void MakeGSensorBytes(std::uint32_t seed, int index, int bumpAtMs, unsigned char bytes[3]);
