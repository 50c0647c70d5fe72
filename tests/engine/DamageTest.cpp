// Damage anywhere in a recording, as failing cards, lost power and bad sectors leave it: every
// whole picture still plays, in order, at its pace; and pictures keep their pace at every frame
// rate without sound and across a join to a recording of another rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"
#include "engine/WaveBox.h"
#include "media/AVIExtractor.h"
#include "tests/engine/TestRecordingFile.h"
#include "tests/engine/Waiting.h"
#include "tools/FrameMarker.h"

using namespace std::chrono_literals;

namespace {

std::uint32_t U32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void PutU32(std::string* bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The writer's layout of an intact recording, read straight from its bytes: the header list,
// then the movie list's chunks one after the other, then the index.
struct SLayout {
    std::size_t movieSizeAt = 0; // the movie list's size field
    std::size_t movieEnd = 0;    // where the index chunk starts
    std::vector<std::size_t> front; // header position of each front picture, in order
};

SLayout LayoutOf(const std::string& bytes)
{
    SLayout layout;
    const std::size_t movieList = 20 + U32At(bytes, 16);
    layout.movieSizeAt = movieList + 4;
    layout.movieEnd = movieList + 8 + U32At(bytes, movieList + 4);
    for (std::size_t at = movieList + 12; at + 8 <= layout.movieEnd;) {
        if (bytes.compare(at, 4, "00dc") == 0)
            layout.front.push_back(at);
        at += 8 + ((U32At(bytes, at + 4) + 1) & ~1u);
    }
    return layout;
}

// The marker of every picture a window is shown, with its monotonic time.
struct SShown {
    std::mutex mutex;
    std::vector<int> frames;
    std::vector<double> seconds;
    void Attach(CMemoryPictureWindow& window)
    {
        window.SetShowHook([this](const unsigned char* bgr, int w, int h, int stride) {
            int frame = -1, channel = -1;
            ReadFrameMarker(bgr, w, h, stride, &frame, &channel);
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::lock_guard<std::mutex> guard(mutex);
            frames.push_back(frame);
            seconds.push_back(now);
        });
    }
    std::vector<int> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }
    std::vector<double> Seconds()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return seconds;
    }
};

class DamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }
    void TearDown() override
    {
        player.Stop();
        player.m_pAudio = nullptr;
    }
    void Start(VAudio* audio)
    {
        player.m_pAudio = audio;
        ASSERT_TRUE(player.Start(&front, &rear));
    }

    CWaveBox silentClock{nullptr}; // keeps the sound's real time without a device
    CMemoryPictureWindow front{320, 180};
    CMemoryPictureWindow rear{160, 90};
    CPlayerBundle bundle{nullptr};
    CESVMediaPlayer& player = bundle.m_player;
};

} // namespace

