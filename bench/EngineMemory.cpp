// Resident size over consecutive plays of one recording through the whole engine (no sound
// device, so the plays run as fast as the pacer lets them). Prints one line per play.
//   qt350_engine_memory FILE [PLAYS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "engine/PictureWindow.h"
#include "engine/PlayerBundle.h"

namespace {

long ResidentKiB()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qt350_engine_memory FILE [PLAYS]\n");
        return 1;
    }
    const int plays = argc > 2 ? std::atoi(argv[2]) : 20;
    CESVMediaPlayer::SetTraceEnabled(false);
    CMemoryPictureWindow front(640, 360), rear(320, 180);
    front.SetKeepPicture(false);
    rear.SetKeepPicture(false);
    CPlayerBundle bundle(nullptr);
    CESVMediaPlayer& player = bundle.m_player;
    player.m_pAudio = nullptr; // sound dropped: the pictures run at the pacer's speed
    player.Start(&front, &rear);
    for (int i = 1; i <= plays; ++i) {
        player.Close();
        if (!player.Open(argv[1], 0)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 2;
        }
        // Ended: stopped and no longer running.
        do
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (player.IsRunning() || player.m_nState.load() != 2);
        front.Reset();
        rear.Reset();
        std::printf("play %d rss_kib %ld\n", i, ResidentKiB());
        std::fflush(stdout);
    }
    player.Stop();
    return 0;
}
