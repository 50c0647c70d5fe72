// The worker thread, the lock and the audio packet queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/MediaSync.h"
#include "engine/SingleThread.h"
#include "engine/WaveBox.h"
#include "engine/Sync.h"
#include "tests/engine/EngineFakes.h"
#include "tests/engine/Waiting.h"

using namespace std::chrono_literals;

namespace {

// Shared between the test thread and the worker routine, so every field is atomic.
struct SCounter {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> callAfterStop{false};
    std::atomic<bool> stopped{false};
};

// The 200 µs sleep with inside set means a StopThread that returned mid-call would leave inside
// true. Setting stopped only after StopThread makes any later call set callAfterStop.
bool CountingRoutine(void* argument)
{
    auto* counter = static_cast<SCounter*>(argument);
    if (counter->stopped.load())
        counter->callAfterStop = true;
    counter->inside = true;
    ++counter->calls;
    std::this_thread::sleep_for(200us);
    counter->inside = false;
    return true;
}

} // namespace

TEST(SingleThreadTest, CallsTheRoutineUntilStoppedAndNeverAfter)
{
    SCounter counter;
    CSingleThread thread("worker");
    ASSERT_TRUE(thread.BeginThread(&CountingRoutine, &counter, 0, 0));
    // Starting a second time while the first thread runs must fail.
    EXPECT_FALSE(thread.BeginThread(&CountingRoutine, &counter, 0, 0)) << "one thread per object";
    ASSERT_TRUE(WaitFor([&] { return counter.calls.load() >= 20; }));
    thread.StopThread();
    EXPECT_FALSE(counter.inside.load());
    counter.stopped = true;
    const int calls = counter.calls.load();
    // Lasts about a hundred routine periods, so a thread that kept running would surely raise the
    // count.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter.calls.load(), calls);
    EXPECT_FALSE(counter.callAfterStop.load());
    EXPECT_FALSE(thread.IsRunning());

    // A stopped thread object can run again; stopping twice is harmless.
    counter.stopped = false;
    ASSERT_TRUE(thread.BeginThread(&CountingRoutine, &counter, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return counter.calls.load() > calls; }));
    thread.StopThread();
    thread.StopThread();
}

TEST(SingleThreadTest, DestroyingARunningThreadStopsIt)
{
    SCounter counter;
    {
        CSingleThread thread(nullptr);
        thread.BeginThread(&CountingRoutine, &counter, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return counter.calls.load() > 0; }));
    }
    // Read after the scope ends, so a thread outliving its object would keep counting.
    const int calls = counter.calls.load();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(counter.calls.load(), calls);
}

TEST(SyncTest, OneHolderAtATime)
{
    CSync sync("none");
    // A plain, non-atomic counter: only CSyncLock keeps the four threads' increments from being
    // lost. Each thread adds 20000, for a total of 80000.
    long long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CSyncLock lock(sync);
                ++total;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(total, 80000);
    EXPECT_EQ(sync.GetName(), "none");
}

TEST(MediaSyncTest, QueuesAtMostOnePacketSizeAndKeepsOrder)
{
    CMediaSync sync;
    // Each byte is distinct (i × 7), so the memcmp checks the clipped packet's content and order,
    // not just its length.
    std::vector<unsigned char> big(4000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    const unsigned char small[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(sync.QueuePacket(big.data(), 4000));
    EXPECT_TRUE(sync.QueuePacket(small, 5));
    // A zero-length packet still counts as an entry and comes out with length 0. The fourth
    // GetPacket then finds the queue empty.
    EXPECT_TRUE(sync.QueuePacket(small, 0));
    EXPECT_EQ(sync.GetQueuedCount(), 3);

    unsigned char out[3840];
    int length = -1;
    ASSERT_TRUE(sync.GetPacket(out, &length));
    // The 4000-byte packet is cut to its first 3840 bytes.
    EXPECT_EQ(length, 3840);
    EXPECT_EQ(0, std::memcmp(out, big.data(), 3840));
    ASSERT_TRUE(sync.GetPacket(out, &length));
    EXPECT_EQ(length, 5);
    EXPECT_EQ(0, std::memcmp(out, small, 5));
    ASSERT_TRUE(sync.GetPacket(out, &length));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(sync.GetPacket(out, &length));
}

TEST(MediaSyncTest, WorkerPlaysEveryPacketAndWaitDrainFollowsIt)
{
    CRecordingAudio audio;
    audio.playDelayMs = 20;
    CMediaSync sync;
    sync.SetAudio(&audio);
    std::vector<unsigned char> packet(4000, 9);
    for (int i = 0; i < 6; ++i) {
        // The first byte numbers each packet, so the check below proves playing order.
        packet[0] = static_cast<unsigned char>(i);
        sync.QueuePacket(packet.data(), static_cast<int>(packet.size()));
    }
    sync.Start();
    sync.WaitDrain();
    // WaitDrain may return with one packet still queued, hence fewer than two rather than zero.
    EXPECT_LT(sync.GetQueuedCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return audio.Packets().size() == 6; }));
    sync.Stop();
    const auto packets = audio.Packets();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(packets[static_cast<size_t>(i)].size(), 3840u);
        EXPECT_EQ(packets[static_cast<size_t>(i)][0], i);
    }
}

