#include <gtest/gtest.h>

#include "media/PictureTime.h"

// A time given out for a picture names that picture again, at every frame rate a camera may
// write; and any time names the picture on screen then (the one shown from its time until the
// next picture's).
TEST(PictureTime, TimesAndPicturesNameEachOther)
{
    for (const int rate : {1, 5, 15, 24, 25, 29, 30, 60}) {
        SCOPED_TRACE(rate);
        for (std::int64_t n = 0; n < 20000; ++n)
            ASSERT_EQ(PictureAtMs(PictureTimeMs(n, rate), rate), n);
        for (std::int64_t ms = 0; ms < 20000; ++ms) {
            const std::int64_t n = PictureAtMs(ms, rate);
            ASSERT_LE(PictureTimeMs(n, rate), ms);
            ASSERT_GT(PictureTimeMs(n + 1, rate), ms);
        }
    }
    // The camera's 30 pictures a second: picture 899 is at 29.966 s, picture 282 at 9.400 s.
    EXPECT_EQ(PictureTimeMs(899, 30), 29966);
    EXPECT_EQ(PictureTimeMs(282, 30), 9400);
    EXPECT_EQ(PictureAtMs(4510, 30), 135);
    EXPECT_EQ(PictureAtMs(-5, 30), 0);
    EXPECT_EQ(PictureTimeMs(10, 0), 0);
}
