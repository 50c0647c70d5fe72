// The audio packet queue that is the playback clock: its thread feeds the sound device, and the
// reader waits for it to drain before each front picture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>

#include "engine/SingleThread.h"
#include "engine/Sync.h"
#include "media/SharedArray.h"

class VAudio;

// One audio packet: up to 240 ms of 8 kHz 16-bit mono.
struct _packet_pcm {
    unsigned char data[3840];
    int length;
};

class CMediaSync {
public:
    static constexpr int kPacketBytes = 3840;

    CMediaSync();
    virtual ~CMediaSync();

    void Start();
    void Stop();
    bool QueuePacket(const void* data, int length);
    bool GetPacket(void* buffer, int* length);
    void Flush();
    // Returns true once fewer than two packets are queued; false after limitMs (negative: no
    // limit) or as soon as stop() says the wait is no longer wanted.
    bool WaitDrain(int limitMs = -1, const std::function<bool()>& stop = nullptr);

    void SetAudio(VAudio* audio) { m_pAudio.store(audio); }
    VAudio* GetAudio() const { return m_pAudio.load(); }
    int GetQueuedCount() const { return m_nCount.load(); }
    // Packets the worker has taken out of the queue (played, or dropped without an output).
    long GetTakenCount() const { return m_nTaken.load(); }
    // Bytes queued or being handed to the output, not yet taken by it.
    int GetPendingBytes();

private:
    static bool WorkerStep(void* argument);
    bool Step();

    std::atomic<VAudio*> m_pAudio{nullptr};
    CSingleThread m_thread{"MediaSync"};
    CSharedArray<_packet_pcm> m_queue;
    unsigned char m_outBuffer[kPacketBytes];
    int m_nOutLength = 0;
    CSync m_syncQueue{"none"};
    // The worker sleeps on this while the queue is empty; a packet queued or Stop wakes it.
    std::condition_variable_any m_cvQueued;
    bool m_bStopping = false; // under m_syncQueue
    std::atomic<int> m_nCount{0}; // mirror of the queue's size for the unlocked checks
    std::atomic<long> m_nTaken{0};
    int m_nQueuedBytes = 0;              // under m_syncQueue
    std::atomic<int> m_nHandBytes{0};    // the packet the worker is playing
};