TEST(MediaSyncTest, WithoutAnOutputPacketsAreStillTakenOut)
{
    CMediaSync sync;
    const unsigned char data[16] = {};
    for (int i = 0; i < 10; ++i)
        sync.QueuePacket(data, 16);
    sync.Start();
    sync.WaitDrain();
    // With no output set, the worker still takes every packet out, so the taken count reaches 10.
    ASSERT_TRUE(WaitFor([&] { return sync.GetTakenCount() == 10; }));
    sync.Stop();
}

TEST(MediaSyncTest, FlushWhilePlayingLetsThePacketInHandFinish)
{
    CRecordingAudio audio;
    audio.playDelayMs = 100;
    CMediaSync sync;
    sync.SetAudio(&audio);
    unsigned char data[8] = {42};
    for (int i = 0; i < 5; ++i)
        sync.QueuePacket(data, 8);
    sync.Start();
    ASSERT_TRUE(WaitFor([&] { return audio.Packets().size() == 1; }));
    // 40 bytes are pending: the packet in hand plus the four still queued.
    EXPECT_EQ(sync.GetPendingBytes(), 5 * 8);
    sync.Flush();
    EXPECT_EQ(sync.GetQueuedCount(), 0);
    // The packet in hand is still to be heard until the output has taken it.
    EXPECT_EQ(sync.GetPendingBytes(), 8);
    // 250 ms exceeds the 100 ms play delay, giving the packet in hand time to finish.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(sync.GetPendingBytes(), 0);
    sync.Stop();
    // The packet in hand played; the flushed ones did not.
    EXPECT_EQ(audio.Packets().size(), 1u);
    EXPECT_EQ(audio.Packets()[0][0], 42);
}

// Without a sound device the wave box still behaves as one of two packets: it takes a packet at
// once while at most one other is playing, and its delay counts down what it holds.
TEST(WaveBoxTest, WithoutADeviceTwoPacketsAreHeldAndTheirDelayCountsDown)
{
    CWaveBox box(nullptr);
    // Open fails with no device, yet the later Play and GetDelayMs calls still work.
    EXPECT_FALSE(box.Open(16, 8000));
    const std::vector<unsigned char> packet(3840, 0); // 240 ms
    const auto start = std::chrono::steady_clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    box.Play(packet.data(), 3840);
    box.Play(packet.data(), 3840);
    const long long afterTwo = elapsedMs();
    const int delay = box.GetDelayMs();
    EXPECT_LE(delay, 480);
    // Two 240 ms packets give at most 480 ms. The lower bound takes off the time already spent,
    // with 5 ms of slack.
    EXPECT_GE(delay, 480 - afterTwo - 5);
    box.Play(packet.data(), 3840); // waits for the first to finish
    // 235 leaves 5 ms of slack below the first packet's 240 ms.
    EXPECT_GE(elapsedMs(), 235);
    EXPECT_LE(box.GetDelayMs(), 480);
    EXPECT_EQ(box.GetPlayedCount(), 3);
    box.Close();
    // Close drops what was held, so no delay remains.
    EXPECT_EQ(box.GetDelayMs(), 0);
}
