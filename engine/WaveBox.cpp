#include "engine/WaveBox.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// ALSA reports a missing device on the standard error in many lines; Open's result says it.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

double SecondsOf(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace

CWaveBox::CWaveBox(const char* device) : m_strDevice(device ? device : ""), m_bUseDevice(device != nullptr)
{
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

CWaveBox::~CWaveBox()
{
    std::lock_guard<std::mutex> guard(m_mtxDevice);
    CloseDevice();
}

bool CWaveBox::Open(unsigned short bitsPerSample, int samplesPerSecond)
{
    std::lock_guard<std::mutex> guard(m_mtxDevice);
    CloseDevice();
    m_nBits = bitsPerSample;
    m_nRate = samplesPerSecond;
    m_tpDue = std::chrono::steady_clock::now();
    if (!m_bUseDevice)
        return false;
    snd_pcm_format_t format;
    if (bitsPerSample == 8)
        format = SND_PCM_FORMAT_U8;
    else if (bitsPerSample == 16)
        format = SND_PCM_FORMAT_S16_LE;
    else
        return false;
    if (samplesPerSecond < 1000 || samplesPerSecond > 192000)
        return false;
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, m_strDevice.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    const int frameBytes = bitsPerSample / 8;
    snd_pcm_uframes_t period = kBufferBytes / frameBytes;
    snd_pcm_uframes_t buffer = period * 2;
    unsigned int rate = static_cast<unsigned int>(samplesPerSecond);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int dir = 0;
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0
        && snd_pcm_hw_params_set_format(pcm, hw, format) >= 0 && snd_pcm_hw_params_set_channels(pcm, hw, 1) >= 0
        && snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) >= 0;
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
        return false;
    }
    m_pPcm = pcm;
    StreamStarted();
    m_nFrameBytes = frameBytes;
    m_nPeriodFrames = static_cast<snd_pcm_uframes_t>(kBufferBytes / frameBytes);
    m_bOpen = true;
    return true;
}

void CWaveBox::CloseDevice()
{
    m_bOpen = false;
    if (m_pPcm) {
        // Drop what is queued so closing never waits for, or fails on, buffers still playing.
        snd_pcm_drop(m_pPcm);
        snd_pcm_close(m_pPcm);
        m_pPcm = nullptr;
    }
}

