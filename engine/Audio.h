// The interface through which the engine plays sound.
#pragma once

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
};
