#include "engine/WaveBox.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>

using Clock = std::chrono::steady_clock;

namespace {

// ALSA reports a missing device on the standard error in many lines; Open's result says it.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

double SecondsOf(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace

struct CWaveBox::SDevice {
    std::string strName;
    std::mutex mtx;
    std::condition_variable cv;

    // Requests from Open and Close, numbered; the device thread carries out the latest.
    unsigned long nRequest = 0;
    unsigned long nDone = 0;
    bool bWantOpen = false;
    int nWantBits = 0;
    int nWantRate = 0;
    bool bQuit = false;
    bool bFinished = false;

    bool bActive = false;  // a device is open and takes the sound
    bool bBusy = false;    // inside an open or close call
    bool bGivenUp = false; // took nothing for kStallMs, or kept failing

    // The packet handed over by Play.
    unsigned char packet[kBufferBytes] = {};
    int nPacketLength = 0;
    unsigned long nPacketSeq = 0;
    unsigned long nPacketDone = 0;
    bool bPacketWritten = false;

    // The stream's timing since the device last started, for GetDelayMs: the frames written,
    // whether they wait to start, and the best start time the device's delay reports gave.
    int nRate = 0;
    long long llStreamFrames = 0;
    bool bPrepared = true;
    bool bHaveStart = false;
    double dStart = 0;

    long long UnheardFrames(Clock::time_point now) const
    {
        if (bPrepared)
            return llStreamFrames; // written, not started
        if (!bHaveStart || nRate <= 0)
            return 0;
        // The device plays at a steady rate from its start: what it has played is the time since
        // then, and the rest of what was written is still to be heard.
        const double played = (SecondsOf(now) - dStart) * nRate;
        return static_cast<long long>(
            std::clamp(static_cast<double>(llStreamFrames) - played, 0.0, static_cast<double>(llStreamFrames)));
    }
};

namespace {

using SDevice = CWaveBox::SDevice;

snd_pcm_t* OpenPcm(const std::string& name, int bits, int rate)
{
    const snd_pcm_format_t format = bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    const int frameBytes = bits / 8;
    snd_pcm_uframes_t period = CWaveBox::kBufferBytes / frameBytes;
    snd_pcm_uframes_t buffer = period * 2;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int dir = 0;
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0
        && snd_pcm_hw_params_set_format(pcm, hw, format) >= 0 && snd_pcm_hw_params_set_channels(pcm, hw, 1) >= 0
        && snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned int>(rate), 0) >= 0;
    if (ok) {
        // The nearest the device grants; refusals here are not fatal.
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
        ok = snd_pcm_hw_params(pcm, hw) >= 0;
    }
    if (ok) {
        snd_pcm_hw_params_get_period_size(hw, &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        // Start on the first packet, as a wave device does, and wake when one period is free.
        ok = snd_pcm_sw_params_current(pcm, sw) >= 0 && snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0
            && snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min<snd_pcm_uframes_t>(period, buffer)) >= 0
            && snd_pcm_sw_params(pcm, sw) >= 0;
    }
    if (ok)
        ok = snd_pcm_prepare(pcm) >= 0;
    if (!ok) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

void ClosePcm(snd_pcm_t* pcm)
{
    if (!pcm)
        return;
    // Drop what is queued so closing never waits for, or fails on, buffers still playing.
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

// The device thread's view of one open device.
class CDeviceWriter {
public:
    CDeviceWriter(SDevice& device, snd_pcm_t* pcm, int bits) : m_device(device), m_pcm(pcm)
    {
        m_nFrameBytes = bits / 8;
        m_nPeriodFrames = CWaveBox::kBufferBytes / m_nFrameBytes;
    }

    enum EResult { WRITTEN, INTERRUPTED, STALLED, FAILED };
    // The longest nap while waiting for room in the device.
    static constexpr long long kLookMs = 20;

    // Writes one packet; the device mutex is not held on entry.
    EResult Write(const unsigned char* data, int length)
    {
        const long long total = length / m_nFrameBytes;
        long long written = 0;
        int failures = 0;
        bool stalling = false;
        Clock::time_point stallSince{};
        while (written < total) {
            if (Interrupted())
                return INTERRUPTED;
            const snd_pcm_state_t state = snd_pcm_state(m_pcm);
            if (written == 0 && state == SND_PCM_STATE_RUNNING) {
                // Like a wave device with two buffers: hold at most two packets, whatever larger
                // buffer the sound server granted, so the sound stays as close as the pictures expect.
                const long long unheard = Unheard(Clock::now());
                const long long over = unheard + total - 2 * m_nPeriodFrames;
                if (unheard > 0 && over > 0) {
                    // Asleep until about when the room is there, looking at the device now and
                    // then meanwhile: each look also sharpens the timing GetDelayMs reports.
                    const long long rate = std::max(m_device.nRate, 1);
                    Nap(static_cast<int>(std::clamp<long long>(over * 1000 / rate, 1, kLookMs)));
                    continue;
                }
            }
            const bool starting = state == SND_PCM_STATE_PREPARED;
            const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data + written * m_nFrameBytes,
                                                       static_cast<snd_pcm_uframes_t>(total - written));
            if (n > 0) {
                std::lock_guard<std::mutex> guard(m_device.mtx);
                if (starting) {
                    StreamStartedLocked();
                    m_lastStart = Clock::now();
                }
                m_device.llStreamFrames += n;
                written += n;
                failures = 0;
                stalling = false;
                continue;
            }
            if (n == -EAGAIN || n == 0) {
                // The device is full. One that takes nothing for a second has stopped.
                const Clock::time_point now = Clock::now();
                if (!stalling) {
                    stalling = true;
                    stallSince = now;
                } else if (now - stallSince >= StallLimit(now)) {
                    return STALLED;
                }
                snd_pcm_wait(m_pcm, 20);
                continue;
            }
            // Underrun or suspend: recover and write again; give up on a device that keeps failing.
            if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0 || ++failures > 8)
                return FAILED;
        }
        return WRITTEN;
    }

    // PulseAudio's ALSA plugin can hold the writes of a stream that has just (re)started for over
    // a second while the server sets it up: only a stream that has been running longer is
    // judged by the short limit.
    std::chrono::milliseconds StallLimit(Clock::time_point now) const
    {
        if (now - m_lastStart < std::chrono::milliseconds(CWaveBox::kStartStallMs))
            return std::chrono::milliseconds(CWaveBox::kStartStallMs);
        return std::chrono::milliseconds(CWaveBox::kStallMs);
    }

    // Reads the device's delay and publishes the stream's timing; returns the frames unheard.
    long long Unheard(Clock::time_point now)
    {
        const snd_pcm_state_t state = snd_pcm_state(m_pcm);
        snd_pcm_sframes_t delay = 0;
        const bool running = state == SND_PCM_STATE_RUNNING;
        const bool haveDelay = running && snd_pcm_delay(m_pcm, &delay) == 0;
        std::lock_guard<std::mutex> guard(m_device.mtx);
        m_device.bPrepared = state == SND_PCM_STATE_PREPARED;
        if (!running && !m_device.bPrepared) {
            m_device.bHaveStart = false;
            return 0;
        }
        if (haveDelay && delay >= 0 && delay <= m_device.llStreamFrames)
            NoteStreamStartLocked(now, delay);
        return m_device.UnheardFrames(now);
    }

    void StreamStartedLocked()
    {
        m_device.llStreamFrames = 0;
        m_device.bPrepared = true;
        m_device.bHaveStart = false;
        m_starts.clear();
    }

private:
    bool Interrupted()
    {
        std::lock_guard<std::mutex> guard(m_device.mtx);
        return m_device.bQuit || m_device.nRequest != m_device.nDone;
    }
    void Nap(int ms)
    {
        std::unique_lock<std::mutex> lock(m_device.mtx);
        m_device.cv.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return m_device.bQuit || m_device.nRequest != m_device.nDone; });
    }
    void NoteStreamStartLocked(Clock::time_point now, long long delay)
    {
        // Each delay the device reports gives a start time. Reports can lag behind the latest
        // write (a sound server updates its timing now and then) but never run ahead of it, so a
        // late report makes the start look early: the latest start of the last few seconds is
        // the best, and the window lets the estimate follow the device's clock drifting against ours.
        const int rate = m_device.nRate;
        if (rate <= 0)
            return;
        const double start = SecondsOf(now) - static_cast<double>(m_device.llStreamFrames - delay) / rate;
        if (!m_starts.empty() && now - m_starts.back().first < std::chrono::milliseconds(100))
            m_starts.back().second = std::max(m_starts.back().second, start);
        else
            m_starts.emplace_back(now, start);
        while (!m_starts.empty() && now - m_starts.front().first > std::chrono::seconds(5))
            m_starts.pop_front();
        double best = m_starts.front().second;
        for (const auto& estimate : m_starts)
            best = std::max(best, estimate.second);
        m_device.dStart = best;
        m_device.bHaveStart = true;
    }

