/*
 * Checks the telemetry text of a recording: CGPSData reading a GPRMC sentence, NmeaToDegrees,
 * CGSensorData decoding axis bytes, ClassifyTextRecord sorting records, and CTextData collecting
 * them. Each record reaches OnTextData with its length and a playback time in milliseconds. GPS
 * sentences are parsed and appended however complete they are, while G-sensor samples are kept at
 * most once per whole second, with gap entries for seconds passed over. Another thread copies,
 * picks from and empties the collection while records arrive. The hour is read with 9 added and
 * never wrapped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "media/TextData.h"
#include "tests/media/ScopedTimeZone.h"

namespace {

// Hour 03 reads as hour 12 once 9 is added; the date is 15 July 2013, the speed 12.5 and the
// course 87.3.
constexpr const char* kExample = "G$GPRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A";

TEST(GPSData, DefaultIsZero)
{
    const CGPSData fix;
    EXPECT_EQ(fix.m_nYear + fix.m_nMonth + fix.m_nDay + fix.m_nHour + fix.m_nMinute + fix.m_nSecond + fix.m_bValid, 0);
    EXPECT_EQ(fix.m_dLatitude, 0);
    EXPECT_EQ(fix.m_dLongitude, 0);
    EXPECT_EQ(fix.m_dSpeed, 0);
    EXPECT_EQ(fix.m_dCourse, 0);
    EXPECT_EQ(fix.m_tTime, 0);
}

TEST(GPSData, ParsesExampleSentence)
{
    // The zone matters because m_tTime reads the shifted date and time as local time.
    ScopedTimeZone zone("UTC0");
    CGPSData fix;
    EXPECT_TRUE(fix.Parse(kExample));
    EXPECT_EQ(fix.m_nHour, 12);
    EXPECT_EQ(fix.m_nMinute, 15);
    EXPECT_EQ(fix.m_nSecond, 30);
    EXPECT_EQ(fix.m_nDay, 15);
    EXPECT_EQ(fix.m_nMonth, 7);
    EXPECT_EQ(fix.m_nYear, 13);
    EXPECT_EQ(fix.m_bValid, 1);
    // The fields keep the sentence's degrees-and-minutes number; GetLatitude and GetLongitude give
    // decimal degrees, for example 37 + 33.963/60 = 37.56605.
    EXPECT_DOUBLE_EQ(fix.m_dLatitude, 3733.963);
    EXPECT_DOUBLE_EQ(fix.m_dLongitude, 12658.676);
    EXPECT_NEAR(fix.GetLatitude(), 37.56605, 1e-9);
    EXPECT_NEAR(fix.GetLongitude(), 126.9779333, 1e-7);
    // Speed is knots times 1.852, held at float precision; the course likewise passes through
    // float.
    EXPECT_EQ(fix.m_dSpeed, static_cast<double>(static_cast<float>(12.5 * 1.852)));
    EXPECT_EQ(fix.GetSpeed(), fix.m_dSpeed);
    EXPECT_EQ(fix.m_dCourse, static_cast<double>(87.3f));
    EXPECT_EQ(fix.m_tTime, 1373890530); // 2013-07-15 12:15:30 read in UTC
}

// The calendar time is the shifted date and time read as the PC's local time.
struct TimeCase {
    const char* name;
    const char* zone;
    const char* sentence;
    std::int64_t time;
};

class GPSDataTime : public testing::TestWithParam<TimeCase> {};

TEST_P(GPSDataTime, MakesLocalCalendarTime)
{
    ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(CGPSData(GetParam().sentence).m_tTime, GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GPSDataTime,
    testing::Values(
        TimeCase{"Utc", "UTC0", kExample, 1373890530},
        TimeCase{"Korea", "KST-9", kExample, 1373890530 - 9 * 3600},
        // Daylight saving is left to the library: a July reading in central Europe is summer time.
        TimeCase{"CentralEuropeSummer", "CET-1CEST,M3.5.0,M10.5.0/3", kExample, 1373890530 - 2 * 3600},
        TimeCase{"Hour24RollsIntoNextDay", "UTC0", "G$GPRMC,151530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A", 1373933730},
        TimeCase{"Year69Is2069", "UTC0", "G$GPRMC,000000,A,1,N,1,E,0,0,010169", 3124256400},
        TimeCase{"Year70Is1970", "UTC0", "G$GPRMC,000000,A,1,N,1,E,0,0,010170", 32400},
        TimeCase{"IncompleteHasNoTime", "UTC0", "G$GPRMC,031530.000,A,3733.9630,N", 0}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(GPSData, Hour24IsKeptUnwrapped)
{
    const CGPSData fix("G$GPRMC,151530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A");
    // The hour stays 24 and the day is not advanced; only m_tTime rolls over into the next day.
    EXPECT_EQ(fix.m_nHour, 24);
    EXPECT_EQ(fix.m_nDay, 15);
}

TEST(GPSData, EmptyFieldsKeepTheirPlaces)
{
    CGPSData fix;
    // Status V with empty fields still parses. Empty fields read as zero without shifting the
    // later ones, so the date still lands in its place.
    EXPECT_TRUE(fix.Parse("G$GPRMC,031530.000,V,,,,,,,150713,,,N"));
    EXPECT_EQ(fix.m_bValid, 0);
    EXPECT_EQ(fix.m_dLatitude, 0);
    EXPECT_EQ(fix.m_dLongitude, 0);
    EXPECT_EQ(fix.m_dSpeed, 0);
    EXPECT_EQ(fix.m_dCourse, 0);
    EXPECT_EQ(fix.m_nDay, 15);
    EXPECT_EQ(fix.m_nMonth, 7);
    EXPECT_EQ(fix.m_nYear, 13);
    EXPECT_NE(fix.m_tTime, 0);
}

TEST(GPSData, FiveFieldSentenceStopsAfterLatitude)
{
    CGPSData fix;
    // Parse reports false when the sentence ends before the date. Fields up to the cut are still
    // filled, and the rest stay zero.
    EXPECT_FALSE(fix.Parse("G$GPRMC,031530.000,A,3733.9630,N"));
    EXPECT_EQ(fix.m_nHour, 12);
    EXPECT_EQ(fix.m_nMinute, 15);
    EXPECT_EQ(fix.m_nSecond, 30);
    EXPECT_EQ(fix.m_bValid, 1);
    EXPECT_DOUBLE_EQ(fix.m_dLatitude, 3733.963);
    EXPECT_EQ(fix.m_dLongitude, 0);
    EXPECT_EQ(fix.m_dSpeed, 0);
    EXPECT_EQ(fix.m_nDay + fix.m_nMonth + fix.m_nYear, 0);
    EXPECT_EQ(fix.m_tTime, 0);
}

TEST(GPSData, ParseStartsFromZero)
{
    CGPSData fix(kExample);
    // Parse clears every field before reading, so nothing survives from the example parsed by the
    // constructor.
    EXPECT_FALSE(fix.Parse("G$GPRMC,031530.000"));
    EXPECT_EQ(fix.m_bValid, 0);
    EXPECT_EQ(fix.m_dLatitude, 0);
    EXPECT_EQ(fix.m_tTime, 0);
}

struct HemisphereCase {
    const char* ns;
    const char* ew;
    double latitude, longitude;
};

class GPSDataHemisphere : public testing::TestWithParam<HemisphereCase> {};

TEST_P(GPSDataHemisphere, NegatesUnlessNorthOrEast)
{
    const HemisphereCase& c = GetParam();
    const std::string sentence = std::string("G$GPRMC,031530,A,3733.9630,") + c.ns + ",12658.6760," + c.ew + ",0,0,150713";
    const CGPSData fix(sentence.c_str());
    EXPECT_DOUBLE_EQ(fix.m_dLatitude, c.latitude) << sentence;
    EXPECT_DOUBLE_EQ(fix.m_dLongitude, c.longitude) << sentence;
}

// Only the first character decides, case-sensitively: N or E keeps the sign, as North and East
// show, while an empty field or lower case negates.
INSTANTIATE_TEST_SUITE_P(Fields, GPSDataHemisphere,
                         testing::Values(HemisphereCase{"N", "E", 3733.963, 12658.676}, HemisphereCase{"S", "W", -3733.963, -12658.676},
                                         HemisphereCase{"", "", -3733.963, -12658.676}, HemisphereCase{"n", "e", -3733.963, -12658.676},
                                         HemisphereCase{"North", "East", 3733.963, 12658.676}));

struct PieceCase {
    const char* time;
    const char* date;
    int hour, minute, second, day, month, year;
};

class GPSDataPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(GPSDataPieces, ReadsTwoDigitPieces)
{
    const PieceCase& c = GetParam();
    CGPSData fix;
    fix.ParseTime(c.time);
    fix.ParseDate(c.date);
    EXPECT_EQ(fix.m_nHour, c.hour) << c.time;
    EXPECT_EQ(fix.m_nMinute, c.minute) << c.time;
    EXPECT_EQ(fix.m_nSecond, c.second) << c.time;
    EXPECT_EQ(fix.m_nDay, c.day) << c.date;
    EXPECT_EQ(fix.m_nMonth, c.month) << c.date;
    EXPECT_EQ(fix.m_nYear, c.year) << c.date;
}

// Each two-character piece reads its leading digits only, and a piece starting with anything else
// is zero, so 1a is 1 while x5, a space then 5, and -1 are all 0. The hour always has 9 added, so
// 23 gives 32 and an empty time gives 9. Short fields leave later pieces zero.
INSTANTIATE_TEST_SUITE_P(Fields, GPSDataPieces,
                         testing::Values(PieceCase{"235959.999", "311299", 32, 59, 59, 31, 12, 99},
                                         PieceCase{"0315", "1507", 12, 15, 0, 15, 7, 0},     // short fields
                                         PieceCase{"", "", 9, 0, 0, 0, 0, 0},
                                         PieceCase{"1a3b5c", "x50713", 10, 3, 5, 0, 7, 13}, // leading digits only
                                         PieceCase{"-12345", " 50713", 9, 23, 45, 0, 7, 13}));

TEST(GPSData, SentenceOver1023CharactersIsCutThere)
{
    // The course is padded with zeros so that only the day of the date fits in 1023 characters.
    std::string sentence = "G$GPRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,";
    // The padding brings the text to exactly 1023 characters ending with the day, so the cut keeps
    // only 15 of the date.
    sentence += std::string(1023 - sentence.size() - 4, '0') + "8,";
    sentence += "150713,,,A";
    ASSERT_EQ(sentence.find("15", 1000), 1021u);
    const CGPSData fix(sentence.c_str());
    EXPECT_EQ(fix.m_dCourse, 8);
    EXPECT_EQ(fix.m_nDay, 15);
    EXPECT_EQ(fix.m_nMonth, 0);
    EXPECT_EQ(fix.m_nYear, 0);
    // A day with month and year still zero yields a calendar time all the same.
    EXPECT_NE(fix.m_tTime, 0);

    // With 100000 empty fields Parse still succeeds, and the empty time reads as hour 9.
    const std::string huge = "G$GPRMC," + std::string(100000, ',');
    CGPSData empty;
    EXPECT_TRUE(empty.Parse(huge.c_str()));
    EXPECT_EQ(empty.m_nHour, 9);
}

TEST(NmeaToDegrees, ConvertsDegreesAndMinutes)
{
    // The whole part is degrees and the fraction times 100 is minutes, so 12.30 is 12 + 30/60 =
    // 12.5. A negative sign carries through.
    EXPECT_NEAR(NmeaToDegrees(37.33963), 37.56605, 1e-9);
    EXPECT_NEAR(NmeaToDegrees(-126.58676), -126.9779333, 1e-7);
    EXPECT_EQ(NmeaToDegrees(0), 0);
    EXPECT_NEAR(NmeaToDegrees(12.30), 12.5, 1e-12);
}

struct AxisCase {
    std::uint8_t raw;
    int value;
};

class GSensorAxis : public testing::TestWithParam<AxisCase> {};

TEST_P(GSensorAxis, IsOneTwentyEightMinusRaw)
{
    const AxisCase& c = GetParam();
    const CGSensorData sample(c.raw, c.raw, c.raw);
    EXPECT_EQ(sample.m_nX, c.value);
    EXPECT_EQ(sample.m_nY, c.value);
    EXPECT_EQ(sample.m_nZ, c.value);
}

INSTANTIATE_TEST_SUITE_P(Bytes, GSensorAxis,
                         testing::Values(AxisCase{0x80, 0}, AxisCase{0x00, 128}, AxisCase{0xFF, -127}, AxisCase{0x7F, 1}));

struct KindCase {
    std::string bytes;
    int length; // -1: NUL-terminated
    ETextRecordKind kind;
};

class TextRecordKind : public testing::TestWithParam<KindCase> {};

TEST_P(TextRecordKind, FollowsTheStorageRule)
{
    const KindCase& c = GetParam();
    // The bytes plus a NUL, as the player hands them on.
    const std::vector<char> record(c.bytes.c_str(), c.bytes.c_str() + c.bytes.size() + 1);
    EXPECT_EQ(ClassifyTextRecord(record.data(), c.length), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Records, TextRecordKind,
    testing::Values(KindCase{kExample, -1, TEXT_RECORD_GPS}, KindCase{"G$GPRMC", 7, TEXT_RECORD_GPS},
                    KindCase{"G-GPRMC,", -1, TEXT_RECORD_GPS}, KindCase{"G$GPRMC", 6, TEXT_RECORD_IGNORED},
                    KindCase{"G$GNRMC,", -1, TEXT_RECORD_IGNORED}, KindCase{"G$GPGGA,", -1, TEXT_RECORD_IGNORED},
                    KindCase{"g$GPRMC,", -1, TEXT_RECORD_IGNORED}, KindCase{std::string("G\0GPRMC", 7), 7, TEXT_RECORD_GPS},
                    KindCase{std::string("G$GP\0MC", 7), 7, TEXT_RECORD_IGNORED},
                    KindCase{std::string("M\0\0\0", 4), 4, TEXT_RECORD_GSENSOR}, KindCase{"M\x80\x80", 3, TEXT_RECORD_IGNORED},
                    KindCase{"M", -1, TEXT_RECORD_GSENSOR}, KindCase{"Mxyz", 0, TEXT_RECORD_IGNORED},
                    KindCase{"X", -1, TEXT_RECORD_IGNORED}, KindCase{"", -1, TEXT_RECORD_IGNORED}));

TEST(TextData, AppendsEveryGprmcRecordAndIgnoresTheRest)
{
    CTextData data;
    const std::vector<std::string> records = {
        kExample,
        "G$GPRMC,031530.000,A,3733.9630,N",       // incomplete: still appended
        "GXGPRMC,031531.000,A,1,N,1,E,0,0,150713", // byte 1 is not examined
        "G$GNRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A",
        "G$GPGGA,031530.000,3733.9630,N,12658.6760,E,1,08,1.0,10.0,M,,,,",
        "X$GPRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A",
        "G$GPRM",
        "G",
        "",
    };
    // Only the first three records pass the GPS rule, and none starts with M, so no G-sensor
    // sample appears.
    for (const std::string& record : records)
        data.OnTextData(record.c_str(), static_cast<int>(record.size()), 5000);
    const auto fixes = data.CopyGPS();
    ASSERT_EQ(fixes.size(), 3u);
    EXPECT_EQ(fixes[0].m_nHour, 12);
    // The incomplete sentence is kept, with m_tTime zero.
    EXPECT_EQ(fixes[1].m_tTime, 0);
    EXPECT_EQ(fixes[2].m_nSecond, 31);
    EXPECT_EQ(data.GetGSensorCount(), 0u);
}

TEST(TextData, KeepsAtMostOneSamplePerWholeSecond)
{
    struct Step {
        int timeMs;
        std::uint8_t x;
        std::size_t countAfter;
    };
    // Traced: second 0 and negative times add nothing. At 6000 ms, after a sample in second 2,
    // gaps for seconds 3 to 5 precede the sample, making 6. Back at 2000 ms, nothing is added
    // until a second after 6 arrives at 7000.
    const std::vector<Step> steps = {
        {0, 1, 0},    {999, 2, 0},  {-5000, 3, 0}, // nothing in the first second
        {1000, 4, 1}, {1500, 5, 1},                // the second record of a second is dropped
        {2999, 6, 2},                              // the next second
        {6000, 7, 6}, {6000, 8, 6}, {6100, 9, 6},  // after a seek forward the seconds passed over are gaps
        {2000, 10, 6},                             // after a backward seek nothing until the count is passed
        {6999, 11, 6},
        {7000, 12, 7},
    };
    CTextData data;
    for (const Step& step : steps) {
        const char record[5] = {'M', static_cast<char>(step.x), '\x80', '\0', '\0'};
        data.OnTextData(record, 4, step.timeMs);
        EXPECT_EQ(data.GetGSensorCount(), step.countAfter) << "at " << step.timeMs << " ms";
    }
    const auto samples = data.CopyGSensor();
    std::vector<int> xs;
    for (const CGSensorData& sample : samples)
        xs.push_back(sample.m_bGap ? -1 : 128 - sample.m_nX);
    // Seconds 3 to 5 were passed over: the graph breaks there instead of drawing a ramp.
    EXPECT_EQ(xs, (std::vector<int>{4, 6, -1, -1, -1, 7, 12}));
    EXPECT_EQ(samples[0].m_nY, 0);
    EXPECT_EQ(samples[0].m_nZ, 128); // a raw zero byte is an axis value, not an end of text
    // CopyGSensor(n) copies from index n on: of seven samples, indexes 5 and 6; from past the end,
    // nothing.
    EXPECT_EQ(data.CopyGSensor(5).size(), 2u);
    EXPECT_TRUE(data.CopyGSensor(99).empty());
    EXPECT_EQ(data.GetGPSCount(), 0u);
}

TEST(TextData, NeverReadsPastTheRecord)
{
    CTextData data;
    // Records in heap blocks of exactly their length, without a NUL: the sanitizer build catches
    // any read beyond them.
    const auto deliver = [&data](const std::string& bytes, int timeMs) {
        std::vector<char> block(bytes.begin(), bytes.end());
        data.OnTextData(block.data(), static_cast<int>(block.size()), timeMs);
    };
    deliver("M\x80\x80", 5000);                  // three bytes are not a sample
    deliver("M", 5000);
    deliver(std::string(kExample), 5000);
    // The first 38 characters stop inside the longitude field.
    deliver(std::string(kExample).substr(0, 38), 5000);
    EXPECT_EQ(data.GetGSensorCount(), 0u);
    const auto fixes = data.CopyGPS();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0].m_nYear, 13);
    EXPECT_EQ(fixes[1].m_dLongitude, 12658.0); // the cut field "12658" still reads

    // The length bounds the record even when a NUL comes later; a NUL ends a GPS sentence early.
    data.OnTextData(kExample, 8, 5000);
    data.OnTextData("G$GPRMC\0,031530,A", 17, 5000);
    data.OnTextData(kExample, 0, 5000);
    data.OnTextData(kExample, -1, 5000);
    // Length 0, a negative length and a null pointer each add nothing, so these five calls leave
    // four fixes in all.
    data.OnTextData(nullptr, 10, 5000);
    const auto more = data.CopyGPS();
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[2].m_nHour, 9); // "G$GPRMC," has an empty time field

    // The sentence ended by the NUL right after G$GPRMC has no time field at all, so its hour
    // stays 0 instead of 9.
    EXPECT_EQ(more[3].m_nHour, 0);
}

TEST(TextData, RemoveAllEmptiesAndReleases)
{
    CTextData data;
    for (int i = 0; i < 50; ++i) {
        data.OnTextData(kExample, static_cast<int>(std::strlen(kExample)), i * 1000);
        data.OnTextData("M\x01\x02\x03", 4, i * 1000);
    }
    EXPECT_EQ(data.GetGPSCount(), 50u);
    // Fifty seconds of samples keep only 49, since second 0 is never kept.
    EXPECT_EQ(data.GetGSensorCount(), 49u);
    data.RemoveAll();
    EXPECT_EQ(data.GetGPSCount(), 0u);
    EXPECT_EQ(data.GetGSensorCount(), 0u);
    // RemoveAll releases storage, not just the counts.
    EXPECT_EQ(data.m_arrGPS.capacity(), 0u);
    EXPECT_EQ(data.m_arrGSensor.capacity(), 0u);
    // Emptied telemetry refills from the first second again.
    data.OnTextData("M\x01\x02\x03", 4, 1000);
    EXPECT_EQ(data.GetGSensorCount(), 1u);
}

TEST(TextData, PicksOneFixUnderTheLock)
{
    CTextData data;
    CGPSData fix;
    // PickGPS hands the chooser the fix count and copies the fix at the index it returns. It
    // returns false on an empty list, and below when the chooser returns one past the end.
    EXPECT_FALSE(data.PickGPS([](std::size_t n) { return n - 1; }, &fix));
    EXPECT_FALSE(data.GetGPSAt(0, &fix));
    for (int second = 30; second < 35; ++second) {
        const std::string record = "G$GPRMC,0315" + std::to_string(second) + ",A,1,N,1,E,0,0,150713";
        data.OnTextData(record.c_str(), static_cast<int>(record.size()), 0);
    }
    std::size_t seen = 0;
    // Five fixes for seconds 30 to 34: the chooser returns 5/2 = 2, the fix of second 32.
    ASSERT_TRUE(data.PickGPS([&seen](std::size_t n) { seen = n; return n / 2; }, &fix));
    EXPECT_EQ(seen, 5u);
    EXPECT_EQ(fix.m_nSecond, 32);
    EXPECT_FALSE(data.PickGPS([](std::size_t n) { return n; }, &fix));
    ASSERT_TRUE(data.GetGPSAt(4, &fix));
    EXPECT_EQ(fix.m_nSecond, 34);
}

// The reader thread appends while the window's thread copies and empties.
TEST(TextData, AppendsAndReadsFromTwoThreads)
{
    CTextData data;
    const int length = static_cast<int>(std::strlen(kExample));
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            data.OnTextData(kExample, length, i * 10);
            data.OnTextData("M\x80\x80\x80", 4, i * 10);
        }
    });
    std::size_t seenMax = 0;
    for (int i = 0; i < 200; ++i) {
        const auto fixes = data.CopyGPS();
        for (const CGPSData& fix : fixes)
            ASSERT_EQ(fix.m_nHour, 12);
        seenMax = std::max(seenMax, fixes.size());
        data.CopyGSensor();
        if (i == 100)
            data.RemoveAll();
    }
    reader.join();
    EXPECT_LE(data.GetGPSCount(), 2000u);
    // Times reach only 19990 ms, so at most 19 whole seconds after second 0 can hold samples,
    // whether or not RemoveAll fell in between.
    EXPECT_LE(data.GetGSensorCount(), 20u);
}

} // namespace
