// A minute of unattended playback: the window plays a card's recordings one after another through
// the automatic advance, with the real engine, sound server and map page. Run under the sanitizer
// build (scripts/test --sanitize) it is the long check for memory and threading faults.
#include "tests/app/ViewerTestUtil.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace viewer_test;

namespace {

class PlaybackSoakTest : public ViewerTest {};

TEST_F(PlaybackSoakTest, AMinuteOfRecordingsPlaysThroughWithTheAutomaticAdvance)
{
    constexpr int kRecordings = 4;
    constexpr int kSeconds = 16;
    const fs::path card = SampleCard("soak", "--seconds " + std::to_string(kSeconds) + " --recordings " +
                                                 std::to_string(kRecordings) + " --front 320x180 --rear 160x90 --preset ultrafast");
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), kRecordings);

    // The advance moves up the list: starting at the bottom row plays every recording.
    PlayRow(dlg, kRecordings - 1);
    // A recording holds a GPS record per second, and the window keeps a G-sensor sample per
    // second of it: the telemetry never holds more than one recording's worth.
    const std::size_t maxRecords = kSeconds + 1;
    std::vector<int> rowsPlayed;
    std::size_t mostGps = 0, mostGSensor = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRecordings * kSeconds + 40);
    bool reachedTheLastEnd = false;
    while (std::chrono::steady_clock::now() < deadline) {
        QTest::qWait(200);
        if (rowsPlayed.empty() || rowsPlayed.back() != TestView::PlayingRow(dlg))
            rowsPlayed.push_back(TestView::PlayingRow(dlg));
        const std::size_t gps = TestView::TextData(dlg).CopyGPS().size();
        const std::size_t gSensor = TestView::TextData(dlg).CopyGSensor().size();
        mostGps = std::max(mostGps, gps);
        mostGSensor = std::max(mostGSensor, gSensor);
        ASSERT_LE(gps, maxRecords) << "row " << TestView::PlayingRow(dlg);
        ASSERT_LE(gSensor, maxRecords) << "row " << TestView::PlayingRow(dlg);
        // The top row has nothing above it to advance to: at its end the window is idle again.
        if (TestView::PlayingRow(dlg) == -1) {
            reachedTheLastEnd = true;
            break;
        }
    }
    EXPECT_TRUE(reachedTheLastEnd) << "the last recording did not play to its end in time";
    const std::vector<int> expected{3, 2, 1, 0, -1};
    EXPECT_EQ(rowsPlayed, expected);
    // The telemetry did arrive (the bound above is not met by an empty store).
    EXPECT_GE(mostGps, static_cast<std::size_t>(kSeconds - 3));
    EXPECT_GE(mostGSensor, static_cast<std::size_t>(kSeconds - 3));
}

} // namespace
