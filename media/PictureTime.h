// The one rule for a picture's time: picture n of a recording (counted from 0, front camera) is
// shown at n x 1000 / rate milliseconds from the recording's start, in whole milliseconds rounded
// down. Every tool that names a time, a mark, a clip span, a still's name or its fix goes through
// these two functions, so a time always names the picture it came from.
#pragma once

#include <cstdint>

// The time of picture frame at rate pictures a second; 0 for an unknown rate.
inline std::int64_t PictureTimeMs(std::int64_t frame, int rate)
{
    return rate > 0 && frame > 0 ? frame * 1000 / rate : 0;
}

// The picture on screen at ms: the last whose time is at or before it. For every picture n,
// PictureAtMs(PictureTimeMs(n)) == n, so a time given out names its picture again.
inline std::int64_t PictureAtMs(std::int64_t ms, int rate)
{
    return rate > 0 && ms > 0 ? ((ms + 1) * rate - 1) / 1000 : 0;
}
