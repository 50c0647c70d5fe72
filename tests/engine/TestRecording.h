// Writes small recordings in the camera's layout for the engine's tests and benchmarks: marked
// pictures (tools/FrameMarker.h), the sample tone with its clicks, and text records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct STestRecording {
    int seconds = 5;
    int fps = 30;
    int width = 320;
    int height = 180;
    bool rear = false;
    int rearWidth = 320;
    int rearHeight = 180;
    bool audio = true;
    // The sound header's samples per second; the sound itself is always the 8 kHz sample tone.
    int audioHeaderRate = 8000;
    bool text = true;
    // The front stream header's dwRate; 0 means fps × 1000.
    std::uint32_t frontRate = 0;
    bool writeIndex = true;
    std::uint64_t truncateAt = 0;
    int crf = 30;
    std::string preset = "ultrafast";
    // May change the payload of front picture `frame` before it is written.
    std::function<void(int frame, std::vector<std::uint8_t>* payload)> mutateFront;
    // Called once per front picture before its chunks: may write extra chunks (WriteChunk).
    std::function<void(int frame, class CAVIWriter* writer)> beforeFront;
};

// Writes the recording; false with a message on failure.
bool WriteTestRecording(const std::string& path, const STestRecording& options, std::string* error);

// The folder for generated recordings (created when missing).
std::string TestDataDir();
