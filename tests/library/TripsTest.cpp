// Trips of recordings: grouping by the times in the names and the durations, as a table; and
// real recordings from qt350-make-card.
#include "library/RecordingTrips.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct SRow {
    std::string folder;
    std::string name;
    int durationMs; // -1: cannot be read
};

// Trips as lists of names, newest trip first, each oldest first.
std::vector<std::vector<std::string>> Group(const std::vector<SRow>& given, std::vector<CRecordingTrip>* out = nullptr)
{
    std::vector<CRecordingRow> rows;
    std::map<std::string, int> durations;
    for (const SRow& r : given) {
        rows.push_back(MakeRecordingRow(r.folder, r.name, 0));
        // Durations are keyed by the row's full path, which MakeRecordingRow builds from folder
        // and name. The reader below looks the path up with at(), so it throws for any path not
        // given.
        durations[rows.back().path] = r.durationMs;
    }
    // A negative duration stands for an unreadable file: the reader returns false and leaves *ms
    // alone.
    const std::vector<CRecordingTrip> trips = GroupRecordingTrips(rows, [&](const std::string& path, int* ms) {
        const int d = durations.at(path);
        if (d < 0)
            return false;
        *ms = d;
        return true;
    });
    std::vector<std::vector<std::string>> names;
    for (const CRecordingTrip& trip : trips) {
        names.emplace_back();
        for (const CTripPart& part : trip.m_arrParts)
            names.back().push_back(rows[part.m_nRow].name);
    }
    if (out)
        *out = trips;
    return names;
}

} // namespace