int CWaveBox::Close()
{
    std::lock_guard<std::mutex> guard(m_mtxDevice);
    CloseDevice();
    m_tpDue = std::chrono::steady_clock::now(); // nothing is left to play
    return 1;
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

bool CWaveBox::WriteToDevice(const unsigned char* data, int length)
{
    snd_pcm_uframes_t written = 0;
    int failures = 0;
    for (;;) {
        std::unique_lock<std::mutex> guard(m_mtxDevice);
        if (!m_pPcm)
            return false; // closed while we waited: the packet is dropped
        const snd_pcm_uframes_t total = static_cast<snd_pcm_uframes_t>(length / m_nFrameBytes);
        if (written >= total)
            return true;
        if (written == 0 && snd_pcm_state(m_pPcm) == SND_PCM_STATE_RUNNING) {
            // Like a wave device with two buffers: hold at most two packets, whatever larger
            // buffer the sound server granted, so the sound stays as close as the pictures expect.
            const long long unheard = UnheardFrames(std::chrono::steady_clock::now());
            if (unheard > 0 && static_cast<snd_pcm_uframes_t>(unheard) + total > 2 * m_nPeriodFrames) {
                guard.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
        }
        const bool starting = snd_pcm_state(m_pPcm) == SND_PCM_STATE_PREPARED;
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pPcm, data + written * static_cast<snd_pcm_uframes_t>(m_nFrameBytes), total - written);
        if (n > 0) {
            if (starting)
                StreamStarted();
            m_llStreamFrames += n;
            written += static_cast<snd_pcm_uframes_t>(n);
            failures = 0;
            continue;
        }
        if (n == -EAGAIN || n == 0) {
            // Both periods are busy: wait for one to finish, giving Open and Close a chance between waits.
            snd_pcm_wait(m_pPcm, 20);
            continue;
        }
        // Underrun or suspend: recover and write again; give up on a device that keeps failing.
        if (snd_pcm_recover(m_pPcm, static_cast<int>(n), 1) < 0 || ++failures > 8) {
            CloseDevice();
            return false;
        }
    }
}

void CWaveBox::WaitPlayingTime(int length)
{
    const int bits = m_nBits.load();
    const int rate = m_nRate.load();
    if (bits < 8 || rate <= 0)
        return;
    const long long frames = length / (bits / 8);
    const auto duration = std::chrono::microseconds(frames * 1000000LL / rate);
    // A device of two packets without the device: the packet is taken once at most one other
    // is still playing, and then plays after it.
    for (;;) {
        std::chrono::steady_clock::time_point wakeAt;
        {
            std::lock_guard<std::mutex> guard(m_mtxDevice);
            const auto now = std::chrono::steady_clock::now();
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
        std::this_thread::sleep_until(std::min(wakeAt, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
}

long long CWaveBox::UnheardFrames(std::chrono::steady_clock::time_point now)
{
    const int rate = m_nRate.load();
    const snd_pcm_state_t state = snd_pcm_state(m_pPcm);
    if (state == SND_PCM_STATE_PREPARED)
        return m_llStreamFrames; // written, not started
    if (state != SND_PCM_STATE_RUNNING || rate <= 0)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(m_pPcm, &delay) == 0 && delay >= 0 && delay <= m_llStreamFrames)
        NoteStreamStart(now, static_cast<long long>(delay), rate);
    if (m_starts.empty())
        return 0;
    // The device plays at a steady rate from its start: what it has played is the time since
    // then, and the rest of what was written is still to be heard.
    double start = m_starts.front().second;
    for (const auto& estimate : m_starts)
        start = std::max(start, estimate.second);
    const double played = (SecondsOf(now) - start) * rate;
    return static_cast<long long>(std::clamp(static_cast<double>(m_llStreamFrames) - played, 0.0, static_cast<double>(m_llStreamFrames)));
}

int CWaveBox::GetDelayMs()
{
    std::lock_guard<std::mutex> guard(m_mtxDevice);
    const auto now = std::chrono::steady_clock::now();
    if (m_pPcm) {
        const int rate = m_nRate.load();
        return rate > 0 ? static_cast<int>(UnheardFrames(now) * 1000 / rate) : 0;
    }
    const auto left = m_tpDue - now;
    return left.count() > 0 ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) : 0;
}

void CWaveBox::NoteStreamStart(std::chrono::steady_clock::time_point now, long long delay, int rate)
{
    // Each delay the device reports gives a start time. Reports can lag behind the latest write
    // (a sound server updates its timing now and then) but never run ahead of it, so a late
    // report makes the start look early: the latest start of the last few seconds is the best,
    // and the window lets the estimate follow the device's clock drifting against ours.
    const double start = SecondsOf(now) - static_cast<double>(m_llStreamFrames - delay) / rate;
    if (!m_starts.empty() && now - m_starts.back().first < std::chrono::milliseconds(100))
        m_starts.back().second = std::max(m_starts.back().second, start);
    else
        m_starts.emplace_back(now, start);
    while (!m_starts.empty() && now - m_starts.front().first > std::chrono::seconds(5))
        m_starts.pop_front();
}

void CWaveBox::StreamStarted()
{
    m_llStreamFrames = 0;
    m_starts.clear();
}

void CWaveBox::Play(const void* data, int length)
{
    if (!data || length <= 0)
        return;
    length = ApplyGain(data, length);
    if (m_bOpen.load()) {
        if (WriteToDevice(m_buffer, length)) {
            ++m_nPlayed;
            return;
        }
        if (m_bOpen.load())
            return;
    }
    // No device: keep the recording's time by waiting as long as the packet would play.
    WaitPlayingTime(length);
    ++m_nPlayed;
}
