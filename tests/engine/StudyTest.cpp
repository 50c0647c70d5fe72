// Studying a moment with the real reader, decoder and player: frame steps in both panes, the
// speeds with their sound, and trips of recordings played one after the other without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"
#include "engine/WaveBox.h"
#include "tests/engine/TestRecordingFile.h"
#include "tests/engine/Waiting.h"
#include "tools/FrameMarker.h"

using namespace std::chrono_literals;

namespace {

// The marker and the monotonic time of every picture a window is shown.
struct SMarkerLog {
    struct SEntry {
        int frame;
        double seconds;
    };
    std::mutex mutex;
    std::vector<SEntry> entries;
    void Attach(CMemoryPictureWindow& window)
    {
        window.SetShowHook([this](const unsigned char* bgr, int w, int h, int stride) {
            int frame = -1, channel = -1;
            ReadFrameMarker(bgr, w, h, stride, &frame, &channel);
            const double now = Seconds(std::chrono::steady_clock::now());
            std::lock_guard<std::mutex> guard(mutex);
            entries.push_back({frame, now});
        });
    }
    std::vector<SEntry> Entries()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return entries;
    }
    std::vector<int> Frames(size_t from = 0)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<int> frames;
        for (size_t i = from; i < entries.size(); ++i)
            frames.push_back(entries[i].frame);
        return frames;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return entries.size();
    }
    // When the picture with this marker was first shown at or after index from; -1 if never.
    double TimeOf(int frame, size_t from = 0)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].frame == frame)
                return entries[i].seconds;
        return -1;
    }
};

// A wave box without a device: keeps real time, counts the packets and notes when each
// whole-second click of the sample sound is heard.
class CClickClock : public CWaveBox {
public:
    CClickClock() : CWaveBox(nullptr) {}
    void Play(const void* data, int length) override
    {
        CWaveBox::Play(data, length);
        const int samples = length / 2;
        const double start = Seconds(std::chrono::steady_clock::now()) + GetDelayMs() / 1000.0 - samples / 8000.0;
        const auto* pcm = static_cast<const unsigned char*>(data);
        std::lock_guard<std::mutex> guard(mutex);
        packets.push_back(Seconds(std::chrono::steady_clock::now()));
        for (int i = 0; i < samples; ++i) {
            const auto sample = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
            const bool loud = std::abs(static_cast<int>(sample)) > 20000;
            if (loud && !lastLoud)
                clicks.push_back(start + i / 8000.0);
            lastLoud = loud;
        }
    }
    size_t PacketsBetween(double from, double to)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<size_t>(std::count_if(packets.begin(), packets.end(), [&](double t) { return t >= from && t <= to; }));
    }
    std::mutex mutex;
    std::vector<double> clicks;
    std::vector<double> packets;
    bool lastLoud = false;
};

class StudyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }
    void TearDown() override
    {
        // Before the clock it plays through goes away.
        player.Stop();
        player.m_pAudio = nullptr;
    }
    void Start(VAudio* audio)
    {
        player.m_pAudio = audio;
        ASSERT_TRUE(player.Start(&front, &rear));
    }
    bool WaitStopped(std::chrono::milliseconds limit = 30000ms)
    {
        return WaitUntilEnded(player, limit);
    }

    CClickClock clock; // outlives the player's use of it (TearDown)
    CMemoryPictureWindow front{320, 180};
    CMemoryPictureWindow rear{160, 90};
    CPlayerBundle bundle{nullptr}; // last: its player is stopped and gone before the parts it uses
    CESVMediaPlayer& player = bundle.m_player;
};

} // namespace

