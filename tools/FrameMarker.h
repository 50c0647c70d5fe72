// The machine-readable marker of the sample pictures: frame number and channel in a strip of
// black and white blocks across the top (layout in tools/SampleContent.h). It survives H.264
// compression and scaling down to 320×180, and the reader does not depend on the brightness or
// contrast of the picture, only on each block's upper half differing from its lower half.
#pragma once

#include <cstdint>

// Reads the marker of a 24-bit BGR picture. Returns false (leaving the outputs alone) when the
// picture carries no readable marker, e.g. a blank or foreign picture.
bool ReadFrameMarker(const unsigned char* bgr, int width, int height, int stride, int* frameNumber, int* channel);

// The same for a picture that may have been flipped: tries the flip modes 0 (none), 1 (upside
// down), 2 (both axes) and 3 (mirrored) and reports in flipMode the one that reads.
bool ReadFrameMarkerAnyFlip(const unsigned char* bgr, int width, int height, int stride, int* frameNumber,
                            int* channel, int* flipMode);

// Draws the marker into a YUV 4:2:0 picture (limited range: black 16, white 235, grey chroma).
void DrawFrameMarker(std::uint8_t* y, int strideY, std::uint8_t* u, std::uint8_t* v, int strideUV, int width,
                     int height, int frameNumber, int channel);

// The 30 cell values of a marker, as drawn (see tools/SampleContent.h).
void EncodeFrameMarker(int frameNumber, int channel, bool cells[30]);
