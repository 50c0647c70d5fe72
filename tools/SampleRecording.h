// Makes one sample recording, or a whole sample card, in the camera's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SampleTime.h"

enum ESampleKind { SAMPLE_DRIVING, SAMPLE_EVENT, SAMPLE_PARKING, SAMPLE_USER };

struct CSampleRecordingOptions {
    ESampleKind kind = SAMPLE_DRIVING;
    double seconds = 3;
    int framesPerSecond = 30;
    int frontWidth = 1280;
    int frontHeight = 720;
    int rearWidth = 640;  // 0: a one-camera recording
    int rearHeight = 360;
    int frontKbps = 1200;
    int rearKbps = 0;     // 0: the front bitrate scaled by picture area
    int crf = -1;         // 0..51: constant quality instead of bitrates
    std::string preset = "veryfast";
    int grain = 0;        // 0..50: picture noise, for recordings that must be large
    bool audio = true;
    bool text = true;
    bool index = true;
    double cutPercent = 0;   // (0, 100): the file is cut there, as by a camera that lost power
    bool unfinished = false; // RIFF and movie list sizes 0 and no index, as the camera left it
    CSampleTime start;         // camera (local) time of the first picture
    std::int64_t routeSecond = 0; // where along the sample route the recording begins
    int impactAtMs = -1;       // >= 0: a G-sensor bump from the first sample at or after this time
    int hardStopAtSecond = -1; // >= 0: from the fix of this second the car brakes to a stop
};

// Writes one recording. Streams: 0 front video, then the rear video if any, then audio and text
// when enabled, each chunk id numbered by its stream.
bool WriteSampleRecording(const std::string& path, const CSampleRecordingOptions& options, std::string* error);

struct CSampleCardOptions {
    CSampleRecordingOptions recording; // seconds, sizes, rate, bitrates, sound, text, index
    int recordingsPerFolder = 2;
    CSampleTime start;                 // local time of the first driving recording
};

// Writes DRIVING, EVENT, PARKING, USER and SETTING/blackbox.cfg under folder (created if needed).
// An impact or hard stop in options.recording goes to the oldest driving recording alone.
// written receives the paths of the recordings, in the order made.
bool WriteSampleCard(const std::string& folder, const CSampleCardOptions& options, std::string* error,
                     std::vector<std::string>* written = nullptr);

// "REC_20240309_070503_D.AVI" and its kin.
std::string SampleRecordingName(ESampleKind kind, const CSampleTime& start, bool twoCameras);
// The text of the sample card's SETTING/blackbox.cfg.
std::string SampleSettingsText();