// Each step shows exactly one front picture and the rear picture of the same time, and the
// position is that picture's; backwards across a key picture decodes from the key before.
TEST_F(StudyTest, FrameStepsMoveBothPanesByOnePicture)
{
    STestRecording options;
    options.seconds = 4; // key pictures at 0, 30, 60 and 90
    options.rear = true;
    const std::string path = MakeTestRecording("steps_D.AVI", options);
    Start(nullptr);
    ASSERT_TRUE(player.SetSpeed(400)); // quicker to each picture to step from; steps are alike at any speed
    SMarkerLog frontLog, rearLog;
    frontLog.Attach(front);
    rearLog.Attach(rear);

    struct SCase {
        int pauseAt;    // front picture to pause on after Open
        int step;       // pictures to step (each one a call)
        int expected;   // front and rear picture then on screen
        int shown;      // pictures each pane is shown by the steps
    };
    const SCase cases[] = {
        {40, +1, 41, 1},
        {40, +3, 43, 3},  // calls in a row add up
        {40, -1, 39, 1},
        {33, -4, 29, 4},  // back across the key picture at 30
        {31, -2, 29, 2},
        {29, +2, 31, 2},  // forward across it
        {0, -1, 0, 0},    // nothing before the first picture
        {119, +1, 119, 0}, // nor after the last
        {119, -1, 118, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "paused at " << c.pauseAt << ", step " << c.step);
        player.PauseAtMs((c.pauseAt * 1000 + 29) / 30);
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        ASSERT_TRUE(WaitFor([&] { return !player.IsRunning() && frontLog.Size() > 0 && frontLog.Frames().back() == c.pauseAt; }));
        // At the last picture the reader may still be looking for the end.
        ASSERT_TRUE(WaitFor([&] { return !rearLog.Frames().empty() && rearLog.Frames().back() == c.pauseAt; }));
        std::this_thread::sleep_for(30ms);
        const size_t frontBefore = frontLog.Size(), rearBefore = rearLog.Size();
        for (int i = 0; i < std::abs(c.step); ++i) {
            if (c.step > 0)
                player.StepForward();
            else
                player.StepBackward();
        }
        if (c.shown > 0) {
            ASSERT_TRUE(WaitFor([&] { return frontLog.Size() >= frontBefore + 1 && rearLog.Size() >= rearBefore + 1 &&
                                             frontLog.Frames().back() == c.expected && rearLog.Frames().back() == c.expected; }));
        }
        std::this_thread::sleep_for(100ms); // nothing more comes
        const std::vector<int> frontShown = frontLog.Frames(frontBefore), rearShown = rearLog.Frames(rearBefore);
        // Steps one by one show every picture on the way; a step back never shows the pictures it
        // decodes on the way to its target.
        ASSERT_LE(frontShown.size(), static_cast<size_t>(c.shown));
        ASSERT_EQ(frontShown.size(), rearShown.size());
        if (c.shown > 0) {
            EXPECT_EQ(frontShown.back(), c.expected);
            EXPECT_EQ(rearShown.back(), c.expected);
        }
        for (int frame : frontShown)
            EXPECT_EQ(std::abs(frame - c.pauseAt) <= std::abs(c.step) && (frame - c.pauseAt) * c.step > 0, true) << frame;
        EXPECT_EQ(player.GetPositionMs(), c.expected * 1000 / 30) << "the time of the picture on screen";
        EXPECT_FALSE(player.IsRunning());
        EXPECT_EQ(player.m_nState.load(), 0) << "paused on a picture";
    }

    // Play goes on from the picture stepped to, every picture in order.
    player.PauseAtMs((50 * 1000 + 29) / 30);
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning() && frontLog.Frames().back() == 50; }));
    player.StepBackward();
    player.StepBackward();
    ASSERT_TRUE(WaitFor([&] { return frontLog.Frames().back() == 48; }));
    const size_t before = frontLog.Size();
    player.Play();
    ASSERT_TRUE(WaitStopped());
    std::vector<int> expected;
    for (int i = 49; i < 120; ++i)
        expected.push_back(i);
    EXPECT_EQ(frontLog.Frames(before), expected);
}

