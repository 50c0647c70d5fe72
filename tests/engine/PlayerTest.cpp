// The player against a scripted parser: pre-buffer, key-picture resync, text times, requests,
// states and capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/ESVMediaPlayer.h"
#include "engine/PictureWindow.h"
#include "tests/engine/EngineFakes.h"
#include "tests/engine/Waiting.h"

using namespace std::chrono_literals;

namespace {

// Added to a rear picture's tag so that rear decode calls never collide with front tags, which are
// frame indices far below this value.
constexpr std::uint32_t kRearTag = 100000;

// A recording of `frames` front pictures with a key picture every `fps`, an audio packet every
// eighth picture, a text record every second and optionally a rear picture after each front one.
std::vector<SScriptChunk> Script(int fps, int frames, bool rear = false)
{
    // Each frame adds its chunks in this order: a sound packet on every eighth frame, a text
    // record on every key frame, the front picture, then the optional rear picture. For example,
    // with fps 30 frame 0 gives 02wb, 03tx "G0", a key 00dc tagged 0. fps must not be 0, because
    // of f % fps.
    std::vector<SScriptChunk> chunks;
    for (int f = 0; f < frames; ++f) {
        if (f % 8 == 0)
            chunks.push_back({"02wb", std::vector<std::uint8_t>(3840, static_cast<std::uint8_t>(f / 8))});
        if (f % fps == 0)
            chunks.push_back({"03tx", {'G', static_cast<std::uint8_t>('0' + (f / fps) % 10)}});
        chunks.push_back({"00dc", VideoPayload(f % fps == 0, static_cast<std::uint32_t>(f))});
        if (rear)
            chunks.push_back({"01dc", VideoPayload(f % fps == 0, kRearTag + static_cast<std::uint32_t>(f))});
    }
    return chunks;
}

// One delivery of the text callback: the bytes copied out, the length passed, and the time the
// player attached.
struct STextRecord {
    std::string text;
    int size;
    int timeMs;
};

// Points the player at the scripted parser, decoder and sound fakes, and sends its text callback
// back into the fixture. The player is declared last, so it is destroyed first, while everything
// it points to is still alive.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }

    void SetUp() override
    {
        // The decoder gets the same parser the player reads from.
        decoder.parser = &parser;
        player.m_pParser = &parser;
        player.m_pDecoder = &decoder;
        player.m_pAudio = &audio;
        player.m_pfnTextCallback = &PlayerTest::OnText;
        player.m_pTextCallbackUser = this;
    }
    void TearDown() override { player.Stop(); }

    // Static because the player takes a plain function pointer; user is the fixture through
    // m_pTextCallbackUser. The mutex is there because the player's thread may call this while the
    // test reads texts.
    static void OnText(void* user, const char* text, int size, int timeMs)
    {
        auto* self = static_cast<PlayerTest*>(user);
        std::lock_guard<std::mutex> guard(self->textMutex);
        self->texts.push_back({std::string(text, static_cast<size_t>(size)), size, timeMs});
        // The player must end the text with a NUL just past size bytes, not only report its
        // length.
        EXPECT_EQ(text[size], '\0');
    }
    // Returns a copy taken under the lock, so callers can iterate while more texts arrive.
    std::vector<STextRecord> Texts()
    {
        std::lock_guard<std::mutex> guard(textMutex);
        return texts;
    }
    // Front decode calls in the order they were made, taken from channel 0 only.
    std::vector<std::uint32_t> FrontTags()
    {
        std::vector<std::uint32_t> tags;
        for (const auto& call : decoder.Calls())
            if (call.channel == 0)
                tags.push_back(call.tag);
        return tags;
    }
    bool WaitStopped() { return WaitUntilEnded(player, std::chrono::milliseconds(10000)); }
    void StartAndOpen(const char* path = "/card/DRIVING/REC_20240309_070503_F.AVI")
    {
        ASSERT_TRUE(player.Start(&front, &rear));
        ASSERT_TRUE(player.Open(path, 0));
    }

    CScriptParser parser;
    CRecordingDecoder decoder;
    CRecordingAudio audio;
    CMemoryPictureWindow front{64, 36};
    CMemoryPictureWindow rear{32, 18};
    std::mutex textMutex;
    std::vector<STextRecord> texts;
    CESVMediaPlayer player;
};

} // namespace

