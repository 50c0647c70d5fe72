// The shown time zone and speed unit: reading the two keys, and times and speeds as shown, in
// tables of offsets and units.
#include "library/DisplayUnits.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ProfileFile.h"

TEST(DisplayUnits, KeysAreCheckedAndBadValuesFallBack)
{
    struct SOffset {
        const char* text;
        bool valid;
        int minutes;
    };
    // The accepted range runs from -720 to 840 minutes, with surrounding spaces and a leading '+'
    // allowed. 841 and -721 fall just outside. Fractions, unit letters, a bare sign, a number too
    // large for an int and a zone name are all refused.
    const SOffset offsets[] = {{"540", true, 540}, {" -300 ", true, -300}, {"+60", true, 60}, {"0", true, 0},
                               {"840", true, 840}, {"-720", true, -720}, {"841", false, 0}, {"-721", false, 0},
                               {"9h", false, 0}, {"5.5", false, 0}, {"", false, 0}, {"+", false, 0},
                               {"99999999999", false, 0}, {"KST", false, 0}};
    for (const SOffset& o : offsets) {
        // The sentinel shows that a refused text leaves the output untouched.
        int minutes = 12345;
        EXPECT_EQ(ParseUtcOffsetMinutes(o.text, &minutes), o.valid) << "'" << o.text << "'";
        EXPECT_EQ(minutes, o.valid ? o.minutes : 12345) << "'" << o.text << "'";
    }
    struct SUnit {
        const char* text;
        bool valid;
        ESpeedUnit unit;
    };
    // Case and surrounding whitespace are ignored. Only "kmh" and "mph" are spellings, and a
    // refused text leaves the unit at its starting KMH.
    const SUnit units[] = {{"kmh", true, SPEED_UNIT_KMH}, {"MPH", true, SPEED_UNIT_MPH}, {" mph\t", true, SPEED_UNIT_MPH},
                           {"km/h", false, SPEED_UNIT_KMH}, {"mi", false, SPEED_UNIT_KMH}, {"", false, SPEED_UNIT_KMH}};
    for (const SUnit& u : units) {
        ESpeedUnit unit = SPEED_UNIT_KMH;
        EXPECT_EQ(ParseSpeedUnit(u.text, &unit), u.valid) << "'" << u.text << "'";
        EXPECT_EQ(unit, u.unit) << "'" << u.text << "'";
    }

    const CScratchFolder dir;
    const std::string path = dir / "config.cfg";
    struct SFile {
        const char* text; // nullptr: no file
        int minutes;
        ESpeedUnit unit;
        std::vector<std::string> bad;
    };
    // A missing file or missing keys give the defaults of 540 minutes and km/h. Section and key
    // names match in any case, and spaces around '=' are allowed. Each invalid value falls back to
    // its default and its key is reported in bad. Keys under another section are not read.
    const SFile files[] = {
        {nullptr, 540, SPEED_UNIT_KMH, {}},
        {"[config]\nbrightness=3\n", 540, SPEED_UNIT_KMH, {}},
        {"[config]\nutc_offset_minutes=-300\nspeed_unit=mph\n", -300, SPEED_UNIT_MPH, {}},
        {"[CONFIG]\nUTC_OFFSET_MINUTES = 60\nSPEED_UNIT = KMH\n", 60, SPEED_UNIT_KMH, {}},
        {"[config]\nutc_offset_minutes=2000\nspeed_unit=knots\n", 540, SPEED_UNIT_KMH, {"utc_offset_minutes", "speed_unit"}},
        {"[other]\nutc_offset_minutes=60\n", 540, SPEED_UNIT_KMH, {}},
    };
    for (const SFile& f : files) {
        SCOPED_TRACE(f.text ? f.text : "(no file)");
        // The file is deleted before every case, so the nullptr case really finds no file.
        std::filesystem::remove(path);
        if (f.text)
            std::ofstream(path) << f.text;
        std::vector<std::string> bad;
        const CDisplayUnits read = ReadDisplayUnits(path, &bad);
        EXPECT_EQ(read.m_nUtcOffsetMinutes, f.minutes);
        EXPECT_EQ(read.m_eSpeedUnit, f.unit);
        EXPECT_EQ(bad, f.bad);
    }

    // Written back beside the other keys, which stay as they were.
    std::filesystem::remove(path);
    std::ofstream(path) << "[config]\nbrightness=3\nvolume=40\n";
    CDisplayUnits chosen;
    chosen.m_nUtcOffsetMinutes = -480;
    chosen.m_eSpeedUnit = SPEED_UNIT_MPH;
    ASSERT_TRUE(WriteDisplayUnits(path, chosen));
    const CDisplayUnits again = ReadDisplayUnits(path);
    EXPECT_EQ(again.m_nUtcOffsetMinutes, -480);
    EXPECT_EQ(again.m_eSpeedUnit, SPEED_UNIT_MPH);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    // The two keys are appended after the existing ones in the section: the offset as signed
    // minutes, then the unit in lower case. The other lines stay byte for byte as they were.
    EXPECT_EQ(text.str(), "[config]\nbrightness=3\nvolume=40\nutc_offset_minutes=-480\nspeed_unit=mph\n");
    // Writing to a folder path must fail.
    EXPECT_FALSE(WriteDisplayUnits(dir.Path().string(), chosen)) << "a folder is not a settings file";
}

