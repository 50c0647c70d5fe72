// Whole recordings through the real reader, decoder and player: every picture in order, bad
// recordings that must end in a stopped player, and random operations from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"
#include "engine/WaveBox.h"
#include "media/AVIWriter.h"
#include "tests/engine/TestRecordingFile.h"
#include "tools/FrameMarker.h"
#include "tests/engine/Waiting.h"

using namespace std::chrono_literals;

namespace {

// Notes the marker of every picture a window is shown.
struct SMarkerLog {
    std::mutex mutex;
    std::vector<int> frames;
    std::vector<int> channels;
    void Attach(CMemoryPictureWindow& window)
    {
        window.SetShowHook([this](const unsigned char* bgr, int w, int h, int stride) {
            int frame = -1, channel = -1;
            ReadFrameMarker(bgr, w, h, stride, &frame, &channel);
            std::lock_guard<std::mutex> guard(mutex);
            frames.push_back(frame);
            channels.push_back(channel);
        });
    }
};

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }
    void SetUp() override
    {
        player.m_pAudio = nullptr; // sound dropped: the pictures run at the pacer's speed
        ASSERT_TRUE(player.Start(&front, &rear));
    }
    void TearDown() override { player.Stop(); }
    bool PlayToTheEnd(const std::string& path, std::chrono::milliseconds limit = 60000ms)
    {
        if (!player.Open(path.c_str(), 0))
            return false;
        return WaitUntilEnded(player, limit);
    }

    CMemoryPictureWindow front{320, 180};
    CMemoryPictureWindow rear{160, 90};
    CPlayerBundle bundle{nullptr}; // last: its player is stopped and gone before the parts it uses
    CESVMediaPlayer& player = bundle.m_player;
};

} // namespace

