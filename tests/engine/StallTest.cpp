// Playback through a sound server that stops answering, and recordings whose sound format nothing
// can play: no call the window makes waits on the sound, and the pictures go on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"
#include "tests/engine/TestRecording.h"
#include "tests/engine/Waiting.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A sound server of this test's own, started by the same script as the shared one, so that
// stopping it disturbs no other test.
class CPrivateSoundServer {
public:
    bool Start(std::string* error)
    {
        const std::string command = std::string("bash -c 'source \"") + QT350_SOURCE_DIR +
                                    "/scripts/services/sound.sh\" && start_sound >&2 && "
                                    "echo \"$QT350_PULSE_PID $PULSE_SERVER $QT350_SOUND_DIR\"'";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            *error = "cannot run bash";
            return false;
        }
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        std::istringstream fields(read ? line : "");
        fields >> m_pid >> m_strServer >> m_strDir;
        if (m_pid <= 0 || m_strServer.empty()) {
            *error = "the private sound server did not start (is pulseaudio installed?)";
            return false;
        }
        return true;
    }
    const std::string& Server() const { return m_strServer; }
    void Freeze() { kill(m_pid, SIGSTOP); }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGTERM);
        // Not our child: gone, or a zombie for whoever adopted it, before its folder goes.
        WaitFor([&] { return Gone(m_pid); }, 3000ms);
        m_pid = -1;
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    ~CPrivateSoundServer() { Stop(); }

private:
    static bool Gone(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        return !(stat >> pidText >> name >> state) || state == "Z";
    }

    pid_t m_pid = -1;
    std::string m_strServer;
    std::string m_strDir;
};

double Timed(const std::function<void()>& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string MakeRecording(const std::string& name, int seconds, int audioHeaderRate)
{
    STestRecording options;
    options.seconds = seconds;
    options.text = false; // the reader then holds the lock longest
    options.audioHeaderRate = audioHeaderRate;
    const std::string path = TestDataDir() + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteTestRecording(path, options, &error)) << error;
    return path;
}

class StallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CESVMediaPlayer::SetTraceEnabled(false); }
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        // ALSA's "pulse" device reaches the server named here.
        setenv("PULSE_SERVER", server.Server().c_str(), 1);
        front.SetKeepPicture(false);
        ASSERT_TRUE(player.Start(&front, &rear));
        ASSERT_TRUE(WaitFor([&] { return waveBox.IsOpen(); }, 5000ms)) << "the private server's device did not open";
    }
    void TearDown() override
    {
        player.Stop();
        server.Stop();
    }
    // The picture count grows by at least `pictures` within `limit`.
    bool PicturesGoOn(int pictures, std::chrono::milliseconds limit)
    {
        const int before = front.GetPictureCount();
        return WaitFor([&] { return front.GetPictureCount() >= before + pictures; }, limit);
    }

    CPrivateSoundServer server;
    CMemoryPictureWindow front{320, 180};
    CMemoryPictureWindow rear{160, 90};
    CPlayerBundle bundle{"pulse"}; // last: its player is stopped and gone before the parts it uses
    CESVMediaPlayer& player = bundle.m_player;
    CWaveBox& waveBox = bundle.m_waveBox;
};

} // namespace

TEST_F(StallTest, AStoppedSoundServerNeverHoldsTheCallsAndThePicturesGoOn)
{
    const std::string path = MakeRecording("stall.AVI", 20, 8000);
    const std::string snapshot = TestDataDir() + "/stall.jpg";
    ASSERT_TRUE(player.Open(path.c_str(), 0));
    ASSERT_TRUE(PicturesGoOn(30, 5000ms));
    ASSERT_GT(waveBox.GetPlayedCount(), 0) << "the sound went to the device";

    server.Freeze();
    // While the device is still being tried, and after it has been given up.
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(Timed([&] { player.Capture(0, snapshot.c_str()); }), 1.0);
    EXPECT_LT(Timed([&] { player.SeekToMs(8000); }), 1.0);
    EXPECT_TRUE(PicturesGoOn(45, 4000ms)) << "paced by the clock once the device is given up";
    EXPECT_TRUE(waveBox.HasGivenUp());
    EXPECT_FALSE(waveBox.IsOpen());
    EXPECT_LT(Timed([&] { player.Pause(); }), 1.0);
    EXPECT_LT(Timed([&] { player.Capture(0, snapshot.c_str()); }), 1.0);
    player.Play();
    EXPECT_TRUE(PicturesGoOn(10, 2000ms));
    // The window's next recording: pause, close, open (the output tries the device again).
    EXPECT_LT(Timed([&] { player.Pause(); }), 1.0);
    EXPECT_LT(Timed([&] { player.Close(); }), 1.0);
    EXPECT_LT(Timed([&] { EXPECT_TRUE(player.Open(path.c_str(), 0)); }), 1.0);
    player.Play();
    EXPECT_TRUE(PicturesGoOn(45, 4000ms));
    EXPECT_LT(Timed([&] { player.Stop(); }), 1.0);
}

TEST_F(StallTest, SoundFormatsNothingCanPlayShowThePicturesAlone)
{
    const std::string next = MakeRecording("rate_8000.AVI", 4, 8000);
    for (const int rate : {0, 1, 999, 2147483647}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const std::string path = MakeRecording("rate_" + std::to_string(rate) + ".AVI", 6, rate);
        EXPECT_LT(Timed([&] { EXPECT_TRUE(player.Open(path.c_str(), 0)); }), 1.0);
        // The packet the output had in hand from the recording before is played out.
        ASSERT_TRUE(WaitFor([&] { return player.GetMediaSync().GetPendingBytes() == 0; }, 3000ms));
        const long played = waveBox.GetPlayedCount();
        EXPECT_TRUE(PicturesGoOn(45, 3000ms));
        EXPECT_EQ(waveBox.GetPlayedCount(), played) << "no sound";
        EXPECT_LT(Timed([&] { player.Pause(); }), 1.0);
        EXPECT_LT(Timed([&] { player.Close(); }), 1.0);
        EXPECT_LT(Timed([&] { EXPECT_TRUE(player.Open(next.c_str(), 0)); }), 1.0);
        EXPECT_TRUE(PicturesGoOn(10, 3000ms));
        EXPECT_GT(waveBox.GetPlayedCount(), played) << "the next recording's sound plays";
        EXPECT_LT(Timed([&] { player.Close(); }), 1.0);
    }
    EXPECT_LT(Timed([&] { player.Stop(); }), 1.0);
}
