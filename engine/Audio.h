// The interface through which the engine plays sound.
#pragma once

// Mono PCM the device and the playback clock can both keep sensibly: 8 or 16 bits, 1 kHz to
// 192 kHz. A recording whose header says anything else plays its pictures without sound (a rate
// of 1 would make one packet last half an hour; 0 would have no time at all).
constexpr int kMinAudioRate = 1000;
constexpr int kMaxAudioRate = 192000;
inline bool IsPlayableAudioFormat(int bitsPerSample, int samplesPerSecond)
{
    return (bitsPerSample == 8 || bitsPerSample == 16) && samplesPerSecond >= kMinAudioRate &&
           samplesPerSecond <= kMaxAudioRate;
}

class VAudio {
public:
    virtual ~VAudio() = default;
    // Opens the sound device for mono PCM of the given format.
    virtual bool Open(unsigned short bitsPerSample, int samplesPerSecond) = 0;
    // Closes the device, dropping what is queued; 1 on success, -1 on failure.
    virtual int Close() = 0;
    // Plays one packet; returns once the device has taken it.
    virtual void Play(const void* data, int length) = 0;
    // The program's output level: left level in the low 16 bits, right in the high 16 bits
    // (0 silent, 0xFFFF full). Mono sound follows the left level.
    virtual void SetVolume(unsigned int volume) = 0;
    virtual unsigned int GetVolume() = 0;
    // Sound handed to Play that has not been heard yet, in milliseconds; the player holds each
    // picture until its sound is heard.
    virtual int GetDelayMs() { return 0; }
    // True once the device stopped taking sound and the output went on keeping time without it;
    // the next Open tries the device again.
    virtual bool HasGivenUp() { return false; }
};
