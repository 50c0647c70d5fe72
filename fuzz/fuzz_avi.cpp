// Feeds arbitrary bytes to the AVI reader as a recording file: the header walk, the index, the
// chunk reads the player makes, seeking by time and the packet classification.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "media/AVIExtractor.h"

namespace {

int g_fd = -1;
std::string g_path;
std::vector<char> g_buffer;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader's diagnostics would drown libFuzzer's own report.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    g_fd = memfd_create("fuzz_avi", 0);
    if (g_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    g_path = "/proc/self/fd/" + std::to_string(g_fd);
    g_buffer.resize(1 << 20); // the player's chunk buffer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(g_fd, 0) != 0 || (size && pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;

    CAVIExtractor reader;
    reader.Initialize();
    CMediaInfo info;
    if (reader.Open(g_path.c_str(), &info) != 0) {
        int videoSize[2];
        reader.GetVideoSize(videoSize, 0);
        reader.GetVideoSize(videoSize, 1);
        int bits = 0, rate = 0;
        reader.GetAudioFormat(&bits, &rate);
        reader.GetFrameRate(0);
        reader.GetFrameRate(1);

        char id[4];
        int chunkSize = static_cast<int>(g_buffer.size());
        while (reader.ReadChunk(id, g_buffer.data(), &chunkSize) >= 0)
            chunkSize = static_cast<int>(g_buffer.size());

        for (const float seconds : {0.0f, 0.05f, 1.0f, 2.5f, -0.01f, 1e9f})
            if (reader.SeekToTime(seconds) == 0) {
                chunkSize = static_cast<int>(g_buffer.size());
                reader.ReadPacket(g_buffer.data(), &chunkSize);
            }
        // A small buffer takes the "chunk larger than the buffer" path.
        char small[16];
        reader.Seek(0, SEEK_SET);
        chunkSize = sizeof small;
        reader.ReadChunk(id, small, &chunkSize);
        reader.Tell();
        reader.Read(small, sizeof small);
    }
    CMediaInfo again;
    reader.ParseMedia(g_path.c_str(), &again);
    reader.Close();
    reader.Uninitialize();
    return 0;
}
