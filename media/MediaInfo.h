// Summary of one recording, filled by a media parser's ParseMedia.
#pragma once

#include <cstdint>

#include "media/SharedArray.h"

struct CMediaInfo {
    int frameRate[2] = {0, 0};   // frames per second of video streams 0 (front) and 1 (rear)
    int frameCount[2] = {0, 0};  // index entries of front video chunks, and of all other video chunks
    CSharedArray<std::uint32_t> frameOffsets; // absolute file position of each front video chunk header
    CSharedArray<CSharedArray<std::uint8_t>> blocks; // unused by the AVI reader; left empty
    CSharedArray<std::uint32_t> rearOffsets; // absolute file position of each rear video chunk header
    bool repaired = false;          // the file needed repair to be read (no usable index, damage)
    std::int64_t damagedBytes = 0;  // bytes of the movie list skipped as damage
};
