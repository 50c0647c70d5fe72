// What the sample recordings carry, so that tests can check a recording's content exactly.
//
// Pictures: a marker strip across the top (frame number and channel, read by ReadFrameMarker in
// tools/FrameMarker.h), a road scene that moves, "FRONT" or "REAR" in large letters, and the
// camera clock with the frame number at the bottom. The front scene has a blue day sky and
// lane marks coming towards the viewer; the rear an orange dusk sky and marks going away.
//
// Sound: a steady tone, replaced on every whole second of video time by a short loud click.
//
// Text: one "G$GPRMC,..." record on every whole second and kGSensorRecordsPerSecond "M" records a
// second.
//
// Chunks are interleaved by their start time (picture f at f / fps, sound packet p at p × 240 ms,
// text records at their times); chunks of the same time go front picture, rear picture, sound,
// GPS, G-sensor. Key pictures are the pictures f with f % fps == 0.
#pragma once

#include <cstdint>

namespace SampleContent {

// --- Sound: 16-bit mono PCM, the camera's 3840-byte packets --------------------------------
inline constexpr int kSampleRate = 8000;
inline constexpr int kBitsPerSample = 16;
inline constexpr int kChannels = 1;
inline constexpr int kAudioPacketBytes = 3840;
inline constexpr int kAudioPacketSamples = kAudioPacketBytes / 2; // 240 ms
// 1000 Hz at 8000 Hz is exactly eight samples per period.
inline constexpr int kToneHz = 1000;
inline constexpr int kToneAmplitude = 8000;
// The click: the first kClickSamples samples of every whole second, alternating
// +kClickAmplitude and -kClickAmplitude (starting with +), in place of the tone.
inline constexpr int kClickSamples = 80; // 10 ms
inline constexpr int kClickAmplitude = 30000;

// The sample at index n (counted from the recording's first sample, at video time 0).
inline std::int16_t AudioSample(std::int64_t n)
{
    // round(kToneAmplitude × sin(2π k / 8))
    static constexpr std::int16_t kTone[8] = {0, 5657, 8000, 5657, 0, -5657, -8000, -5657};
    if (n % kSampleRate < kClickSamples)
        return static_cast<std::int16_t>(n % 2 == 0 ? kClickAmplitude : -kClickAmplitude);
    return kTone[n % 8];
}

// --- Text records --------------------------------------------------------------------------
inline constexpr int kGSensorRecordsPerSecond = 10;
// Sensor bytes at rest, and the largest deviation from it outside a bump.
inline constexpr int kGSensorRest = 0x80;
inline constexpr int kGSensorNoise = 3;
// EVENT recordings: from the whole second at or before half the recording, for kEventBumpMs, the
// axes jump by these amounts (raw byte = rest + delta, fading linearly to the rest).
inline constexpr int kEventBumpMs = 2000;
inline constexpr int kEventBumpDelta[3] = {-70, 45, -90};
// A hard stop: from its whole second on, each GPS fix is this much slower than the one before,
// down to 0 (the route is never slower than 20 km/h).
inline constexpr double kHardStopKmhPerSecond = 25.0;

// The camera names files in its local time (Korean time); the GPS sentences carry UTC.
inline constexpr int kLocalUtcOffsetHours = 9;

// The route of the sample card starts at Seoul City Hall and winds east with changing speed.
inline constexpr double kRouteStartLatitude = 37.5665;   // degrees north
inline constexpr double kRouteStartLongitude = 126.9780; // degrees east
// Speed in km/h at t seconds along the route: kRouteSpeedMean + kRouteSpeedSwing × sin(2π t / kRouteSpeedPeriod).
inline constexpr double kRouteSpeedMean = 45.0;
inline constexpr double kRouteSpeedSwing = 25.0;
inline constexpr double kRouteSpeedPeriod = 47.0;
// Course in degrees: kRouteCourseMean + kRouteCourseSwing × sin(2π t / kRouteCoursePeriod).
inline constexpr double kRouteCourseMean = 80.0;
inline constexpr double kRouteCourseSwing = 30.0;
inline constexpr double kRouteCoursePeriod = 120.0;

// --- The card ------------------------------------------------------------------------------
// Local time of the first driving recording.
inline constexpr const char* kCardStart = "20240309_070503";

// --- The marker strip ----------------------------------------------------------------------
// The strip covers the top height / kMarkerStripDivisor rows and is split into kMarkerCells
// equal cells across the full width, each with an upper and a lower half. A cell carries a 1
// when its upper half is white and its lower half black, a 0 when the other way round.
// Cells: 0 = 1 and 1 = 0 (sync), 2 = channel, 3..22 = frame number (20 bits, most significant
// first), 23..26 = check nibble, 27..29 = 0.
inline constexpr int kMarkerStripDivisor = 8;
inline constexpr int kMarkerCells = 30;
inline constexpr int kMarkerFrameBits = 20;

} // namespace SampleContent
