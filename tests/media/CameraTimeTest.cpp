#include <gtest/gtest.h>

#include <cstdint>

#include "media/CameraTime.h"
#include "media/TextData.h"
#include "tests/media/ScopedTimeZone.h"

namespace {

// The camera names a recording after its own clock, Korean time: the name's time less 9 h is UTC.
// Every reader of a name (the list, trips, clips, events, stills) takes it from here, so a name
// either has a time for all of them or for none. Expected UTC seconds from `date -u -d ... +%s`.
TEST(CameraTime, RecordingNamesAreTheCameraClock)
{
    const ScopedTimeZone zone("EST5EDT"); // the machine's zone plays no part
    struct CCase {
        const char* name;
        bool valid;
        std::int64_t utc;
    };
    const CCase cases[] = {
        {"EVENT_20140714_153012_D.AVI", true, 1405319412},              // 2014-07-14 06:30:12 UTC
        {"/card/DRIVING/REC_20240309_070503_D.AVI", true, 1709935503},  // 2024-03-08 22:05:03 UTC
        {"EVENT_20240101_050000_F.AVI", true, 1704052800},              // 2023-12-31 20:00:00 UTC
        {"user_20131231_235959_F.mp4", true, 1388501999},               // 2013-12-31 14:59:59 UTC
        {"REC_20240229_000000_D.AVI", true, 1709132400},                // leap day: 2024-02-28 15:00 UTC
        {"REC_20240309_070503.AVI", true, 1709935503},                  // no channel field
        {"REC_20230229_000000_D.AVI", false, 0},                        // 2023 has no 29 February
        {"REC_20240230_070503_D.AVI", false, 0},
        {"REC_20240309_240000_D.AVI", false, 0},
        {"REC_20240309_250503_D.AVI", false, 0},
        {"REC_20240309_070560_D.AVI", false, 0},
        {"REC_20241309_070503_D.AVI", false, 0},
        {"20240309_070503_D.AVI", false, 0},     // no kind word: the date is not field 1
        {"REC_2024030_9070503_D.AVI", false, 0},
        {"REC_20240309_0705031_D.AVI", false, 0},
        {"REC_2024O309_070503_D.AVI", false, 0}, // a letter O
        {"clip.avi", false, 0},
        {"", false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t utc = -1, camera = -1;
        ASSERT_EQ(RecordingNameUtc(c.name, &utc), c.valid);
        ASSERT_EQ(RecordingNameTime(c.name, &camera), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(utc, c.utc);
        EXPECT_EQ(camera - utc, 9 * 3600);
    }
}

TEST(CameraTime, IsoTextAtTheEnds)
{
    struct CCase {
        std::int64_t ms;
        int offset;
        int digits;
        const char* text;
    };
    const CCase cases[] = {
        {1709935503000, 0, 0, "2024-03-08T22:05:03Z"},
        {1709935504500, 0, 3, "2024-03-08T22:05:04.500Z"},
        {1709935504500, 540, 3, "2024-03-09T07:05:04.500+09:00"},
        {1709935504500, -330, 3, "2024-03-08T16:35:04.500-05:30"},
        {1709935503000, 0, 6, "2024-03-08T22:05:03.000000Z"},
        {1709935504999, 0, 0, "2024-03-08T22:05:04Z"}, // cut, not rounded
        {951782400000, 0, 0, "2000-02-29T00:00:00Z"},
        {0, 0, 3, "1970-01-01T00:00:00.000Z"},
        {-1, 0, 3, "1969-12-31T23:59:59.999Z"},
        {946684799000, 540, 0, "2000-01-01T08:59:59+09:00"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(IsoTimeText(c.ms, c.offset, c.digits), c.text) << c.ms << " " << c.offset;
    EXPECT_EQ(LocalTimeText(946684799, 540), "2000.01.01 08:59:59");
    EXPECT_EQ(LocalTimeText(-1, 0), "1969.12.31 23:59:59");
}

// A fix's own UTC time and whether it is one to use: the sentence's time without the camera's
// +9 h, only for a real date; valid means complete with status A.
TEST(CameraTime, FixTimesAndTheValidFixRule)
{
    const ScopedTimeZone zone("EST5EDT");
    struct CCase {
        const char* sentence;
        bool valid;
        bool timed;
        std::int64_t utc;
    };
    const CCase cases[] = {
        {"G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,080324,,,A*00", true, true, 1709935503},
        {"G$GPRMC,235959.000,A,3733.9900,N,12658.6800,E,24.3,80.0,311299,,,A*00", true, true, 946684799},
        {"G$GPRMC,235960.000,A,3733.9900,N,12658.6800,E,24.3,80.0,311216,,,A*00", true, true, 1483228800}, // leap second
        {"G$GPRMC,150000.000,A,3733.9900,N,12658.6800,E,24.3,80.0,311269,,,A*00", true, true, 3155727600}, // 69 is 2069
        {"G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,300224,,,A*00", true, false, 0},         // 30 February
        {"G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,000000,,,A*00", true, false, 0},
        {"G$GPRMC,220503.000,V,,,,,,,080324,,,N", false, true, 1709935503},
        {"G$GPRMC,031530.000,A,3733.9630,N", false, false, 0}, // status A, but cut short
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.sentence);
        const CGPSData fix(c.sentence);
        EXPECT_EQ(fix.IsValidFix(), c.valid);
        CGPSData parsed;
        EXPECT_EQ(ParseValidFix(c.sentence, static_cast<int>(std::char_traits<char>::length(c.sentence)), &parsed), c.valid);
        std::int64_t utc = -1;
        ASSERT_EQ(FixUtcSeconds(fix, &utc), c.timed);
        if (c.timed) {
            EXPECT_EQ(utc, c.utc);
        }
    }
}

} // namespace
