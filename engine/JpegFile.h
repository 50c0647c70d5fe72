// Stills written as JPEG files through FFmpeg's own encoder, which the player loads anyway, so
// saving a picture pulls in no image library of its own (and the command line starts light).
#pragma once

// Writes width x height pixels of 3 bytes (BGR) a pixel, rows stride bytes apart, to path as a
// JPEG of the given quality (1-100, as image programs count it). False when the picture cannot
// be encoded or the file cannot be written whole, and then a file already at path is kept.
bool WriteJpegFile(const char* path, const unsigned char* bgr, int stride, int width, int height, int quality);