TEST_F(PlayerTest, FirstPictureWaitsForThePreBufferThenAllAreShownInOrder)
{
    struct SCase {
        int fps;
        int frontChunksBeforeFirstPicture;
        size_t pictures; // at 1 a second the pictures take their time
    };
    // Each case gives the frame rate, the front chunks read before the first decode, and the
    // script length. At 1 picture a second only 4 are played, to keep the test short.
    const SCase cases[] = {{30, 21, 40}, {15, 10, 40}, {1, 1, 4}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " frames per second");
        parser.frameRate[0] = c.fps;
        parser.chunks = Script(c.fps, static_cast<int>(c.pictures));
        decoder.Clear();
        // Only the first case starts the player; the later cases reopen the running player.
        if (c.fps == 30) {
            ASSERT_TRUE(player.Start(&front, &rear));
        }
        ASSERT_TRUE(player.Open("/x/REC_F.AVI", 0));
        ASSERT_TRUE(WaitStopped());
        const auto calls = decoder.Calls();
        ASSERT_EQ(calls.size(), c.pictures);
        EXPECT_EQ(calls[0].frontReadAtCall, c.frontChunksBeforeFirstPicture);
        // Tag i at call i means every picture was decoded, in recording order.
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].tag, i);
    }
}

TEST_F(PlayerTest, RecordingShorterThanThePreBufferStillShowsEverything)
{
    // 7 front and 7 rear pictures, fewer than the 21 front chunks the pre-buffer waits for at 30
    // fps.
    parser.chunks = Script(30, 7, true);
    parser.frameRate[1] = 30;
    StartAndOpen();
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(FrontTags().size(), 7u);
    // 14 calls means the rear pictures were decoded too; the rear frame rate set above enables
    // this.
    EXPECT_EQ(decoder.Calls().size(), 14u);
}

TEST_F(PlayerTest, SoundAndRearPicturesBeforeTheFirstKeyPictureAreDropped)
{
    parser.chunks = {
        {"00dc", VideoPayload(false, 1)}, {"01dc", VideoPayload(true, kRearTag + 1)}, {"02wb", {0xAA, 0xAA}},
        {"03tx", {'G', '1'}},
        {"00dc", VideoPayload(true, 2)}, // the first key picture
        {"01dc", VideoPayload(false, kRearTag + 2)}, // rear, still waiting for a rear key picture
        {"02wb", {0xBB, 0xBB}},
        {"01dc", VideoPayload(true, kRearTag + 3)},
        {"00dc", VideoPayload(false, 3)},
        {"01dc", VideoPayload(false, kRearTag + 4)},
    };
    parser.frameRate[1] = 30;
    StartAndOpen();
    ASSERT_TRUE(WaitStopped());
    std::vector<std::uint32_t> tags;
    for (const auto& call : decoder.Calls())
        tags.push_back(call.tag);
    // The rear key picture before the first front key one is decoded without being shown, so the
    // rear pictures that follow it are shown from the first front picture on.
    EXPECT_EQ(tags, (std::vector<std::uint32_t>{2, kRearTag + 2, kRearTag + 3, 3, kRearTag + 4}));
    // Only the 0xBB packet after the first key picture reaches the sound output; the 0xAA one
    // before it is dropped.
    ASSERT_TRUE(WaitFor([&] { return audio.Packets().size() == 1; }));
    EXPECT_EQ(audio.Packets()[0][0], 0xBB);
    ASSERT_EQ(Texts().size(), 1u) << "text before the key picture is still delivered";
    EXPECT_EQ(Texts()[0].text, "G1");
}

TEST_F(PlayerTest, TextGetsTheTimeOfThePictureOnScreen)
{
    parser.chunks = Script(30, 60);
    // Text after front chunk 10 (still pre-buffering: nothing on screen) and after chunk 40 (by
    // then pictures 0 to 20 have been shown: 21 pictures = 700 ms).
    auto after = [&](int frame) {
        // Returns an iterator just past the frame-th front picture, or end() if the script has
        // fewer pictures.
        int seen = -1;
        for (size_t i = 0; i < parser.chunks.size(); ++i)
            if (parser.chunks[i].id == "00dc" && ++seen == frame)
                return parser.chunks.begin() + static_cast<long>(i) + 1;
        return parser.chunks.end();
    };
    parser.chunks.insert(after(40), {"03tx", {'M', 1, 2, 3}});
    parser.chunks.insert(after(10), {"03tx", {'M', 4, 5, 6}});
    StartAndOpen();
    ASSERT_TRUE(WaitStopped());
    std::vector<int> mTimes;
    // Only the inserted 'M' texts are checked, because the script also carries a 'G' text every
    // second.
    for (const auto& t : Texts())
        if (t.text[0] == 'M')
            mTimes.push_back(t.timeMs);
    EXPECT_EQ(mTimes, (std::vector<int>{0, 700}));
}

