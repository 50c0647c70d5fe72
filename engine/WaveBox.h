// Sound output through ALSA's "default" device: mono PCM, two packets of 3840 bytes in the device.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "engine/Audio.h"

class CWaveBox : public VAudio {
public:
    static constexpr int kBufferBytes = 3840;

    // device: the ALSA PCM to open; null plays nothing and only keeps time.
    explicit CWaveBox(const char* device = "default");
    virtual ~CWaveBox();

    bool Open(unsigned short bitsPerSample, int samplesPerSecond) override;
    int Close() override;
    void Play(const void* data, int length) override;
    void SetVolume(unsigned int volume) override;
    unsigned int GetVolume() override;
    int GetDelayMs() override;

    bool IsOpen() const { return m_bOpen.load(); }
    // Format of the last Open, whether or not a device was opened.
    int GetBitsPerSample() const { return m_nBits.load(); }
    int GetSamplesPerSecond() const { return m_nRate.load(); }
    // Packets Play has handed to the device, or waited out without one.
    long GetPlayedCount() const { return m_nPlayed.load(); }

private:
    void CloseDevice();
    bool WriteToDevice(const unsigned char* data, int length);
    void WaitPlayingTime(int length);
    void StreamStarted();
    long long UnheardFrames(std::chrono::steady_clock::time_point now);
    void NoteStreamStart(std::chrono::steady_clock::time_point now, long long delay, int rate);
    int ApplyGain(const void* data, int length);

    std::string m_strDevice;
    bool m_bUseDevice;
    std::mutex m_mtxDevice; // serialises Open and Close with a Play in progress
    snd_pcm_t* m_pPcm = nullptr;
    std::atomic<bool> m_bOpen{false};
    std::atomic<int> m_nBits{0};
    std::atomic<int> m_nRate{0};
    int m_nFrameBytes = 2;
    snd_pcm_uframes_t m_nPeriodFrames = kBufferBytes / 2; // one packet
    // Since the device last started playing: the frames written, and the start times its delay
    // reports gave (when reported, start in seconds on the steady clock).
    long long m_llStreamFrames = 0;
    std::deque<std::pair<std::chrono::steady_clock::time_point, double>> m_starts;
    std::atomic<unsigned int> m_nVolume{0xFFFFFFFFu};
    std::atomic<long> m_nPlayed{0};
    unsigned char m_buffer[kBufferBytes];
    // Without a device: when the packets handed over so far would have finished playing.
    std::chrono::steady_clock::time_point m_tpDue{};
};
