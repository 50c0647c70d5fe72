// Stills written through FFmpeg's own encoders, which the player loads anyway, so saving a
// picture pulls in no image library of its own (and the command line starts light).
#pragma once

// Writes width x height pixels of 3 bytes (BGR) a pixel, rows stride bytes apart, to path: a JPEG
// of the given quality (1-100, as image programs count it) for a name ending .jpg, .jpeg or .jpe,
// a lossless BMP for .bmp (any case). False for another name, a picture that cannot be encoded or
// a file that cannot be written whole; a file already at path is then kept.
bool WritePictureFile(const char* path, const unsigned char* bgr, int stride, int width, int height, int jpegQuality);
