#include "engine/MediaSync.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/Audio.h"

CMediaSync::CMediaSync()
{
    std::memset(m_outBuffer, 0, sizeof(m_outBuffer));
}

CMediaSync::~CMediaSync()
{
    Stop();
}

void CMediaSync::Start()
{
    {
        CSyncLock lock(m_syncQueue);
        m_bStopping = false;
    }
    m_thread.BeginThread(&CMediaSync::WorkerStep, this, 0, 0);
}

void CMediaSync::Stop()
{
    {
        CSyncLock lock(m_syncQueue);
        m_bStopping = true;
    }
    m_cvQueued.notify_all();
    m_thread.StopThread();
}

bool CMediaSync::QueuePacket(const void* data, int length)
{
    CSyncLock lock(m_syncQueue);
    if (length < 0 || !data)
        length = 0;
    if (length > kPacketBytes)
        length = kPacketBytes;
    _packet_pcm packet;
    packet.length = length;
    std::memcpy(packet.data, data ? data : packet.data, static_cast<size_t>(length));
    if (length < kPacketBytes)
        std::memset(packet.data + length, 0, static_cast<size_t>(kPacketBytes - length));
    m_queue.Add(packet);
    m_nQueuedBytes += length;
    m_nCount.store(static_cast<int>(m_queue.GetSize()));
    m_cvQueued.notify_one();
    return true;
}

bool CMediaSync::GetPacket(void* buffer, int* length)
{
    if (m_nCount.load() == 0)
        return false;
    CSyncLock lock(m_syncQueue);
    if (m_queue.IsEmpty())
        return false; // flushed since the count was read
    const _packet_pcm& oldest = m_queue[0];
    std::memcpy(buffer, oldest.data, static_cast<size_t>(oldest.length));
    *length = oldest.length;
    // In hand from here until the output has it, so the packet is never counted as heard early.
    m_nHandBytes.store(oldest.length);
    m_nQueuedBytes -= oldest.length;
    m_queue.RemoveAt(0);
    m_nCount.store(static_cast<int>(m_queue.GetSize()));
    return true;
}

void CMediaSync::Flush()
{
    CSyncLock lock(m_syncQueue);
    // Removing the elements keeps the capacity for the next recording.
    m_queue.RemoveAt(0, m_queue.GetSize());
    m_nQueuedBytes = 0;
    m_nCount.store(0);
}

int CMediaSync::GetPendingBytes()
{
    CSyncLock lock(m_syncQueue);
    return m_nQueuedBytes + m_nHandBytes.load();
}

bool CMediaSync::WaitDrain(int limitMs, const std::function<bool()>& stop)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (m_nCount.load() >= 2) {
        if ((limitMs >= 0 && std::chrono::steady_clock::now() >= giveUpAt) || (stop && stop()))
            return false;
        // Short steps: the reader holds the player lock while it waits here.
        std::this_thread::sleep_for(std::chrono::milliseconds(limitMs >= 0 || stop ? 5 : 10));
    }
    return true;
}

bool CMediaSync::WorkerStep(void* argument)
{
    return static_cast<CMediaSync*>(argument)->Step();
}

bool CMediaSync::Step()
{
    if (GetPacket(m_outBuffer, &m_nOutLength)) {
        ++m_nTaken;
        if (VAudio* audio = m_pAudio.load())
            audio->Play(m_outBuffer, m_nOutLength);
        m_nHandBytes.store(0);
    } else {
        // Asleep until a packet comes; the time limit is only a safety net.
        std::unique_lock<CSync> lock(m_syncQueue);
        m_cvQueued.wait_for(lock, std::chrono::milliseconds(100), [this] { return !m_queue.IsEmpty() || m_bStopping; });
    }
    return true;
}
