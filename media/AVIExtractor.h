// The AVI reader: walks a recording's header list, reads the index that follows the movie list
// into a seek table of the front video chunks, and hands out the movie chunks one at a time.
//
// Open builds one map of the file: every whole chunk of the movie list in file order. The seek
// table, the counts, the duration and ReadChunk all follow that map, so what the reader says a
// recording holds and what it hands out never disagree. The map comes from the index where the
// index is in file order and its entries point at chunks of their own ids; stretches the index
// leaves out, and whole recordings without a usable index (a camera that lost power: no index,
// sizes left 0, the file cut inside a chunk), are walked chunk header by chunk header. Over
// damage (zeros, random bytes, a size or an id that is not a stream's) the walk resynchronises on the
// next plausible chunk, confirmed by the one after it; the bytes skipped are kept as damage. A
// movie list whose size is 0, too small or past the end of the file does not hide what follows:
// the walk goes on to the end of the file. The reader never writes to a recording.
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

class CChunkHeaderCache;

// One whole chunk of the movie list: where its header is, its declared size and its id.
struct CChunkEntry {
    std::int64_t position = 0;
    std::uint32_t size = 0;
    char id[4] = {};
};

// Bytes of the movie list that hold no whole chunk: [start, end).
struct CDamageRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

class CAVIExtractor : public VMediaParser {
public:
    // The largest chunk the map accepts: no camera picture comes near it, and it is the player's
    // buffer, so every chunk of the map can be played.
    static constexpr std::uint32_t kMaxChunkBytes = 1 << 20;
    // The highest frame rate reported: a header's rate above it is taken as this.
    static constexpr int kMaxFrameRate = 60;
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
    // Fills info with the seek table and counts of the file's map (see Open). Returns true only
    // when the index chunk was read and used for the map.
    bool ParseMedia(const char* path, CMediaInfo* info) override;
    // A stream other than 0 or 1 gives 0 x 0.
    void GetVideoSize(int size[2], int stream) override;
    // A stream other than 0 or 1 gives 0; rates above 60 read as 60. A recording whose pictures
    // are all of the rear camera reports them as stream 0 (see GetChunkMap).
    int GetFrameRate(int stream) override;
    void GetAudioFormat(int* bitsPerSample, int* samplesPerSecond) override;
    int Read(void* buffer, int length) override;
    int Seek(long offset, int origin) override;
    long Tell() override;
    int SeekToTime(float seconds) override;

    bool IsOpen() const { return m_pFile != nullptr; }
    // The absolute positions of the front video chunks read by the last ParseMedia.
    const std::vector<std::uint32_t>& GetSeekTable() const { return m_arrSeekTable; }
    // Whether the last map was walked because the index could not be used.
    bool WasIndexRecovered() const { return m_bIndexRecovered; }
    // The map of the file opened or parsed last: every whole chunk in file order. A recording with
    // pictures of the rear camera only lists them, and ReadChunk hands them out, as the front
    // camera's ("00dc"), so they play like any recording.
    const std::vector<CChunkEntry>& GetChunkMap() const { return m_arrMap; }
    // The byte ranges of the movie list that the map skipped as damage, in file order; reading
    // adds a chunk whose header no longer matches the map.
    const std::vector<CDamageRange>& GetDamage() const { return m_arrDamage; }
    // Whether the recording needed repair to be read: no usable index, an index that left chunks
    // out, or damage.
    bool WasRepaired() const { return m_bIndexRecovered || m_bIndexIncomplete || !m_arrDamage.empty(); }
    // The system's error number of the last read that failed (the card pulled, a bad sector), or 0
    // when the reads so far only met the end of the data.
    int GetReadError() const { return m_nReadError; }
    // Whether the pictures of the rear camera stand in for a front camera that recorded none.
    bool IsRearOnly() const { return m_bRearOnly; }
    // Number of "vids" streams the last Open saw.
    int GetVideoStreamCount() const { return m_nVideoStreams; }

    // What ReadPacket makes of a chunk id: an EPacketKind value.
    static int ClassifyChunk(const char id[4]);
    // The stream number of a chunk id: its two leading characters read as atoi reads them.
    static int StreamNumber(const char id[4]);
    // A chunk id of a stream: two digits and a type the reader knows (pictures, sound, text).
    // Cameras number their sound and text streams as they like, so the number is not checked.
    static bool IsStreamChunkId(const char id[4]);

    // Chunk headers read ahead for the walks of the next Open (see HeaderPrefetch.h); null for
    // none. The cache must outlive that Open.
    void UseHeaderCache(const CChunkHeaderCache* cache) { m_pHeaderCache = cache; }

private:
    struct VideoStream {
        int width = 0;
        int height = 0;
        int frameRate = 0; // dwRate / 1000, not capped
    };

    bool ReadBytes(void* buffer, std::size_t length);
    void NoteReadError();
    bool ReadU32(std::uint32_t* value);
    std::int64_t FileSize() const;
    // Moves forward by count bytes; a count of zero or less stays put, so the walk never goes back.
    bool SkipForward(std::int64_t count);
    bool WalkHeaderEntry(std::int64_t* remaining);
    bool WalkStreamList(std::int64_t count);
    int OpenFile(const char* path);
    int FrameRateOf(int stream) const;
    void BuildMap(std::int64_t movieBase);
    bool MapFromIndex(std::int64_t movieBase);
    void FillInfo(CMediaInfo* info) const;
    void AddDamage(std::int64_t start, std::int64_t end);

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
    bool m_bIndexUsed = false;
    bool m_bIndexIncomplete = false; // the index left chunks out, or listed ones not in the file
    bool m_bRearOnly = false;
    std::vector<CChunkEntry> m_arrMap;
    std::vector<CDamageRange> m_arrDamage;
    std::size_t m_nMapCursor = 0;   // the map entry ReadChunk reads next
    bool m_bEndsInDamage = false;   // the movie data ends in bytes that hold no whole chunk
    int m_nReadError = 0;           // errno of the last failed read
    const CChunkHeaderCache* m_pHeaderCache = nullptr;

};