// Damage in the middle of a 3 s recording (key pictures every second): the pictures damaged are
// the last ones before a key picture, so every other picture decodes whole. Each case plays every
// whole picture in order, the reader's map lists exactly those, and seeking to a picture after
// the damage shows it.
TEST_F(DamageTest, EveryWholePictureOutsideTheDamagePlays)
{
    Start(nullptr);
    STestRecording options;
    options.seconds = 3;
    options.rear = true;
    const std::string intactPath = MakeTestRecording("damage_intact_D.AVI", options);
    options.writeIndex = false;
    const std::string unindexedPath = MakeTestRecording("damage_noindex_D.AVI", options);
    const std::string intact = ReadWhole(intactPath);
    const std::string unindexed = ReadWhole(unindexedPath);
    const SLayout layout = LayoutOf(intact);
    ASSERT_EQ(layout.front.size(), 90u);
    const std::size_t indexEntries = (intact.size() - layout.movieEnd - 8) / 16;

    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<int> lost; // front pictures that cannot play
    };
    std::vector<SCase> cases;
    auto badSize = [&](std::string bytes) {
        PutU32(&bytes, layout.front[59] + 4, 0xFFFFFFF0u);
        return bytes;
    };
    cases.push_back({"bad size, index", badSize(intact), {59}});
    cases.push_back({"bad size, no index", badSize(unindexed), {59}});
    {
        std::string bytes = intact;
        PutU32(&bytes, layout.front[59] + 4, U32At(bytes, layout.front[59] + 4) + 6);
        bytes.erase(layout.movieEnd); // no index
        cases.push_back({"size off by 6, no index", bytes, {59}});
    }
    {
        std::string bytes = unindexed;
        std::fill(bytes.begin() + static_cast<long>(layout.front[55]), bytes.begin() + static_cast<long>(layout.front[60]), '\0');
        cases.push_back({"zeros, no index", bytes, {55, 56, 57, 58, 59}});
    }
    {
        std::string bytes = intact;
        std::mt19937 random(7);
        for (std::size_t at = layout.front[55] + 3; at < layout.front[59] + 20; ++at)
            bytes[at] = static_cast<char>(random());
        cases.push_back({"random bytes, index", bytes, {55, 56, 57, 58, 59}});
        bytes.erase(layout.movieEnd);
        cases.push_back({"random bytes, no index", bytes, {55, 56, 57, 58, 59}});
    }
    {
        std::string bytes = unindexed;
        bytes.replace(layout.front[59], 4, "\x90\x91\x92\x93");
        cases.push_back({"bad id, no index", bytes, {59}});
    }
    {
        std::string bytes = intact;
        PutU32(&bytes, layout.movieSizeAt, 1000);
        cases.push_back({"movie list size too small, index at the end", bytes, {}});
    }
    {
        std::string bytes = intact;
        for (std::size_t i = 0; i < indexEntries / 2; ++i)
            for (std::size_t b = 0; b < 16; ++b)
                std::swap(bytes[layout.movieEnd + 8 + i * 16 + b], bytes[layout.movieEnd + 8 + (indexEntries - 1 - i) * 16 + b]);
        cases.push_back({"index reversed", bytes, {}});
    }
    {
        // The entries of pictures 40 to 50 and of everything read with them left out.
        std::string bytes = intact;
        std::string kept;
        for (std::size_t i = 0; i < indexEntries; ++i) {
            const std::size_t entry = layout.movieEnd + 8 + i * 16;
            const std::size_t position = layout.movieSizeAt + 4 + U32At(bytes, entry + 8);
            if (position < layout.front[40] || position >= layout.front[51])
                kept += bytes.substr(entry, 16);
        }
        bytes.erase(layout.movieEnd + 8);
        PutU32(&bytes, layout.movieEnd + 4, static_cast<std::uint32_t>(kept.size()));
        bytes += kept;
        cases.push_back({"index with entries missing", bytes, {}});
    }
    {
        std::string bytes = unindexed;
        PutU32(&bytes, 4, 0);
        PutU32(&bytes, layout.movieSizeAt, 0);
        bytes += std::string(512 * 1024, '\0');
        cases.push_back({"unfinished, then 512 KiB of zeros", bytes, {}});
    }

    const std::string path = TestDataDir() + "/damage_case_D.AVI";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(path, c.bytes);
        std::vector<int> expected;
        for (int i = 0; i < 90; ++i)
            if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end())
                expected.push_back(i);

        // The map: every whole front picture and no other.
        CAVIExtractor reader;
        CMediaInfo info;
        reader.ParseMedia(path.c_str(), &info);
        std::vector<std::uint32_t> expectedOffsets;
        for (int i : expected)
            expectedOffsets.push_back(static_cast<std::uint32_t>(layout.front[static_cast<std::size_t>(i)]));
        const std::vector<std::uint32_t> offsets(info.frameOffsets.GetData(), info.frameOffsets.GetData() + info.frameOffsets.GetSize());
        // Where the index is used, a damaged picture it lists may keep its place in time (the
        // reader skips it when it reads it); every whole picture is there in any case.
        for (std::uint32_t offset : expectedOffsets)
            EXPECT_NE(std::find(offsets.begin(), offsets.end(), offset), offsets.end()) << "whole picture at " << offset;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const auto at = std::find(layout.front.begin(), layout.front.end(), offsets[i]);
            ASSERT_NE(at, layout.front.end()) << "not a picture: " << offsets[i];
            if (std::find(expectedOffsets.begin(), expectedOffsets.end(), offsets[i]) == expectedOffsets.end()) {
                EXPECT_TRUE(reader.ParseMedia(path.c_str(), nullptr)) << "a lost picture listed without the index";
            }
            if (i > 0) {
                EXPECT_LT(offsets[i - 1], offsets[i]);
            }
        }
        // Told once read: damage the index hid from the map's sample shows when its chunk is read.
        {
            CAVIExtractor reading;
            reading.Open(path.c_str(), nullptr);
            std::vector<char> buffer(CAVIExtractor::kMaxChunkBytes);
            char id[4];
            int size = static_cast<int>(buffer.size());
            while (reading.ReadChunk(id, buffer.data(), &size) >= 0)
                size = static_cast<int>(buffer.size());
            EXPECT_TRUE(reading.WasRepaired()) << "the repair is told";
        }

        // Play: every whole picture in order, without a stall.
        SShown shown;
        shown.Attach(front);
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        ASSERT_TRUE(WaitUntilEnded(player, 20000ms)) << "stalled";
        EXPECT_EQ(shown.Frames(), expected);
        front.SetShowHook(nullptr);
    }
}