    SDevice& m_device;
    snd_pcm_t* m_pcm;
    long long m_nFrameBytes = 2;
    long long m_nPeriodFrames = CWaveBox::kBufferBytes / 2;
    Clock::time_point m_lastStart = Clock::now();
    std::deque<std::pair<Clock::time_point, double>> m_starts;
};

// Owns the ALSA handle: opens, writes, closes. Holds the shared state so that a call hung on a
// stopped sound server can outlive the box.
void RunDevice(std::shared_ptr<SDevice> shared)
{
    SDevice& d = *shared;
    snd_pcm_t* pcm = nullptr;
    std::unique_ptr<CDeviceWriter> writer;
    std::unique_lock<std::mutex> lock(d.mtx);
    // Closes the device outside the lock: a stopped server holds the call.
    auto closeDevice = [&] {
        d.bActive = false;
        d.bBusy = true;
        writer.reset();
        snd_pcm_t* old = pcm;
        pcm = nullptr;
        lock.unlock();
        ClosePcm(old);
        lock.lock();
        d.bBusy = false;
    };
    while (!d.bQuit) {
        if (d.nRequest != d.nDone) {
            const unsigned long request = d.nRequest;
            const bool open = d.bWantOpen;
            const int bits = d.nWantBits;
            const int rate = d.nWantRate;
            if (pcm)
                closeDevice();
            if (open) {
                d.bBusy = true;
                lock.unlock();
                snd_pcm_t* opened = OpenPcm(d.strName, bits, rate);
                lock.lock();
                d.bBusy = false;
                pcm = opened;
            }
            d.nDone = request;
            d.bGivenUp = false;
            d.nRate = rate;
            if (pcm) {
                writer = std::make_unique<CDeviceWriter>(d, pcm, bits);
                writer->StreamStartedLocked();
            }
            d.bActive = pcm != nullptr && d.nRequest == request;
            // A packet handed over before the change is not played.
            if (d.nPacketDone != d.nPacketSeq) {
                d.nPacketDone = d.nPacketSeq;
                d.bPacketWritten = false;
            }
            d.cv.notify_all();
            continue;
        }
        if (d.nPacketDone != d.nPacketSeq) {
            const unsigned long seq = d.nPacketSeq;
            unsigned char packet[CWaveBox::kBufferBytes];
            const int length = d.nPacketLength;
            std::memcpy(packet, d.packet, static_cast<size_t>(length));
            CDeviceWriter::EResult result = CDeviceWriter::FAILED;
            if (writer) {
                lock.unlock();
                result = writer->Write(packet, length);
                if (result == CDeviceWriter::WRITTEN)
                    writer->Unheard(Clock::now()); // started by this packet, most likely
                lock.lock();
            }
            if (result == CDeviceWriter::STALLED || result == CDeviceWriter::FAILED) {
                // Given up until the next Open; the sound goes on by the clock.
                d.bGivenUp = true;
                d.bActive = false;
            }
            if (d.nPacketDone != seq) {
                d.nPacketDone = seq;
                d.bPacketWritten = result == CDeviceWriter::WRITTEN;
            }
            d.cv.notify_all();
            if (d.bGivenUp && pcm)
                closeDevice();
            continue;
        }
        // While sound is playing, keep its timing fresh for GetDelayMs between packets.
        if (writer && d.bActive && !d.bPrepared && d.UnheardFrames(Clock::now()) > 0) {
            d.cv.wait_for(lock, std::chrono::milliseconds(10));
            if (writer && d.nRequest == d.nDone && d.nPacketDone == d.nPacketSeq && !d.bQuit) {
                lock.unlock();
                writer->Unheard(Clock::now());
                lock.lock();
            }
            continue;
        }
        d.cv.wait(lock);
    }
    if (pcm)
        closeDevice();
    d.bFinished = true;
    d.cv.notify_all();
}

} // namespace