TEST_F(PlaybackTest, EveryPictureOfBothCamerasIsShownInOrder)
{
    STestRecording options;
    options.seconds = 3;
    options.rear = true;
    const std::string path = MakeTestRecording("order_D.AVI", options);
    SMarkerLog frontLog, rearLog;
    frontLog.Attach(front);
    rearLog.Attach(rear);
    ASSERT_TRUE(PlayToTheEnd(path));
    std::vector<int> expected(90);
    for (int i = 0; i < 90; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(frontLog.frames, expected);
    EXPECT_EQ(rearLog.frames, expected);
    EXPECT_EQ(frontLog.channels, std::vector<int>(90, 0));
    EXPECT_EQ(rearLog.channels, std::vector<int>(90, 1));
    EXPECT_EQ(player.m_nDurationMs.load(), 3000);
    EXPECT_EQ(player.GetChannelCount(), 2);
}

TEST_F(PlaybackTest, BadRecordingsEndInAStoppedPlayer)
{
    struct SCase {
        const char* name;
        STestRecording options;
        bool allPictures;
    };
    std::vector<SCase> cases;
    {
        SCase c{"garbled.AVI", {}, true};
        c.options.seconds = 2;
        c.options.mutateFront = [](int frame, std::vector<std::uint8_t>* p) {
            if (frame % 5 == 2)
                for (size_t i = 6; i < p->size(); i += 3)
                    (*p)[i] ^= 0xA5;
        };
        cases.push_back(c);
    }
    {
        SCase c{"cut-payloads.AVI", {}, true};
        c.options.seconds = 2;
        c.options.mutateFront = [](int frame, std::vector<std::uint8_t>* p) {
            if (frame % 4 == 0)
                p->resize(std::min<size_t>(p->size(), 12));
        };
        cases.push_back(c);
    }
    {
        // Larger than any picture: skipped as damage, and the pictures after it play.
        SCase c{"huge-chunk.AVI", {}, true};
        c.options.seconds = 2;
        c.options.beforeFront = [](int frame, CAVIWriter* writer) {
            if (frame == 30) {
                std::vector<std::uint8_t> big(1100000, 0x41);
                writer->WriteChunk("00dc", big.data(), static_cast<std::uint32_t>(big.size()), 0, false);
            }
        };
        cases.push_back(c);
    }
    {
        SCase c{"silent.AVI", {}, true};
        c.options.seconds = 2;
        c.options.audio = false;
        cases.push_back(c);
    }
    {
        SCase c{"rate-zero.AVI", {}, true};
        c.options.seconds = 2;
        c.options.frontRate = 500; // 500 / 1000 frames per second reads as 0
        cases.push_back(c);
    }
    {
        SCase c{"no-index.AVI", {}, true};
        c.options.seconds = 2;
        c.options.writeIndex = false;
        cases.push_back(c);
    }
    {
        SCase c{"cut-file.AVI", {}, false};
        c.options.seconds = 2;
        c.options.truncateAt = 40000;
        cases.push_back(c);
    }
    for (SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeTestRecording(c.name, c.options);
        front.Reset();
        ASSERT_TRUE(PlayToTheEnd(path, 30000ms));
        if (c.allPictures)
            EXPECT_EQ(front.GetPictureCount(), 60);
        else
            EXPECT_LT(front.GetPictureCount(), 60);
        EXPECT_FALSE(player.Capture(0, (TestDataDir() + "/stopped.jpg").c_str()));
    }
}

TEST_F(PlaybackTest, ThousandRandomOperationsAgainstAPlayingRecording)
{
    CWaveBox clock(nullptr); // keeps real time without a device
    player.Stop();
    player.m_pAudio = &clock;
    ASSERT_TRUE(player.Start(&front, &rear));

    STestRecording options;
    options.seconds = 6;
    options.rear = true;
    const std::string path = MakeTestRecording("stress_D.AVI", options);
    const std::string snapshot = TestDataDir() + "/stress.jpg";
    ASSERT_TRUE(player.Open(path.c_str(), 0));

    std::mt19937 random(20240309);
    for (int i = 0; i < 1000; ++i) {
        switch (random() % 10) {
        case 0:
            player.Open(random() % 8 ? path.c_str() : "/nonexistent/REC_F.AVI", 0);
            break;
        case 1:
            player.Play();
            break;
        case 2:
            player.Pause();
            break;
        case 3:
            player.JumpForward(static_cast<int>(random() % 20));
            break;
        case 4:
            player.JumpBackward(static_cast<int>(random() % 20));
            break;
        case 5:
            player.SeekToMs(static_cast<int>(random() % 8000));
            break;
        case 6:
            if (random() % 4 == 0)
                player.Close();
            break;
        case 7:
            player.Capture(static_cast<int>(random() % 3), snapshot.c_str());
            break;
        case 8:
            player.SetBrightness(static_cast<int>(random() % 3), static_cast<int>(random() % 11) - 5);
            break;
        default:
            player.SetFlipMode(static_cast<int>(random() % 3), static_cast<int>(random() % 5));
            break;
        }
        player.GetPositionMs();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    // Still a working player: it plays a recording to its end.
    front.Reset();
    EXPECT_TRUE(PlayToTheEnd(path, 30000ms));
    EXPECT_EQ(front.GetPictureCount(), 180);
    player.Stop(); // before the clock it plays through goes away
    player.m_pAudio = nullptr;
}

namespace {

// A wave box without a device that notes when each whole-second click of the recording's sound
// is heard: a packet handed over plays after everything the box already holds.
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
        for (int i = 0; i < samples; ++i) {
            const auto sample = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
            const bool loud = std::abs(static_cast<int>(sample)) > 20000;
            if (loud && !lastLoud)
                clicks.push_back(start + i / 8000.0);
            lastLoud = loud;
        }
    }
    std::mutex mutex;
    std::vector<double> clicks;
    bool lastLoud = false;
};

} // namespace

