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

// The picture a time names: the first whose time is at or after ms, so that
// PictureAtMs(PictureTimeMs(n)) == n for every picture n.
inline std::int64_t PictureAtMs(std::int64_t ms, int rate)
{
    return rate > 0 && ms > 0 ? (ms * rate + 999) / 1000 : 0;
}
