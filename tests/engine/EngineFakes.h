// Stand-ins beside the real engine parts: a parser that plays a scripted list of chunks, a
// decoder and an audio output that note what they are given.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/MediaDecoder.h"
#include "media/MediaParser.h"

// Scripted chunks. Video payloads carry a four-byte start code, the NAL header byte (0x65 key,
// 0x41 not) and then a 32-bit tag so the decoder can tell which chunk it was given.
struct SScriptChunk {
    std::string id; // "00dc", "01dc", "01wb", "02tx", ...
    std::vector<std::uint8_t> payload;
};

// Builds a nine-byte payload: bytes 0 to 3 are the start code, byte 4 is the NAL header, and bytes
// 5 to 8 hold the tag, lowest byte first. For example, tag 0x01020304 is stored as 04 03 02 01.
inline std::vector<std::uint8_t> VideoPayload(bool key, std::uint32_t tag)
{
    std::vector<std::uint8_t> p = {0, 0, 0, 1, static_cast<std::uint8_t>(key ? 0x65 : 0x41)};
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
    return p;
}

// Copies bytes 5 to 8 back into a tag. Payloads shorter than nine bytes, such as empty audio or
// text chunks, give 0xFFFFFFFF, so they never match a real small tag.
inline std::uint32_t PayloadTag(const void* data, int size)
{
    if (size < 9)
        return 0xFFFFFFFFu;
    std::uint32_t tag = 0;
    std::memcpy(&tag, static_cast<const std::uint8_t*>(data) + 5, 4);
    return tag;
}

class CScriptParser : public VMediaParser {
public:
    // Read in order by ReadChunk. Each id must have at least four characters, because exactly four
    // bytes of it are copied out.
    std::vector<SScriptChunk> chunks;
    int frameRate[2] = {30, 0};
    int bits = 16, rate = 8000;
    bool failOpen = false;
    bool withIndex = true;
    // Counts every ReadChunk call, including ones that fail. It and frontRead are atomic so the
    // decoder and the tests can read them without taking the mutex.
    std::atomic<int> readCount{0};
    std::atomic<int> frontRead{0};
    std::vector<float> seeks; // seconds passed to SeekToTime
    // Guards m_nNext, m_bOpen, seeks and the chunk walk, because the engine's threads and the test
    // call into the parser at the same time.
    std::mutex mutex;

    bool Initialize() override { return true; }
    void Uninitialize() override {}
    // Returns 0 when failOpen is set. Otherwise it rewinds to the first chunk and resets
    // frontRead. With withIndex set, it fills the frame count and seek table from the "00dc"
    // chunks only, using the same positions that ReadChunk returns.
    int Open(const char*, CMediaInfo* info) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (failOpen)
            return 0;
        m_nNext = 0;
        m_bOpen = true;
        frontRead = 0;
        if (info) {
            info->frameRate[0] = frameRate[0];
            info->frameRate[1] = frameRate[1];
            info->frameCount[0] = 0;
            if (withIndex) {
                for (size_t i = 0; i < chunks.size(); ++i) {
                    if (chunks[i].id == "00dc") {
                        ++info->frameCount[0];
                        info->frameOffsets.Add(static_cast<std::uint32_t>(Position(i)));
                    }
                }
            }
        }
        return 1000;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        m_bOpen = false;
    }
    int ReadPacket(void*, int*) override { return PACKET_OTHER; }
    // Returns -1 when the parser is closed, when all chunks have been read, or when the buffer is
    // smaller than the payload. In the buffer case the chunk is not consumed and size is left
    // unchanged, so the caller can retry with a larger buffer.
    std::int64_t ReadChunk(char id[4], void* buffer, int* size) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++readCount;
        if (!m_bOpen || m_nNext >= chunks.size())
            return -1;
        const SScriptChunk& chunk = chunks[m_nNext];
        const int length = static_cast<int>(chunk.payload.size());
        if (*size < length)
            return -1;
        std::memcpy(id, chunk.id.data(), 4);
        if (length)
            std::memcpy(buffer, chunk.payload.data(), static_cast<size_t>(length));
        *size = length;
        if (chunk.id == "00dc")
            ++frontRead;
        return Position(m_nNext++);
    }
    bool ParseMedia(const char* path, CMediaInfo* info) override { return Open(path, info) != 0; }
    void GetVideoSize(int size[2], int) override { size[0] = size[1] = 0; }
    // Any nonzero stream gets the second rate.
    int GetFrameRate(int stream) override { return frameRate[stream ? 1 : 0]; }
    void GetAudioFormat(int* b, int* r) override
    {
        *b = bits;
        *r = rate;
    }
    int Read(void*, int) override { return 0; }
    // To a chunk header position (SEEK_SET), as the player seeks to the seek table's entries.
    int Seek(long offset, int) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Reverses Position. For example, offset 4128 gives index 2, and offsets between two
        // positions round down. An index equal to the chunk count is accepted and leaves the
        // parser at its end.
        const long index = (offset - 4096) / 16;
        if (offset < 4096 || index > static_cast<long>(chunks.size()))
            return -1;
        m_nNext = static_cast<size_t>(index);
        return 0;
    }
    long Tell() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<long>(Position(m_nNext));
    }
    int SeekToTime(float seconds) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The request is recorded even when no chunk matches.
        seeks.push_back(seconds);
        // The n-th front chunk, n = seconds × rate, as the AVI reader turns it back.
        const int target = static_cast<int>(seconds * static_cast<float>(frameRate[0]) + 0.5f);
        int n = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].id == "00dc" && n++ == target) {
                m_nNext = i;
                return 0;
            }
        }
        return -1;
    }