CWaveBox::CWaveBox(const char* device) : m_bUseDevice(device != nullptr), m_pDevice(std::make_shared<SDevice>())
{
    std::memset(m_buffer, 0, sizeof(m_buffer));
    m_pDevice->strName = device ? device : "";
    if (m_bUseDevice)
        m_threadDevice = std::thread(&RunDevice, m_pDevice);
}

CWaveBox::~CWaveBox()
{
    if (!m_threadDevice.joinable())
        return;
    SDevice& d = *m_pDevice;
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(d.mtx);
        d.bQuit = true;
        d.cv.notify_all();
        finished = d.cv.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [&] { return d.bFinished; });
    }
    // A thread held by a stopped sound server keeps the shared state alive and ends on its own.
    if (finished)
        m_threadDevice.join();
    else
        m_threadDevice.detach();
}

void CWaveBox::ResetClock()
{
    std::lock_guard<std::mutex> guard(m_mtxClock);
    m_tpDue = Clock::now(); // nothing is left to play
}

bool CWaveBox::Open(unsigned short bitsPerSample, int samplesPerSecond)
{
    m_nBits = bitsPerSample;
    m_nRate = samplesPerSecond;
    ++m_nResets;
    ResetClock();
    if (!m_bUseDevice)
        return false;
    SDevice& d = *m_pDevice;
    std::unique_lock<std::mutex> lock(d.mtx);
    d.bWantOpen = IsPlayableAudioFormat(bitsPerSample, samplesPerSecond);
    d.nWantBits = bitsPerSample;
    d.nWantRate = samplesPerSecond;
    const unsigned long request = ++d.nRequest;
    d.bActive = false;
    d.bGivenUp = false;
    d.cv.notify_all();
    if (!d.bWantOpen)
        return false; // the device, if any, closes on the device thread
    // A server that does not answer leaves the box keeping time; the device may still open later.
    d.cv.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [&] { return d.nDone - request < (1ul << 31) || d.bFinished; });
    return d.nDone == request && d.bActive;
}