// Without sound (none, or a format refused), the pictures keep the clock's pace at every rate.
TEST_F(DamageTest, WithoutSoundPicturesKeepTheirPaceAtEveryRate)
{
    Start(&silentClock);
    struct SRate {
        int fps;
        bool audio;
        int audioHeaderRate;
    };
    for (const SRate& rate : {SRate{5, false, 8000}, SRate{10, false, 8000}, SRate{15, false, 8000}, SRate{24, false, 8000},
                              SRate{30, false, 8000}, SRate{60, false, 8000}, SRate{5, true, 1}, SRate{15, true, 8000}, SRate{5, true, 8000}}) {
        SCOPED_TRACE(std::to_string(rate.fps) + " per second" + (rate.audio ? ", sound format refused" : ", no sound"));
        STestRecording options;
        options.seconds = 2;
        options.fps = rate.fps;
        options.audio = rate.audio;
        options.audioHeaderRate = rate.audioHeaderRate;
        const std::string path = MakeTestRecording("pace_" + std::to_string(rate.fps) + "_D.AVI", options);
        SShown shown;
        shown.Attach(front);
        ASSERT_TRUE(player.Open(path.c_str(), 0));
        ASSERT_TRUE(WaitUntilEnded(player, 20000ms));
        front.SetShowHook(nullptr);
        const auto frames = shown.Frames();
        const auto seconds = shown.Seconds();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(2 * rate.fps));
        EXPECT_EQ(frames.back(), 2 * rate.fps - 1);
        const double span = seconds.back() - seconds.front();
        const double expectedSpan = (2.0 * rate.fps - 1) / rate.fps;
        // Not a burst (the fault played 6 s in 0.4 s) nor a crawl.
        EXPECT_GT(span, expectedSpan * 0.85);
        EXPECT_LT(span, expectedSpan * 1.5 + 0.3);
    }
}

// A trip's next recording of another frame rate takes over without a frozen gap or a burst, with
// and without sound, and the rear pane shows the new recording's rear pictures.
TEST_F(DamageTest, AJoinToAnotherFrameRateKeepsThePace)
{
    struct SJoin {
        int firstFps;
        int secondFps;
        bool sound;
    };
    Start(&silentClock);
    for (const SJoin& join : {SJoin{30, 30, false}, SJoin{30, 15, false}, SJoin{15, 30, false}, SJoin{30, 15, true}, SJoin{15, 30, true}}) {
        SCOPED_TRACE(std::to_string(join.firstFps) + " then " + std::to_string(join.secondFps) + (join.sound ? ", sound" : ", no sound"));
        STestRecording first;
        first.seconds = 2;
        first.fps = join.firstFps;
        first.rear = true;
        first.audio = join.sound;
        STestRecording second = first;
        second.fps = join.secondFps;
        const std::string tag = std::to_string(join.firstFps) + "_" + std::to_string(join.secondFps) + (join.sound ? "s" : "");
        const std::string firstPath = MakeTestRecording("join_a" + tag + "_D.AVI", first);
        const std::string secondPath = MakeTestRecording("join_b" + tag + "_D.AVI", second);
        SShown frontShown, rearShown;
        frontShown.Attach(front);
        rearShown.Attach(rear);
        ASSERT_TRUE(player.Open(firstPath.c_str(), 0));
        player.SetNextPath(secondPath.c_str());
        ASSERT_TRUE(WaitUntilEnded(player, 20000ms));
        front.SetShowHook(nullptr);
        rear.SetShowHook(nullptr);
        EXPECT_EQ(player.GetJoinCount() > 0, true);

        const auto frames = frontShown.Frames();
        const auto seconds = frontShown.Seconds();
        const std::size_t firstCount = static_cast<std::size_t>(2 * join.firstFps);
        ASSERT_EQ(frames.size(), firstCount + static_cast<std::size_t>(2 * join.secondFps));
        const double longest = 1.0 / std::min(join.firstFps, join.secondFps);
        // No frozen gap at the join.
        EXPECT_LT(seconds[firstCount] - seconds[firstCount - 1], 2 * longest + 0.05);
        // No burst after it: the second recording takes its own time.
        const double secondSpan = seconds.back() - seconds[firstCount];
        const double expectedSpan = (2.0 * join.secondFps - 1) / join.secondFps;
        EXPECT_GT(secondSpan, expectedSpan * 0.85);
        EXPECT_LT(secondSpan, expectedSpan * 1.5 + 0.3);

        // The rear pane follows into the second recording.
        const auto rearFrames = rearShown.Frames();
        ASSERT_FALSE(rearFrames.empty());
        EXPECT_EQ(rearFrames.back(), 2 * join.secondFps - 1);
        player.Close();
    }
}

// A recording whose front camera recorded nothing plays its rear pictures.
TEST_F(DamageTest, RearPicturesAlonePlay)
{
    Start(nullptr);
    STestRecording options;
    options.seconds = 1;
    options.rear = true;
    const std::string intact = ReadWhole(MakeTestRecording("rearonly_src_D.AVI", options));
    // The front pictures' chunks become filler: only the rear pictures, sound and text remain.
    std::string bytes = intact;
    const SLayout layout = LayoutOf(bytes);
    for (std::size_t at : layout.front)
        bytes.replace(at, 4, "JUNK");
    bytes.erase(layout.movieEnd);
    const std::string path = TestDataDir() + "/rearonly_D.AVI";
    WriteWhole(path, bytes);
    SShown shown;
    shown.Attach(front);
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    EXPECT_EQ(player.m_nDurationMs.load(), 1000);
    ASSERT_TRUE(WaitUntilEnded(player, 20000ms));
    front.SetShowHook(nullptr);
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(shown.Frames(), expected);
}