private:
    // Each chunk gets a fake file offset 16 bytes apart, starting at 4096. For example, chunk 2 is
    // at 4128. Open, ReadChunk, Tell and Seek all use this mapping.
    static std::int64_t Position(size_t index) { return 4096 + static_cast<std::int64_t>(index) * 16; }
    size_t m_nNext = 0;
    bool m_bOpen = false;
};

class CRecordingDecoder : public VMediaDecoder {
public:
    struct SCall {
        int channel;
        std::uint32_t tag;
        int frontReadAtCall; // front chunks read by the parser when the picture was decoded
    };
    // When set, each decode records how many front chunks the parser had handed out by then. This
    // shows how far reading ran ahead of decoding.
    CScriptParser* parser = nullptr;
    // Sets what SaveSnapshot returns, so tests can make a snapshot fail.
    std::atomic<bool> snapshotResult{true};

    bool Initialize() override { return true; }
    void Uninitialize() override {}
    bool DecodeFrame(int channel, VPictureWindow*, const void* data, int size) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // frontReadAtCall is -1 when no parser is attached.
        m_calls.push_back({channel, PayloadTag(data, size), parser ? parser->frontRead.load() : -1});
        return true;
    }
    bool DecodeOnly(int channel, const void* data, int size) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_silent.push_back({channel, PayloadTag(data, size), parser ? parser->frontRead.load() : -1});
        return true;
    }
    void SetContrast(int, int) override {}
    void SetBrightness(int, int) override {}
    void SetFlipMode(int, int) override {}
    bool SaveSnapshot(int, const char*) override { return snapshotResult.load(); }

    // Returns a copy taken under the lock, so a test can inspect it while engine threads keep
    // decoding.
    std::vector<SCall> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    // Chunks decoded without being drawn.
    std::vector<SCall> SilentCalls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_silent;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.clear();
        m_silent.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<SCall> m_calls;
    std::vector<SCall> m_silent;
};

// Notes every packet; takes no time unless asked to.
class CRecordingAudio : public VAudio {
public:
    std::atomic<int> playDelayMs{0};

    bool Open(unsigned short bits, int rate) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_opens.push_back({bits, rate});
        return true;
    }
    int Close() override { return 1; }
    // Copies the bytes under the lock but sleeps after releasing it, so Packets() and Opens() are
    // not blocked during a simulated slow playback.
    void Play(const void* data, int length) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_packets.emplace_back(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
        }
        if (playDelayMs.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(playDelayMs.load()));
    }
    void SetVolume(unsigned int) override {}
    unsigned int GetVolume() override { return 0xFFFFFFFFu; }

    std::vector<std::vector<std::uint8_t>> Packets()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_packets;
    }
    std::vector<std::pair<int, int>> Opens()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_opens;
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_packets;
    std::vector<std::pair<int, int>> m_opens;
};
