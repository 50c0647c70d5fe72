// Draws one sample picture into YUV 4:2:0 planes: the marker strip, a moving road scene, the
// camera's name in large letters and the camera clock with the frame number.
#pragma once

#include <cstdint>

struct CScenePicture {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int strideY;
    int strideUV;
    int width;
    int height;
};

struct CSceneState {
    int channel = 0;          // 0 front, 1 rear
    int frameNumber = 0;
    double seconds = 0;       // video time of the picture
    double metres = 0;        // distance driven since the recording began (moves the lane marks)
    const char* clock = "";   // camera clock text, e.g. "2024/03/09 07:05:03"
    int grain = 0;            // sensor-like luma noise of up to ± grain below the marker strip
};

void DrawSamplePicture(const CScenePicture& picture, const CSceneState& state);