// After a seek the sound is taken up from the key picture the reader starts at, and each
// whole-second picture still comes with its second's click.
TEST_F(PlaybackTest, AfterASeekPicturesStayWithTheirSound)
{
    CClickClock clock;
    struct SStopFirst { // the player stops before the clock it plays through goes away
        CESVMediaPlayer& player;
        ~SStopFirst()
        {
            player.Stop();
            player.m_pAudio = nullptr;
        }
    } stopFirst{player};
    player.Stop();
    player.m_pAudio = &clock;
    ASSERT_TRUE(player.Start(&front, &rear));
    STestRecording options;
    options.seconds = 12;
    const std::string path = MakeTestRecording("seek_sync.AVI", options);
    std::mutex pictureMutex;
    std::vector<std::pair<int, double>> seconds; // whole-second pictures and when they were shown
    front.SetShowHook([&](const unsigned char* bgr, int w, int h, int stride) {
        int frame = -1, channel = -1;
        const double now = Seconds(std::chrono::steady_clock::now());
        if (ReadFrameMarker(bgr, w, h, stride, &frame, &channel) && frame % 30 == 0) {
            std::lock_guard<std::mutex> guard(pictureMutex);
            seconds.emplace_back(frame / 30, now);
        }
    });
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    std::this_thread::sleep_for(1500ms);
    player.SeekToMs(6000);
    ASSERT_TRUE(WaitUntilEnded(player, 30000ms));
    std::this_thread::sleep_for(600ms); // the last sound is heard
    front.SetShowHook(nullptr);

    std::lock_guard<std::mutex> guard(clock.mutex);
    ASSERT_FALSE(clock.clicks.empty());
    int compared = 0;
    for (const auto& [second, shown] : seconds) {
        if (second < 6)
            continue;
        double nearest = clock.clicks.front();
        for (double click : clock.clicks)
            if (std::abs(click - shown) < std::abs(nearest - shown))
                nearest = click;
        EXPECT_NEAR(shown - nearest, 0.0, 0.1) << "second " << second;
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

// Without text chunks the reader meets nothing that ends its read step: the calls of the window
// must end it themselves.
TEST_F(PlaybackTest, StopCloseAndCaptureReturnPromptlyWhilePlaying)
{
    STestRecording options;
    options.seconds = 12;
    options.text = false;
    const std::string path = MakeTestRecording("no-text.AVI", options);
    const auto timed = [](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Capture and Close" : "Stop");
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        ASSERT_TRUE(WaitFor([&] { return front.GetPictureCount() > 30; }));
        if (round == 0) {
            EXPECT_LT(timed([&] { EXPECT_TRUE(player.Capture(0, (TestDataDir() + "/no-text.jpg").c_str())); }), 1.0);
            EXPECT_LT(timed([&] { player.Close(); }), 1.0);
        } else {
            EXPECT_LT(timed([&] { player.Stop(); }), 1.0);
        }
        front.Reset();
    }
}

// ParseMedia reads another recording through the parser the reader uses: the recording playing
// goes on to its end from about where it stood.
TEST_F(PlaybackTest, ParseMediaDuringPlayLeavesThePlayingRecordingWhole)
{
    STestRecording options;
    options.seconds = 4;
    const std::string playing = MakeTestRecording("parse-playing.AVI", options);
    options.seconds = 2;
    const std::string other = MakeTestRecording("parse-other.AVI", options);
    SMarkerLog log;
    log.Attach(front);
    ASSERT_TRUE(player.Open(playing.c_str(), 0));
    ASSERT_TRUE(WaitFor([&] { return front.GetPictureCount() > 40; }));
    CMediaInfo info;
    EXPECT_TRUE(player.ParseMedia(other.c_str(), &info));
    EXPECT_EQ(info.frameCount[0], 60);
    ASSERT_TRUE(WaitUntilEnded(player, 30000ms));
    front.SetShowHook(nullptr);
    std::lock_guard<std::mutex> guard(log.mutex);
    ASSERT_FALSE(log.frames.empty());
    EXPECT_EQ(log.frames.back(), 119) << "played to its end";
    // Put back at its position, the recording goes on from the key picture at or before it: at
    // most one step back, of at most a second, never from the start again.
    int nStepsBack = 0;
    for (std::size_t i = 1; i < log.frames.size(); ++i) {
        if (log.frames[i] < log.frames[i - 1]) {
            ++nStepsBack;
            EXPECT_LE(log.frames[i - 1] - log.frames[i], 30) << "at " << i;
            EXPECT_GT(log.frames[i], 0) << "at " << i;
        }
    }
    EXPECT_LE(nStepsBack, 1);
    EXPECT_GE(log.frames.size(), 120u) << "no picture skipped";
}