int CWaveBox::Close()
{
    ++m_nResets;
    ResetClock();
    if (m_bUseDevice) {
        SDevice& d = *m_pDevice;
        std::lock_guard<std::mutex> guard(d.mtx);
        d.bWantOpen = false;
        ++d.nRequest;
        d.bActive = false;
        d.cv.notify_all();
    }
    return 1;
}

bool CWaveBox::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_pDevice->mtx);
    return m_pDevice->bActive;
}

bool CWaveBox::HasGivenUp()
{
    std::lock_guard<std::mutex> guard(m_pDevice->mtx);
    return m_pDevice->bGivenUp;
}

void CWaveBox::SetVolume(unsigned int volume)
{
    m_nVolume = volume;
}

unsigned int CWaveBox::GetVolume()
{
    return m_nVolume.load();
}

int CWaveBox::ApplyGain(const void* data, int length)
{
    length = std::min(length, kBufferBytes);
    std::memcpy(m_buffer, data, static_cast<size_t>(length));
    const unsigned int level = m_nVolume.load() & 0xFFFFu;
    if (level == 0xFFFFu)
        return length;
    if (m_nBits.load() == 16) {
        for (int i = 0; i + 1 < length; i += 2) {
            const int16_t sample = static_cast<int16_t>(m_buffer[i] | (m_buffer[i + 1] << 8));
            const int scaled = static_cast<int>((static_cast<long long>(sample) * level) / 0xFFFF);
            m_buffer[i] = static_cast<unsigned char>(scaled & 0xFF);
            m_buffer[i + 1] = static_cast<unsigned char>((scaled >> 8) & 0xFF);
        }
    } else if (m_nBits.load() == 8) {
        for (int i = 0; i < length; ++i) {
            const int centred = static_cast<int>(m_buffer[i]) - 128;
            m_buffer[i] = static_cast<unsigned char>(128 + static_cast<int>((static_cast<long long>(centred) * level) / 0xFFFF));
        }
    }
    return length;
}