TEST_F(PlayerTest, SeeksAndJumpsMoveByWholeFramesWithinTheRecording)
{
    parser.chunks = Script(30, 300);
    // Without a delay the fake output lets the 300 pictures finish before the requests below are
    // made.
    audio.playDelayMs = 240; // the sound paces the pictures, as a device would
    StartAndOpen();
    ASSERT_TRUE(WaitFor([&] { return !FrontTags().empty(); }));

    // A time within the first picture goes back to the start: the slider at 0 is a real request.
    player.SeekToMs(20);
    // seeks is appended on the player's thread, hence the lock.
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(parser.mutex); return parser.seeks.size() == 1; }));

    // 5000 ms is frame 150, a key frame (150 % 30 == 0), so the parser is sent to 150 / 30 = 5.0
    // s.
    player.SeekToMs(5000);
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(parser.mutex); return parser.seeks.size() == 2; }));
    EXPECT_GE(player.GetPositionMs(), 5000);
    // The next picture shown is the key picture at frame 150.
    decoder.Clear();
    ASSERT_TRUE(WaitFor([&] { return !FrontTags().empty(); }));
    EXPECT_EQ(FrontTags()[0], 150u);

    // 3600 s back clamps to frame 0; 3600 s forward clamps to frame 299, about 9966 ms.
    player.JumpBackward(3600);
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(parser.mutex); return parser.seeks.size() == 3; }));
    EXPECT_LT(player.GetPositionMs(), 1000) << "a jump back past the start lands on frame 0";

    player.JumpForward(3600);
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(parser.mutex); return parser.seeks.size() == 4; }));
    EXPECT_GE(player.GetPositionMs(), 299 * 1000 / 30) << "a jump forward past the end goes to the last frame";
    {
        std::lock_guard<std::mutex> guard(parser.mutex);
        EXPECT_FLOAT_EQ(parser.seeks[0], 0.0f);
        EXPECT_FLOAT_EQ(parser.seeks[1], 150.0f / 30.0f);
        EXPECT_FLOAT_EQ(parser.seeks[2], 0.0f);
        EXPECT_FLOAT_EQ(parser.seeks[3], 299.0f / 30.0f);
    }
    // No key picture follows the last frame: the recording ends.
    ASSERT_TRUE(WaitStopped());
}

TEST_F(PlayerTest, RequestsWhilePausedMoveThePositionAndPlayResumesThere)
{
    parser.chunks = Script(30, 300);
    audio.playDelayMs = 240;
    StartAndOpen();
    ASSERT_TRUE(WaitFor([&] { return !FrontTags().empty(); }));
    player.Pause();
    std::this_thread::sleep_for(30ms);
    const size_t shown = decoder.Calls().size();
    // Both requests reach the parser while paused; the seek to 8000 ms is the last one and sets
    // the position.
    player.JumpForward(5);
    player.SeekToMs(8000);
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(parser.mutex); return parser.seeks.size() == 2; }));
    EXPECT_EQ(player.GetPositionMs(), 8000);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(decoder.Calls().size(), shown) << "paused";
    // While paused, the state stays 0, unlike the 2 that Close and a failed Open leave.
    EXPECT_EQ(player.m_nState.load(), 0) << "paused is not stopped";
    decoder.Clear();
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return !FrontTags().empty(); }));
    // Playing resumes at frame 240, which is 8000 ms at 30 fps and a key frame.
    EXPECT_EQ(FrontTags()[0], 240u);
}

// A request made at once after Open or Play is never lost, whatever the reader was doing.
TEST_F(PlayerTest, RequestsRightAfterOpenAlwaysReachTheirTarget)
{
    parser.chunks = Script(30, 600);
    audio.playDelayMs = 240;
    ASSERT_TRUE(player.Start(&front, &rear));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const bool seek = run % 2 == 0;
        // Seeking to 15000 ms is frame 450; jumping 10 s forward from the start is frame 300. The
        // 600-picture script holds both.
        const std::uint32_t target = seek ? 450 : 300;
        ASSERT_TRUE(player.Open("/x/REC_F.AVI", 0));
        if (seek)
            player.SeekToMs(15000);
        else
            player.JumpForward(10);
        ASSERT_TRUE(WaitFor([&] {
            const auto tags = FrontTags();
            return std::find(tags.begin(), tags.end(), target) != tags.end();
        }, 5000ms)) << "the request was lost";
        EXPECT_GE(player.GetPositionMs(), static_cast<int>(target) * 1000 / 30);
        decoder.Clear();
    }
}

