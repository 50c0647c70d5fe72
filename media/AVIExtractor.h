// The AVI reader: walks a recording's header list, reads the index that follows the movie list
// into a seek table of the front video chunks, and hands out the movie chunks one at a time.
//
// One file is open at a time; the reader has no thread of its own and its caller serialises all
// calls. File positions are 64-bit inside, so recordings up to 4 GiB (the index offsets are
// unsigned 32-bit) are read whole.
//
// Malformed files never make the reader read outside its buffers or walk forever: the header walk
// only ever moves forward through the file, a chunk larger than the caller's buffer is not read,
// and a failed Open leaves no file open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "media/MediaParser.h"

class CAVIExtractor : public VMediaParser {
public:
    // Capacity of the buffer ParseMedia reads the index chunk into: at most 32000 entries.
    static constexpr int kIndexBufferSize = 512000;
    // The file's read-ahead: a chunk costs a copy instead of a system call or two.
    static constexpr std::size_t kFileBufferSize = 256 * 1024;

    CAVIExtractor() = default;
    ~CAVIExtractor() override;
    CAVIExtractor(const CAVIExtractor&) = delete;
    CAVIExtractor& operator=(const CAVIExtractor&) = delete;

    bool Initialize() override;
    void Uninitialize() override;
    // Returns the movie list size M (INT_MAX for a movie list of 2 GiB or more), or 0 on failure.
    int Open(const char* path, CMediaInfo* info) override;
    void Close() override;
    int ReadPacket(void* buffer, int* size) override;
    std::int64_t ReadChunk(char id[4], void* buffer, int* size) override;
    bool ParseMedia(const char* path, CMediaInfo* info) override;
    // A stream other than 0 or 1 gives 0 x 0.
    void GetVideoSize(int size[2], int stream) override;
    // A stream other than 0 or 1 gives 0.
    int GetFrameRate(int stream) override;
    void GetAudioFormat(int* bitsPerSample, int* samplesPerSecond) override;
    int Read(void* buffer, int length) override;
    int Seek(long offset, int origin) override;
    long Tell() override;
    int SeekToTime(float seconds) override;

    bool IsOpen() const { return m_pFile != nullptr; }
    // The absolute positions of the front video chunks read by the last ParseMedia.
    const std::vector<std::uint32_t>& GetSeekTable() const { return m_arrSeekTable; }
    // Number of "vids" streams the last Open saw.
    int GetVideoStreamCount() const { return m_nVideoStreams; }

    // What ReadPacket makes of a chunk id: an EPacketKind value.
    static int ClassifyChunk(const char id[4]);
    // The stream number of a chunk id: its two leading characters read as atoi reads them.
    static int StreamNumber(const char id[4]);

private:
    struct VideoStream {
        int width = 0;
        int height = 0;
        int frameRate = 0; // dwRate / 1000, not capped
    };

    bool ReadBytes(void* buffer, std::size_t length);
    bool ReadU32(std::uint32_t* value);
    // Moves forward by count bytes; a count of zero or less stays put, so the walk never goes back.
    bool SkipForward(std::int64_t count);
    bool WalkHeaderEntry(std::int64_t* remaining);
    bool WalkStreamList(std::int64_t count);

    std::FILE* m_pFile = nullptr;
    std::unique_ptr<char[]> m_pFileBuffer; // kFileBufferSize bytes, outlives every m_pFile
    std::uint32_t m_nMovieSize = 0; // M of the last successful Open

    std::uint32_t m_nRiffSize = 0;
    char m_riffType[4] = {};
    std::uint8_t m_mainHeader[56] = {};
    std::uint8_t m_streamHeader[56] = {};
    std::uint8_t m_videoFormat[40] = {};
    std::uint8_t m_audioFormat[16] = {};
    int m_nBitsPerSample = 0;    // kept across Open: a file without sound reports the previous values
    int m_nSamplesPerSecond = 0;

    VideoStream m_videoStreams[2];
    int m_nVideoStreams = 0;

    std::vector<std::uint32_t> m_arrSeekTable;
    std::unique_ptr<char[]> m_pIndexBuffer; // kIndexBufferSize bytes, allocated on the first ParseMedia
    std::size_t m_nLastChunkRead = 0; // payload bytes the last ReadChunk actually got
};
