// The window stays responsive whatever the sound does: a recording whose sound header says 1 Hz
// (one packet would last half an hour) plays, and the next row opens, while the window's timers
// keep firing.
#include "tests/app/ViewerTestUtil.h"

#include <QElapsedTimer>
#include <QTest>

#include "tests/engine/TestRecording.h"

using namespace viewer_test;

namespace {

class StalledSoundTest : public ViewerTest {};

void WriteRecording(const fs::path& path, int audioHeaderRate)
{
    STestRecording options;
    options.seconds = 6;
    options.audioHeaderRate = audioHeaderRate;
    std::string error;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(WriteTestRecording(path.string(), options, &error)) << error;
}

} // namespace

TEST_F(StalledSoundTest, TimerTicksGoOnWhileARecordingWithUnplayableSoundPlaysAndTheNextOpens)
{
    const fs::path card = TestRoot() / "stalled-sound";
    WriteRecording(card / "DRIVING" / "REC_20240309_070000_F.AVI", 1);
    WriteRecording(card / "DRIVING" / "REC_20240309_070100_F.AVI", 8000);
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 2);

    // A timer of the window's thread, noting the longest gap between two of its ticks.
    QElapsedTimer clock;
    qint64 last = -1, longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    probe.start(20);

    PlayRow(dlg, 1); // the 1 Hz recording (the list is newest first)
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.IsPlayerOpen(); }, 5000));
    QTest::qWait(2000);
    EXPECT_GT(TestView::Player(dlg).GetPositionMs(), 1000) << "the pictures go on without the sound";
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() > 500; }, 5000));
    QTest::qWait(500);
    probe.stop();
    EXPECT_LT(longest, 200) << "the window's thread was held";
}