TEST_F(PlayerTest, PlayAfterTheEndStopsAgainAndCaptureNeedsAnOpenRecording)
{
    parser.chunks = Script(30, 30);
    StartAndOpen();
    ASSERT_TRUE(WaitStopped());
    EXPECT_FALSE(player.Capture(0, "/tmp/never.jpg")) << "stopped at the end";

    const int reads = parser.readCount.load();
    player.Play();
    // A later read shows the second Play started reading again. The decode count below staying at
    // 30 shows it showed no new picture.
    ASSERT_TRUE(WaitFor([&] { return parser.readCount.load() > reads; }));
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(FrontTags().size(), 30u);

    parser.chunks = Script(30, 300);
    audio.playDelayMs = 240;
    ASSERT_TRUE(player.Open("/x/REC_F.AVI", 0));
    ASSERT_TRUE(WaitFor([&] { return FrontTags().size() > 30; }));
    player.Pause();
    EXPECT_TRUE(player.Capture(0, "/tmp/paused.jpg"));
    decoder.snapshotResult = false;
    // Capture passes on the decoder's snapshot result, even while paused with a recording open.
    EXPECT_FALSE(player.Capture(1, "/tmp/paused.jpg")) << "the decoder's answer";
    decoder.snapshotResult = true;
    player.Close();
    EXPECT_EQ(player.m_nState.load(), 2);
    EXPECT_FALSE(player.Capture(0, "/tmp/closed.jpg"));
}

TEST_F(PlayerTest, OpenFailureLeavesThePlayerStopped)
{
    ASSERT_TRUE(player.Start(&front, &rear));
    parser.failOpen = true;
    EXPECT_FALSE(player.Open("/missing.AVI", 0));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(player.m_nState.load(), 2);
    EXPECT_FALSE(player.IsRunning());
    // A failed Open never reads from the parser.
    EXPECT_EQ(parser.readCount.load(), 0);
}

TEST_F(PlayerTest, ChannelCountFollowsTheLetterBeforeTheExtension)
{
    parser.frameRate[1] = 30;
    // Before Start and Open it reports 1, even with a rear frame rate set.
    EXPECT_EQ(player.GetChannelCount(), 1) << "no path yet, no rear frame rate yet";
    ASSERT_TRUE(player.Start(&front, &rear));
    parser.chunks = Script(30, 2);
    struct SCase {
        const char* path;
        int channels;
    };
    const std::string longPath = std::string(300, 'x') + "_D.AVI"; // stored whole
    // Only the letter just before the extension counts, and only as an upper-case D. The
    // lower-case d gives 1, and "D.MP4" with no prefix gives 2.
    const SCase cases[] = {{"/card/DRIVING/REC_20240309_070503_D.AVI", 2},
                           {"/card/DRIVING/REC_20240309_070503_F.AVI", 1},
                           {"/card/EVENT/EVT_20240309_070503_d.AVI", 1},
                           {"D.MP4", 2},
                           {longPath.c_str(), 2}};
    for (const SCase& c : cases) {
        ASSERT_TRUE(player.Open(c.path, 0));
        EXPECT_EQ(player.GetChannelCount(), c.channels) << c.path;
    }
}

TEST_F(PlayerTest, AnotherSoundFormatReopensTheOutput)
{
    parser.bits = 8;
    parser.rate = 16000;
    parser.chunks = Script(30, 2);
    StartAndOpen();
    // Start opened the output at 16-bit 8000 Hz. Open reopened it for the parser's 8-bit 16000 Hz
    // before returning, since the check runs at once.
    const auto opens = audio.Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0], std::make_pair(16, 8000));
    EXPECT_EQ(opens[1], std::make_pair(8, 16000));
    ASSERT_TRUE(player.Open("/x/REC_F.AVI", 0));
    EXPECT_EQ(audio.Opens().size(), 2u) << "same format: left open";
}

TEST_F(PlayerTest, FrontFrameRateOfZeroNeverDividesByZero)
{
    parser.frameRate[0] = 0;
    // The script is still built at 30 fps; only the rate the parser reports is 0.
    parser.chunks = Script(30, 45);
    StartAndOpen();
    player.SeekToMs(2000);
    player.JumpForward(1);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(FrontTags().size(), 45u);
    // With a rate of 0, the position still comes out as 45 pictures at 30 a second, 1500 ms, while
    // the duration stays 0.
    EXPECT_EQ(player.GetPositionMs(), 45 * 1000 / 30);
    EXPECT_EQ(player.m_nDurationMs.load(), 0);
    for (const auto& t : Texts())
        EXPECT_GE(t.timeMs, 0);
}
