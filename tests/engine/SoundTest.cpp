// Playback through the real sound server (scripts/services/sound.sh): the engine's sound is
// recorded from the null sink's monitor and compared with the recording and its pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"
#include "tests/engine/TestRecording.h"
#include "tools/FrameMarker.h"
#include "tools/SampleContent.h"
#include "tests/engine/Waiting.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// parec on the monitor of the test sink, 8 kHz mono 16-bit. Each sample gets a time on the
// monotonic clock: blocks arrive at most late, never early, so the earliest arrival fixes it.
class CMonitorRecorder {
public:
    bool Start(std::string* error)
    {
        const char* monitor = std::getenv("QT350_SOUND_MONITOR");
        if (!std::getenv("PULSE_SERVER") || !monitor) {
            *error = "PULSE_SERVER / QT350_SOUND_MONITOR are not set: run under scripts/test (scripts/services/sound.sh)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            *error = "pipe failed";
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", "--raw", "-d", monitor, "--rate=8000", "--channels=1", "--format=s16le",
                   "--latency-msec=10", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
        // Silence played all along keeps the sink and its monitor running, so the recording has
        // no start-up gap when the engine's sound begins.
        m_silencePid = fork();
        if (m_silencePid == 0) {
            const int zero = open("/dev/zero", O_RDONLY);
            dup2(zero, 0);
            execlp("pacat", "pacat", "--playback", "--raw", "--rate=8000", "--channels=1", "--format=s16le",
                   "--latency-msec=50", static_cast<char*>(nullptr));
            _exit(127);
        }
        m_thread = std::thread([this] { Read(); });
        return m_pid > 0;
    }
    void Stop()
    {
        if (m_silencePid > 0) {
            kill(m_silencePid, SIGTERM);
            waitpid(m_silencePid, nullptr, 0);
            m_silencePid = -1;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    ~CMonitorRecorder() { Stop(); }

    std::vector<std::int16_t> Samples()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples;
    }
    // Monotonic time in seconds of sample n, from the blocks that arrived within a second after
    // it: the sound server may drop recorded sound when the machine is busy, and a gap must not
    // shift the times of the samples before it.
    double TimeOf(std::int64_t n)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        double offset = 1e300;
        for (const auto& [end, arrival] : m_blocks)
            if (end >= n && end <= n + 8000)
                offset = std::min(offset, arrival - static_cast<double>(end) / 8000.0);
        if (offset > 1e299)
            offset = m_dOffset;
        return offset + static_cast<double>(n) / 8000.0;
    }

private:
    void Read()
    {
        std::vector<unsigned char> block(4096);
        std::vector<unsigned char> carry;
        for (;;) {
            const ssize_t n = read(m_fd, block.data(), block.size());
            if (n <= 0)
                break;
            const double now = Seconds(Clock::now());
            std::lock_guard<std::mutex> guard(m_mutex);
            carry.insert(carry.end(), block.begin(), block.begin() + n);
            size_t i = 0;
            for (; i + 1 < carry.size(); i += 2)
                m_samples.push_back(static_cast<std::int16_t>(carry[i] | (carry[i + 1] << 8)));
            carry.erase(carry.begin(), carry.begin() + static_cast<long>(i));
            m_dOffset = std::min(m_dOffset, now - static_cast<double>(m_samples.size()) / 8000.0);
            m_blocks.emplace_back(static_cast<std::int64_t>(m_samples.size()), now);
        }
    }

    pid_t m_pid = -1;
    pid_t m_silencePid = -1;
    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<std::pair<std::int64_t, double>> m_blocks; // samples so far, arrival time
    double m_dOffset = 1e300;
};

// Sample indices where a click starts: the first loud sample after a quiet stretch.
std::vector<std::int64_t> FindClicks(const std::vector<std::int16_t>& samples)
{
    std::vector<std::int64_t> clicks;
    std::int64_t last = -100000;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) > 20000) {
            if (static_cast<std::int64_t>(i) - last > 4000)
                clicks.push_back(static_cast<std::int64_t>(i));
            last = static_cast<std::int64_t>(i);
        }
    }
    return clicks;
}