TEST(RecordingTrips, GroupsRecordingsThatFollowWithinThreeSeconds)
{
    const std::string d = "/card/DRIVING";
    struct SCase {
        const char* what;
        std::vector<SRow> rows;
        std::vector<std::vector<std::string>> trips;
    };
    // Worked gaps: 10:00:00 plus 57.1 s ends at 10:00:57.1, leaving 2.9 s before 10:01:00, so the
    // two join; 56.9 s leaves 3.1 s, so they do not. Order comes from the time in the name,
    // whatever the prefix or camera letter. An unreadable duration, a name without a time, or the
    // impossible 30 February each stand alone after all the timed trips.
    const SCase cases[] = {
        {"2.9 s gap joins", {{d, "REC_20240309_100100_D.AVI", 60000}, {d, "REC_20240309_100000_D.AVI", 57100}},
         {{"REC_20240309_100000_D.AVI", "REC_20240309_100100_D.AVI"}}},
        {"3.1 s gap does not", {{d, "REC_20240309_100100_D.AVI", 60000}, {d, "REC_20240309_100000_D.AVI", 56900}},
         {{"REC_20240309_100100_D.AVI"}, {"REC_20240309_100000_D.AVI"}}},
        {"an overlap of a second joins",
         {{d, "REC_20240309_100100_D.AVI", 60000}, {d, "REC_20240309_100000_D.AVI", 61000}},
         {{"REC_20240309_100000_D.AVI", "REC_20240309_100100_D.AVI"}}},
        {"across midnight, newest trip first",
         {{d, "REC_20240310_000030_D.AVI", 30000},
          {d, "REC_20240309_235930_D.AVI", 60000},
          {d, "REC_20240309_120000_D.AVI", 60000}},
         {{"REC_20240309_235930_D.AVI", "REC_20240310_000030_D.AVI"}, {"REC_20240309_120000_D.AVI"}}},
        {"names out of time order",
         {{d, "ZZZ_20240309_100000_D.AVI", 58000}, {d, "REC_20240309_100100_F.AVI", 60000},
          {d, "AAA_20240309_100200_D.AVI", 60000}},
         {{"ZZZ_20240309_100000_D.AVI", "REC_20240309_100100_F.AVI", "AAA_20240309_100200_D.AVI"}}},
        {"unreadable rows stand alone, last, in row order",
         {{d, "REC_20240309_100200_D.AVI", 60000},
          {d, "REC_20240309_100100_D.AVI", -1},
          {d, "REC_20240309_100000_D.AVI", 60000},
          {d, "noname.AVI", 60000},
          {d, "REC_20240230_100000_D.AVI", 60000}},
         {{"REC_20240309_100200_D.AVI"},
          {"REC_20240309_100000_D.AVI"},
          {"REC_20240309_100100_D.AVI"},
          {"noname.AVI"},
          {"REC_20240230_100000_D.AVI"}}},
        {"other folders never join",
         {{d, "REC_20240309_100100_D.AVI", 60000}, {"/card/EVENT", "EVENT_20240309_100100_D.AVI", 20000},
          {d, "REC_20240309_100000_D.AVI", 60000}},
         {{"EVENT_20240309_100100_D.AVI"}, {"REC_20240309_100000_D.AVI", "REC_20240309_100100_D.AVI"}}},
        {"nothing", {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Group(c.rows), c.trips);
    }
}

TEST(RecordingTrips, OffsetsCoverTheTripWithoutItsGaps)
{
    const std::string d = "/card/DRIVING";
    std::vector<CRecordingTrip> trips;
    // Offsets add durations and skip the gaps: part 1 starts at 58500, part 2 at 58500 + 59000 =
    // 117500. The trip lasts 117500 + 60000 = 177500 ms, although 120 s of clock time separate the
    // first and last starts.
    Group({{d, "REC_20240309_100200_D.AVI", 60000}, {d, "REC_20240309_100100_D.AVI", 59000},
           {d, "REC_20240309_100000_D.AVI", 58500}},
          &trips);
    ASSERT_EQ(trips.size(), 1u);
    const CRecordingTrip& trip = trips[0];
    ASSERT_EQ(trip.m_arrParts.size(), 3u);
    EXPECT_EQ(trip.m_arrParts[0].m_llOffsetMs, 0);
    EXPECT_EQ(trip.m_arrParts[1].m_llOffsetMs, 58500);
    EXPECT_EQ(trip.m_arrParts[2].m_llOffsetMs, 117500);
    EXPECT_EQ(trip.m_llDurationMs, 177500);
    struct SAt {
        std::int64_t tripMs;
        std::size_t part;
        int partMs;
    };
    // A negative time clamps to the start of part 0. A start offset belongs to the part it begins,
    // so 58500 gives part 1 at 0. Times at or past the end clamp to the last part at its full
    // 60000 ms.
    const SAt at[] = {{-5, 0, 0}, {0, 0, 0}, {58499, 0, 58499}, {58500, 1, 0}, {117499, 1, 58999},
                      {177500, 2, 60000}, {999999, 2, 60000}};
    for (const SAt& a : at) {
        int partMs = -1;
        EXPECT_EQ(trip.PartAt(a.tripMs, &partMs), a.part) << a.tripMs;
        EXPECT_EQ(partMs, a.partMs) << a.tripMs;
    }
}

// Durations read from real recordings: two that follow each other form a trip, a third after a
// longer pause does not, and a file that is no recording stands alone.
TEST(RecordingTrips, RealRecordingsFromTheCardMaker)
{
    CScratchFolder scratch;
    const std::string folder = scratch / "DRIVING";
    std::filesystem::create_directories(folder);
    const char* starts[] = {"20240309_100000", "20240309_100004", "20240309_100010"};
    for (const char* start : starts) {
        // Each call writes a 2-second front-only recording starting at the time in its name. The
        // 10:00:00 recording ends at :02, 2 s before :04, so those two join; :04 ends at :06, 4 s
        // before :10, so that one stays apart.
        const std::string command = std::string(QT350_BIN_DIR) + "/qt350-make-card --recording " + folder + "/REC_" +
                                    start + "_F.AVI --seconds 2 --front 320x180 --rear none --preset ultrafast --start " +
                                    start + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    { std::ofstream(folder + "/REC_20240309_100002_F.AVI") << "not a recording"; }
    std::vector<CRecordingRow> rows;
    ASSERT_TRUE(ScanRecordingFolder(folder, &rows));
    int ms = 0;
    // rows[0] is the recording named 10:00:10, first in the scan's descending order, and its
    // duration must read as 2000 ms.
    ASSERT_TRUE(ReadRecordingDurationMs(rows[0].path, &ms));
    EXPECT_EQ(ms, 2000);
    const std::vector<CRecordingTrip> trips = GroupRecordingTrips(rows);
    ASSERT_EQ(trips.size(), 3u);
    ASSERT_EQ(trips[0].m_arrParts.size(), 1u);
    EXPECT_EQ(rows[trips[0].m_arrParts[0].m_nRow].name, "REC_20240309_100010_F.AVI");
    ASSERT_EQ(trips[1].m_arrParts.size(), 2u);
    EXPECT_EQ(rows[trips[1].m_arrParts[0].m_nRow].name, "REC_20240309_100000_F.AVI");
    EXPECT_EQ(rows[trips[1].m_arrParts[1].m_nRow].name, "REC_20240309_100004_F.AVI");
    // Two parts of 2000 ms each; the 2-second gap between them is not counted.
    EXPECT_EQ(trips[1].m_llDurationMs, 4000);
    EXPECT_EQ(rows[trips[2].m_arrParts[0].m_nRow].name, "REC_20240309_100002_F.AVI") << "unreadable, alone";
}
