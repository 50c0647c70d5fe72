// Sound output through ALSA's "default" device: mono PCM, two packets of 3840 bytes in the device.
//
// Every ALSA call runs on the box's own device thread. A sound server that stops answering can
// hold an open, close or drop call for as long as it is stopped; no caller waits for that
// thread longer than a short, bounded time, and a device that takes nothing for a second is
// given up: the box then keeps the recording's time on the clock, as without a device.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Audio.h"

class CWaveBox : public VAudio {
public:
    static constexpr int kBufferBytes = 3840;
    // A device that takes no sound for this long is given up until the next Open.
    static constexpr int kStallMs = 1000;
    // In the first seconds after a stream starts, the sound server may hold writes for longer.
    static constexpr int kStartStallMs = 3000;
    // Open waits no longer than this for the device to open.
    static constexpr int kOpenWaitMs = 250;

    // device: the ALSA PCM to open; null plays nothing and only keeps time.
    explicit CWaveBox(const char* device = "default");
    virtual ~CWaveBox();
    CWaveBox(const CWaveBox&) = delete;
    CWaveBox& operator=(const CWaveBox&) = delete;

    bool Open(unsigned short bitsPerSample, int samplesPerSecond) override;
    int Close() override;
    void Play(const void* data, int length) override;
    void SetVolume(unsigned int volume) override;
    unsigned int GetVolume() override;
    int GetDelayMs() override;
    bool HasGivenUp() override;

    // True while the sound goes to a device.
    bool IsOpen() const;
    // Format of the last Open, whether or not a device was opened.
    int GetBitsPerSample() const { return m_nBits.load(); }
    int GetSamplesPerSecond() const { return m_nRate.load(); }
    // Packets Play has handed to the device, or waited out without one.
    long GetPlayedCount() const { return m_nPlayed.load(); }

    struct SDevice; // shared with the device thread, which may outlive the box in a hung call

private:
    void WaitPlayingTime(int length, unsigned long resets);
    int ApplyGain(const void* data, int length);
    void ResetClock();

    bool m_bUseDevice;
    std::shared_ptr<SDevice> m_pDevice;
    std::thread m_threadDevice;
    std::atomic<int> m_nBits{0};
    std::atomic<int> m_nRate{0};
    // Raised by Open and Close: a Play in progress drops its packet and returns.
    std::atomic<unsigned long> m_nResets{0};
    std::atomic<unsigned int> m_nVolume{0xFFFFFFFFu};
    std::atomic<long> m_nPlayed{0};
    unsigned char m_buffer[kBufferBytes]; // the Play caller's alone
    // Without a device: when the packets handed over so far would have finished playing.
    std::mutex m_mtxClock;
    std::chrono::steady_clock::time_point m_tpDue{};
};