// Goertzel power of one frequency over a stretch of samples.
double Power(const std::vector<std::int16_t>& s, size_t from, size_t count, double hz)
{
    const double w = 2.0 * M_PI * hz / 8000.0;
    const double coeff = 2.0 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) {
        const double q0 = coeff * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
    }
    return q1 * q1 + q2 * q2 - coeff * q1 * q2;
}

struct SEndFlag {
    std::atomic<bool> ended{false};
    std::atomic<long long> endNs{0};
};

void OnEvent(void* user, int code, int, int)
{
    if (code != 1)
        return;
    auto* flag = static_cast<SEndFlag*>(user);
    flag->endNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    flag->ended = true;
}

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(recorder.Start(&error)) << error;
        player.m_pfnEventCallback = &OnEvent;
        player.m_pEventCallbackUser = &endFlag;
        front.SetKeepPicture(false);
        front.SetShowHook([this](const unsigned char* bgr, int w, int h, int stride) {
            int frame = -1, channel = -1;
            const double now = Seconds(Clock::now());
            if (ReadFrameMarker(bgr, w, h, stride, &frame, &channel)) {
                std::lock_guard<std::mutex> guard(pictureMutex);
                pictureTimes.emplace_back(frame, now);
            }
        });
        ASSERT_TRUE(player.Start(&front, &rear));
        // The device opens on the wave box's own thread; Start waits for it only briefly.
        ASSERT_TRUE(WaitFor([&] { return waveBox.IsOpen(); }, std::chrono::milliseconds(5000)))
            << "ALSA \"default\" did not open: is ALSA_CONFIG_PATH set by sound.sh?";
        std::this_thread::sleep_for(700ms); // the recorder and the silence are running
    }
    void TearDown() override
    {
        player.Stop();
        recorder.Stop();
    }
    // Plays to the end; returns the wall time from Open to the end in seconds.
    double Play(const std::string& path, double limitSeconds)
    {
        const auto start = Clock::now();
        EXPECT_TRUE(player.Open(path.c_str(), 0));
        while (!endFlag.ended.load() && Clock::now() - start < std::chrono::duration<double>(limitSeconds))
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(endFlag.ended.load()) << "the player did not reach the end";
        std::this_thread::sleep_for(700ms); // the last sound leaves the device
        return static_cast<double>(endFlag.endNs.load()) / 1e9 - Seconds(start);
    }

    CMonitorRecorder recorder;
    CMemoryPictureWindow front{320, 180};
    CMemoryPictureWindow rear{160, 90};
    SEndFlag endFlag;
    std::mutex pictureMutex;
    std::vector<std::pair<int, double>> pictureTimes;
    CPlayerBundle bundle; // last: its player is stopped and gone before the parts it uses
    CESVMediaPlayer& player = bundle.m_player;
    CWaveBox& waveBox = bundle.m_waveBox;
};

std::string MakeRecording(const char* name, int seconds)
{
    STestRecording options;
    options.seconds = seconds;
    const std::string path = TestDataDir() + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteTestRecording(path, options, &error)) << error;
    return path;
}

} // namespace