// Pictures per second of wall time at each speed, measured between two pictures of the
// recording; the sound is heard only at the normal speed.
TEST_F(StudyTest, EachSpeedShowsPicturesAtItsRateAndOnlyTheNormalOneHasSound)
{
    Start(&clock);
    STestRecording options;
    options.seconds = 8;
    const std::string path = MakeTestRecording("speeds.AVI", options);
    EXPECT_FALSE(player.SetSpeed(300));
    EXPECT_FALSE(player.SetSpeed(0));
    EXPECT_EQ(player.GetSpeed(), 100);
    SMarkerLog log;
    log.Attach(front);
    for (const int speed : CESVMediaPlayer::kSpeeds) {
        SCOPED_TRACE(testing::Message() << "speed " << speed << " %");
        ASSERT_TRUE(player.SetSpeed(speed));
        EXPECT_EQ(player.GetSpeed(), speed);
        const size_t from = log.Size();
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        const int first = 15, last = first + std::max(15, 30 * speed / 100);
        ASSERT_TRUE(WaitFor([&] { return log.TimeOf(last, from) > 0; }, 20000ms));
        const double wall = log.TimeOf(last, from) - log.TimeOf(first, from);
        const double expectedRate = 30.0 * speed / 100.0;
        EXPECT_NEAR((last - first) / wall, expectedRate, expectedRate * 0.3);
        const size_t packets = clock.PacketsBetween(log.TimeOf(first, from), log.TimeOf(last, from));
        if (speed == 100)
            EXPECT_GT(packets, 0u);
        else
            EXPECT_EQ(packets, 0u) << "muted";
        player.Close();
    }
    player.SetSpeed(100);
}

// Back at the normal speed the sound comes back, and each whole-second picture again comes with
// its second's click.
TEST_F(StudyTest, BackAtNormalSpeedTheSoundIsInStepWithThePictures)
{
    Start(&clock);
    STestRecording options;
    options.seconds = 12;
    const std::string path = MakeTestRecording("speed_back.AVI", options);
    SMarkerLog log;
    log.Attach(front);
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(WaitFor([&] { return log.Size() > 20; }));
    ASSERT_TRUE(player.SetSpeed(200));
    ASSERT_TRUE(WaitFor([&] { return log.TimeOf(100) > 0; }));
    const double back = Seconds(std::chrono::steady_clock::now());
    {
        std::lock_guard<std::mutex> guard(clock.mutex);
        clock.clicks.clear();
    }
    ASSERT_TRUE(player.SetSpeed(100));
    ASSERT_TRUE(WaitStopped());
    std::this_thread::sleep_for(600ms); // the last sound is heard
    front.SetShowHook(nullptr);
    EXPECT_GT(clock.PacketsBetween(back, back + 100), 10u) << "the sound is back";

    std::lock_guard<std::mutex> guard(clock.mutex);
    ASSERT_FALSE(clock.clicks.empty());
    int compared = 0;
    for (const auto& entry : log.Entries()) {
        if (entry.seconds < back || entry.frame % 30 != 0)
            continue;
        double nearest = clock.clicks.front();
        for (double click : clock.clicks)
            if (std::abs(click - entry.seconds) < std::abs(nearest - entry.seconds))
                nearest = click;
        EXPECT_NEAR(entry.seconds - nearest, 0.0, 0.06) << "picture " << entry.frame;
        ++compared;
    }
    EXPECT_GE(compared, 6);
}

// Three recordings of a trip play one after the other: every picture of each, in order, with no
// gap at a join longer than a picture's interval and a little.
TEST_F(StudyTest, ATripPlaysAcrossItsJoinsWithoutAGap)
{
    Start(&clock);
    STestRecording options;
    options.seconds = 2;
    options.rear = true;
    const std::string paths[3] = {MakeTestRecording("trip1_D.AVI", options), MakeTestRecording("trip2_D.AVI", options),
                                  MakeTestRecording("trip3_D.AVI", options)};
    SMarkerLog frontLog, rearLog;
    frontLog.Attach(front);
    rearLog.Attach(rear);
    ASSERT_TRUE(player.Open(paths[0].c_str(), 0));
    player.SetNextPath(paths[1].c_str());
    EXPECT_EQ(player.GetNextPath(), paths[1]);
    ASSERT_TRUE(WaitFor([&] { return player.GetJoinCount() == 1; }));
    EXPECT_EQ(player.GetPath(), paths[1]);
    EXPECT_EQ(player.GetNextPath(), "");
    EXPECT_LT(player.GetPositionMs(), 500) << "the position is the new recording's";
    player.SetNextPath(paths[2].c_str());
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(player.GetJoinCount(), 2);
    EXPECT_EQ(player.GetPath(), paths[2]);
    EXPECT_EQ(player.m_nDurationMs.load(), 2000);

    std::vector<int> expected;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 60; ++i)
            expected.push_back(i);
    EXPECT_EQ(frontLog.Frames(), expected);
    EXPECT_EQ(rearLog.Frames(), expected);
    const auto entries = frontLog.Entries();
    ASSERT_EQ(entries.size(), 180u);
    std::vector<double> intervals;
    for (size_t i = 1; i < entries.size(); ++i)
        intervals.push_back(entries[i].seconds - entries[i - 1].seconds);
    for (const size_t join : {60u, 120u})
        EXPECT_LT(intervals[join - 1], 2.0 / 30) << "the join before picture " << join;
}