TEST(DisplayUnits, TimesAndSpeedsFollowTheOffsetAndTheUnit)
{
    // 2024-03-08 22:05:03 UTC; the year's last half hour of 2024 UTC.
    const CGPSData fix("G$GPRMC,220503.00,A,3733.990,N,12658.680,E,62.9,80.0,080324,,,A*00");
    // 23:30 on 31 December 2024 UTC. Adding 540 minutes gives 08:30 on 1 January 2025, so day,
    // month and year all roll over.
    const CGPSData yearEnd("G$GPRMC,233000.00,A,3733.990,N,12658.680,E,100.0,80.0,311224,,,A*00");
    // An empty date field; every offset must give an empty text.
    const CGPSData noDate("G$GPRMC,233000.00,A,3733.990,N,12658.680,E,100.0,80.0,,,,A*00");
    struct SCase {
        int minutes;
        const char* fixTime;
        const char* yearEndTime;
        const char* listTime; // of REC_20240309_070503_D.AVI, written in camera time
    };
    // Worked examples: with 330 minutes, 22:05:03 plus 5:30 gives 03:35:03 the next day. With -720
    // minutes, 12 hours back gives 10:05:03 the same day. The list time is the same for every
    // offset, because the name is already in camera time.
    const SCase cases[] = {
        {540, "2024.03.09 07:05:03", "2025.01.01 08:30:00", "2024.03.09 07:05:03"},
        {0, "2024.03.08 22:05:03", "2024.12.31 23:30:00", "2024.03.08 22:05:03"},
        {60, "2024.03.08 23:05:03", "2025.01.01 00:30:00", "2024.03.08 23:05:03"},
        {-300, "2024.03.08 17:05:03", "2024.12.31 18:30:00", "2024.03.08 17:05:03"},
        {330, "2024.03.09 03:35:03", "2025.01.01 05:00:00", "2024.03.09 03:35:03"},
        {-720, "2024.03.08 10:05:03", "2024.12.31 11:30:00", "2024.03.08 10:05:03"},
        {840, "2024.03.09 12:05:03", "2025.01.01 13:30:00", "2024.03.09 12:05:03"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(FixTimeText(fix, c.minutes), c.fixTime);
        EXPECT_EQ(FixTimeText(yearEnd, c.minutes), c.yearEndTime);
        EXPECT_EQ(RecordingTimeText("REC_20240309_070503_D.AVI", c.minutes), c.listTime);
        EXPECT_EQ(FixTimeText(noDate, c.minutes), "");
        // A name without the date fields still shows its separators, matching the list column.
        EXPECT_EQ(RecordingTimeText("noname.AVI", c.minutes), ".. ::") << "as the list shows it";
    }
    struct SSpeed {
        double kmh;
        ESpeedUnit unit;
        const char* text;
    };
    // Miles are truncated, not rounded: 100 km/h gives 62.14, shown as 62; 1.6 gives 0.99, shown
    // as 0; 1.61 gives 1.0004, shown as 1; 180 gives 111.8, shown as 111. km/h is truncated too,
    // so 62.9 shows as 62.
    const SSpeed speeds[] = {{62.9, SPEED_UNIT_KMH, "62Km/h"}, {0, SPEED_UNIT_KMH, "0Km/h"},
                             {100, SPEED_UNIT_MPH, "62mph"},  {1.6, SPEED_UNIT_MPH, "0mph"},
                             {1.61, SPEED_UNIT_MPH, "1mph"},  {180, SPEED_UNIT_MPH, "111mph"}};
    for (const SSpeed& s : speeds)
        EXPECT_EQ(SpeedText(s.kmh, s.unit), s.text) << s.kmh << " " << SpeedUnitName(s.unit);
}