TEST_F(SoundTest, FiveSecondsPlayInFiveSecondsWithTheRecordedToneAndClicks)
{
    const std::string path = MakeRecording("sound5.AVI", 5);
    const double wall = Play(path, 20.0);
    recorder.Stop();
    // The pictures span the recording's time (frame 149 is 4.97 s after frame 0), within 10 %.
    std::vector<std::pair<int, double>> pictures;
    {
        std::lock_guard<std::mutex> guard(pictureMutex);
        pictures = pictureTimes;
    }
    ASSERT_EQ(pictures.size(), 150u);
    EXPECT_EQ(pictures.front().first, 0);
    EXPECT_EQ(pictures.back().first, 149);
    // The first pictures may go before the sound server has really started the stream; the
    // pictures then wait for the sound, so their span holds that start. PulseAudio's plugin can
    // hold a new stream's writes for over a second, and each picture waits at most a second.
    EXPECT_GT(pictures.back().second - pictures.front().second, 149.0 / 30.0 * 0.9);
    EXPECT_LT(pictures.back().second - pictures.front().second, 149.0 / 30.0 + 1.5);
    EXPECT_GT(wall, 4.5);
    EXPECT_LT(wall, 6.5);

    const auto samples = recorder.Samples();
    // The sound itself lasts the recording's 5 s, within 10 %.
    size_t first = 0, last = samples.size();
    while (first < samples.size() && std::abs(static_cast<int>(samples[first])) < 1000)
        ++first;
    while (last > first && std::abs(static_cast<int>(samples[last - 1])) < 1000)
        --last;
    EXPECT_NEAR(static_cast<double>(last - first) / 8000.0, 5.0, 0.5);
    const auto clicks = FindClicks(samples);
    ASSERT_GE(clicks.size(), 4u) << "one click per second (the monitor may miss the very first)";
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(static_cast<double>(clicks[i] - clicks[i - 1]) / 8000.0, 1.0, 0.01) << "click " << i;

    // Between two clicks the tone is the recording's 1000 Hz, not a neighbour.
    const size_t from = static_cast<size_t>(clicks[1] + 400);
    const double tone = Power(samples, from, 4000, SampleContent::kToneHz);
    for (double other : {500.0, 800.0, 1200.0, 2000.0})
        EXPECT_GT(tone, 100.0 * Power(samples, from, 4000, other)) << other << " Hz";
}

TEST_F(SoundTest, PicturesStayWithTheirSound)
{
    const std::string path = MakeRecording("sync30.AVI", 30);
    Play(path, 60.0);
    recorder.Stop();
    const auto samples = recorder.Samples();
    const auto clicks = FindClicks(samples);
    ASSERT_GE(clicks.size(), 29u);
    std::vector<std::pair<int, double>> pictures;
    {
        std::lock_guard<std::mutex> guard(pictureMutex);
        pictures = pictureTimes;
    }
    ASSERT_GE(pictures.size(), 890u);
    // The monitor may miss the very start of the sound, so a click is matched with the nearest
    // whole-second picture; consecutive clicks must then be consecutive seconds.
    std::vector<std::pair<int, double>> secondPictures;
    for (const auto& [frame, time] : pictures)
        if (frame % 30 == 0)
            secondPictures.emplace_back(frame / 30, time);
    ASSERT_FALSE(secondPictures.empty());
    int compared = 0;
    int previousSecond = -1;
    for (size_t k = 0; k < clicks.size(); ++k) {
        const double clickTime = recorder.TimeOf(clicks[k]);
        auto nearest = secondPictures.front();
        for (const auto& p : secondPictures)
            if (std::abs(p.second - clickTime) < std::abs(nearest.second - clickTime))
                nearest = p;
        if (previousSecond >= 0) {
            EXPECT_EQ(nearest.first, previousSecond + 1) << "click " << k;
        }
        previousSecond = nearest.first;
        // For a second or two after the sound server starts a stream, the delay it reports is
        // not yet right (none at all, then too small), so the first pictures can run ahead of
        // their sound (about 0.2 s here); from the third second on every one is compared.
        if (nearest.first < 2)
            continue;
        EXPECT_NEAR(nearest.second - clickTime, 0.0, 0.1) << "click " << k << " (second " << nearest.first << ")";
        ++compared;
    }
    EXPECT_GE(compared, 27);
}

TEST_F(SoundTest, VolumeScalesTheSamplesWritten)
{
    const std::string path = MakeRecording("volume.AVI", 2);
    waveBox.SetVolume(0x7FFF7FFFu); // half, as the window's volume slider at 50 sets it
    EXPECT_EQ(waveBox.GetVolume(), 0x7FFF7FFFu);
    Play(path, 15.0);
    recorder.Stop();
    int peak = 0;
    for (std::int16_t s : recorder.Samples())
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    // The clicks are 30000 at full volume.
    EXPECT_GT(peak, 13000);
    EXPECT_LT(peak, 17000);
}