// A seek back while the next recording is already being read goes back within the recording on
// screen, and the join still comes at its end; a next recording that cannot be opened ends play.
TEST_F(StudyTest, ATripSurvivesASeekBeforeTheJoinAndEndsAtAMissingRecording)
{
    Start(nullptr);
    STestRecording options;
    options.seconds = 2;
    const std::string first = MakeTestRecording("trip_seek1.AVI", options), second = MakeTestRecording("trip_seek2.AVI", options);
    SMarkerLog log;
    log.Attach(front);
    // At picture 55 the reader is 700 ms ahead, inside the second recording.
    player.PauseAtMs((55 * 1000 + 29) / 30);
    ASSERT_TRUE(player.Open(first.c_str(), 0));
    player.SetNextPath(second.c_str());
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning() && log.Size() > 0 && log.Frames().back() == 55; }));
    EXPECT_EQ(player.GetJoinCount(), 0);
    // Paused, the seek shows its picture at once; Play goes on after it.
    player.SeekToMs(1000);
    ASSERT_TRUE(WaitFor([&] { return log.Frames().back() == 30; }));
    const size_t from = log.Size();
    player.Play();
    ASSERT_TRUE(WaitStopped());
    std::vector<int> expected;
    for (int i = 31; i < 60; ++i)
        expected.push_back(i);
    for (int i = 0; i < 60; ++i)
        expected.push_back(i);
    EXPECT_EQ(log.Frames(from), expected);
    EXPECT_EQ(player.GetJoinCount(), 1);
    EXPECT_EQ(player.GetPath(), second);

    // Steps back across the join's read-ahead stay in the recording on screen.
    player.PauseAtMs((58 * 1000 + 29) / 30);
    ASSERT_TRUE(player.Open(first.c_str(), 0));
    player.SetNextPath(second.c_str());
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning() && log.Frames().back() == 58; }));
    player.StepBackward();
    ASSERT_TRUE(WaitFor([&] { return log.Frames().back() == 57; }));
    player.StepForward();
    player.StepForward();
    player.StepForward();
    ASSERT_TRUE(WaitFor([&] { return player.GetJoinCount() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return log.Frames().back() == 0; }));
    EXPECT_EQ(player.GetPath(), second);

    const size_t end = log.Size();
    ASSERT_TRUE(player.Open(first.c_str(), 0));
    player.SetNextPath((TestDataDir() + "/missing.AVI").c_str());
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(log.Frames(end).size(), 60u) << "the first recording to its end";
    EXPECT_EQ(player.GetPath(), first);
    EXPECT_EQ(player.GetNextPath(), "");
}

