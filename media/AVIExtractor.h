// The AVI reader: walks a recording's header list, reads the index that follows the movie list
// into a seek table of the front video chunks, and hands out the movie chunks one at a time.
//
// A recording the camera never finished (power lost while writing: no index, sizes left 0, the
// file cut inside a chunk) still gives its whole seek table: when the index is missing, cut
// short or unusable, the table is rebuilt by walking the movie list's chunk headers. A movie list
// whose size is 0 or runs past the end of the file reaches the end of the file. The reader never
// writes to a recording.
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
    // Fills info with the seek table and counts, from the index or, when that cannot be used,
    // rebuilt from the movie list. Returns true only when the index chunk was read and used.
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
    // Whether the last ParseMedia rebuilt its seek table by walking the movie list.
    bool WasIndexRecovered() const { return m_bIndexRecovered; }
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
    std::int64_t FileSize() const;
    // Moves forward by count bytes; a count of zero or less stays put, so the walk never goes back.
    bool SkipForward(std::int64_t count);
    bool WalkHeaderEntry(std::int64_t* remaining);
    bool WalkStreamList(std::int64_t count);
    bool ReadIndex(std::int64_t movieBase, std::int64_t fileSize, CMediaInfo* info);
    void WalkMovieList(std::int64_t movieBase, std::int64_t fileSize, CMediaInfo* info);

    std::FILE* m_pFile = nullptr;
    std::unique_ptr<char[]> m_pFileBuffer; // kFileBufferSize bytes, outlives every m_pFile
    std::uint32_t m_nMovieSize = 0;   // M as declared by the last successful Open
    std::int64_t m_llMovieEnd = 0;    // where the movie list really ends: at M, or the file's end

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
    bool m_bIndexRecovered = false;
};