void CWaveBox::WaitPlayingTime(int length, unsigned long resets)
{
    const int bits = m_nBits.load();
    const int rate = m_nRate.load();
    if (!IsPlayableAudioFormat(bits, rate))
        return; // no sensible time to keep
    const long long frames = length / (bits / 8);
    const auto duration = std::chrono::microseconds(frames * 1000000LL / rate);
    // A device of two packets without the device: the packet is taken once at most one other
    // is still playing, and then plays after it.
    while (m_nResets.load() == resets) {
        Clock::time_point wakeAt;
        {
            std::lock_guard<std::mutex> guard(m_mtxClock);
            const auto now = Clock::now();
            // Count from when the previous packet would have ended, so time does not drift.
            if (m_tpDue < now - std::chrono::milliseconds(50))
                m_tpDue = now;
            if (m_tpDue <= now + duration) {
                m_tpDue += duration;
                return;
            }
            wakeAt = m_tpDue - duration;
        }
        // In short steps, so an Open or Close in between is seen.
        std::this_thread::sleep_until(std::min(wakeAt, Clock::now() + std::chrono::milliseconds(20)));
    }
}

int CWaveBox::GetDelayMs()
{
    const auto now = Clock::now();
    {
        SDevice& d = *m_pDevice;
        std::lock_guard<std::mutex> guard(d.mtx);
        if (d.bActive)
            return d.nRate > 0 ? static_cast<int>(d.UnheardFrames(now) * 1000 / d.nRate) : 0;
    }
    std::lock_guard<std::mutex> guard(m_mtxClock);
    const auto left = m_tpDue - now;
    return left.count() > 0 ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) : 0;
}

void CWaveBox::Play(const void* data, int length)
{
    if (!data || length <= 0)
        return;
    const unsigned long resets = m_nResets.load();
    length = ApplyGain(data, length);
    if (m_bUseDevice) {
        SDevice& d = *m_pDevice;
        std::unique_lock<std::mutex> lock(d.mtx);
        if (d.bActive && !d.bBusy) {
            std::memcpy(d.packet, m_buffer, static_cast<size_t>(length));
            d.nPacketLength = length;
            const unsigned long seq = ++d.nPacketSeq;
            d.cv.notify_all();
            // The device thread writes the packet, waiting at most for two packets to play, or
            // gives the device up after kStallMs without progress. A thread held inside the sound
            // library longer than that is not waited for.
            const int rate = std::max(d.nRate, kMinAudioRate);
            const long long packetMs = static_cast<long long>(kBufferBytes) * 1000 / rate;
            const auto limit = std::chrono::milliseconds(kStallMs + 250 + 2 * packetMs);
            const bool done = d.cv.wait_for(lock, limit, [&] { return d.nPacketDone == seq || d.bFinished || m_nResets.load() != resets; });
            if (d.nPacketDone == seq && d.bPacketWritten) {
                lock.unlock();
                ++m_nPlayed;
                return;
            }
            if (!done) {
                d.bGivenUp = true;
                d.bActive = false;
            }
        }
    }
    if (m_nResets.load() != resets)
        return; // closed or reopened meanwhile: the packet is dropped
    // No device: keep the recording's time by waiting as long as the packet would play.
    WaitPlayingTime(length, resets);
    ++m_nPlayed;
}