// While a picture waits for its time the pictures after it are decoded already. Whatever the
// window asks then shows the right picture in both panes, and no picture decoded before a seek, a
// step back, Close or the sound's return appears after it.
TEST_F(StudyTest, RequestsWhilePicturesWaitDecodedShowTheRightPicture)
{
    Start(&clock);
    STestRecording options;
    options.seconds = 5; // key pictures every 30
    options.rear = true;
    const std::string path = MakeTestRecording("ahead_D.AVI", options);
    SMarkerLog frontLog, rearLog;
    frontLog.Attach(front);
    rearLog.Attach(rear);
    CDecoder& decoder = bundle.m_decoder;
    // Playing, past picture `from`, with pictures decoded and waiting.
    auto playingPast = [&](int from) {
        return WaitFor([&] { return !frontLog.Frames().empty() && frontLog.Frames().back() >= from && decoder.GetAheadBytes() > 0; });
    };
    // The pictures shown from index `from` on, from the first `first` on, are first, first + 1,
    // ..., to the end of the recording.
    auto playsOnFrom = [&](SMarkerLog& log, size_t from, int first) {
        std::vector<int> frames = log.Frames(from);
        const auto at = std::find(frames.begin(), frames.end(), first);
        std::vector<int> expected;
        for (int i = first; i < 150; ++i)
            expected.push_back(i);
        const std::vector<int> shown(at, frames.end());
        const auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << "first difference after picture "
                                   << (differ.first == shown.begin() ? -1 : *(differ.first - 1)) << ": shown "
                                   << testing::PrintToString(std::vector<int>(differ.first, std::min(differ.first + 8, shown.end())));
    };

    struct SCase {
        const char* name;
        int seekMs;
        int target; // the first picture after the seek: the key picture at or before its time
    };
    const SCase seeks[] = {
        {"seek forward to a key picture", 3000, 90},
        {"seek back", 1000, 30},
    };
    for (const SCase& c : seeks) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        ASSERT_TRUE(playingPast(45));
        const size_t frontFrom = frontLog.Size(), rearFrom = rearLog.Size();
        player.SeekToMs(c.seekMs);
        ASSERT_TRUE(WaitStopped());
        playsOnFrom(frontLog, frontFrom, c.target);
        playsOnFrom(rearLog, rearFrom, c.target);
    }

    // Close with pictures waiting decoded, then the same recording again: from its first picture.
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(playingPast(20));
    player.Close();
    size_t frontFrom = frontLog.Size(), rearFrom = rearLog.Size();
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(WaitStopped());
    {
        std::vector<int> all;
        for (int i = 0; i < 150; ++i)
            all.push_back(i);
        EXPECT_EQ(frontLog.Frames(frontFrom), all) << "after Close";
        EXPECT_EQ(rearLog.Frames(rearFrom), all) << "after Close";
    }

    // Paused with pictures waiting decoded: steps each way show the picture next to the one on
    // screen, and the position is its time.
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(playingPast(40));
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning() && !rearLog.Frames().empty() && rearLog.Frames().back() == frontLog.Frames().back(); }));
    std::this_thread::sleep_for(50ms);
    const int paused = frontLog.Frames().back();
    EXPECT_EQ(player.GetPositionMs(), paused * 1000 / 30) << "the picture on screen, not one decoded ahead";
    for (const int step : {+1, +1, -1, +1, +1, +1}) {
        const int expected = frontLog.Frames().back() + step;
        player.Step(step);
        ASSERT_TRUE(WaitFor([&] { return frontLog.Frames().back() == expected && rearLog.Frames().back() == expected; }))
            << "step " << step << " to " << expected << ", front at " << frontLog.Frames().back();
        EXPECT_EQ(player.GetPositionMs(), expected * 1000 / 30);
    }
    // Play goes on after the picture stepped to.
    frontFrom = frontLog.Size();
    const int last = frontLog.Frames().back();
    player.Play();
    ASSERT_TRUE(WaitStopped());
    playsOnFrom(frontLog, frontFrom, last + 1);

    // Speed changes each way keep every picture, in order, once: the sound's return goes back to
    // the picture on screen and reads on after it.
    frontFrom = frontLog.Size();
    rearFrom = rearLog.Size();
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(playingPast(15));
    ASSERT_TRUE(player.SetSpeed(200));
    ASSERT_TRUE(playingPast(60));
    ASSERT_TRUE(player.SetSpeed(100));
    ASSERT_TRUE(playingPast(100));
    ASSERT_TRUE(player.SetSpeed(50));
    ASSERT_TRUE(playingPast(110));
    ASSERT_TRUE(player.SetSpeed(100));
    ASSERT_TRUE(WaitStopped());
    playsOnFrom(frontLog, frontFrom, 0);
    playsOnFrom(rearLog, rearFrom, 0);
}
