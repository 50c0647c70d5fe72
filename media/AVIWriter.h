// Writes a recording in the camera's AVI layout: RIFF "AVI ", the header list, the movie list
// right after it and the "idx1" index right after the movie list.
//
// Chunks are streamed to disk as they come; only the 16-byte index entries stay in memory. The
// sizes and counts that are only known at the end are patched in by Close(). A few switches make
// deliberately odd files for tests (no index, a filler chunk in the header list, a cut-off file,
// chunks with any id or raw bytes in the movie list).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CAVIWriter {
public:
    enum EStreamType { STREAM_VIDEO, STREAM_AUDIO, STREAM_TEXT };

    // Index flag of a chunk that can be decoded on its own (a key picture).
    static constexpr std::uint32_t INDEX_KEY = 0x10;

    struct CStream {
        EStreamType type = STREAM_VIDEO;
        char handler[4] = {'H', '2', '6', '4'}; // strh fccHandler; for video also biCompression
        // Video: picture size; frames per second = rate / scale (the camera: fps × 1000 and 1000).
        int width = 0;
        int height = 0;
        std::uint32_t rate = 30000;
        std::uint32_t scale = 1000;
        // Audio: PCM format.
        int channels = 1;
        int samplesPerSec = 8000;
        int bitsPerSample = 16;
        // Bytes appended to the format chunk (e.g. a cbSize field, making an 18-byte wave format).
        std::vector<std::uint8_t> formatExtra;
        // Text streams carry no format chunk unless this is set.
        bool textFormat = false;

        static CStream Video(int width, int height, int framesPerSecond);
        static CStream Audio(int samplesPerSec = 8000, int bitsPerSample = 16, int channels = 1);
        static CStream Text();
    };

    struct COptions {
        bool writeIndex = true;
        // A "JUNK" filler chunk of this payload size at the end of the header list (0: none).
        std::uint32_t junkSize = 0;
        // When non-zero, the finished file is cut to this many bytes.
        std::uint64_t truncateAt = 0;
        // When in (0, 100), the finished file is cut to this share of its size.
        double cutPercent = 0;
        // The RIFF and movie list sizes stay 0, as a camera that lost power leaves them.
        bool leaveSizesZero = false;
    };

    CAVIWriter() = default;
    ~CAVIWriter();
    CAVIWriter(const CAVIWriter&) = delete;
    CAVIWriter& operator=(const CAVIWriter&) = delete;

    // Creates the file and writes the header list and the start of the movie list.
    bool Open(const std::string& path, const std::vector<CStream>& streams, const COptions& options);
    bool Open(const std::string& path, const std::vector<CStream>& streams) { return Open(path, streams, COptions()); }

    // Writes one chunk "NNdc", "NNwb" or "NNtx" for stream NN (its index in the stream list).
    bool WriteVideo(int stream, const void* data, std::uint32_t size, bool keyPicture);
    bool WriteAudio(int stream, const void* data, std::uint32_t size);
    bool WriteText(int stream, const void* data, std::uint32_t size);
    // Writes a chunk with any id; odd sizes get a pad byte. With addToIndex it gets an index entry.
    bool WriteChunk(const char id[4], const void* data, std::uint32_t size, std::uint32_t indexFlags,
                    bool addToIndex = true);
    // Writes bytes into the movie list as they are (no chunk header, no padding, no index entry).
    bool WriteRaw(const void* data, std::size_t size);
    // Appends an index entry of any content (e.g. one pointing nowhere, or many to make a huge index).
    void AddIndexEntry(const char id[4], std::uint32_t flags, std::uint32_t offset, std::uint32_t length);

    // Writes the index, patches the sizes and counts, closes the file, then applies truncateAt.
    bool Close();

    bool IsOpen() const { return m_pFile != nullptr; }
    // The last error as one line of text.
    const std::string& GetError() const { return m_strError; }
    // File position of the movie list's "movi" type, the base of the index offsets.
    std::uint64_t GetMoviPosition() const { return m_nMoviPos; }
    // Current end of the file being written.
    std::uint64_t GetPosition() const { return m_nPos; }

    // "NN" + type, e.g. ChunkId(1, "dc") is "01dc".
    static std::string ChunkId(int stream, const char type[2]);

private:
    struct CIndexEntry {
        char id[4];
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct CStreamState {
        CStream desc;
        std::uint64_t lengthFieldPos = 0; // strh dwLength
        std::uint32_t chunks = 0;
        std::uint64_t bytes = 0;
        std::uint32_t largest = 0;
        std::uint64_t suggestedFieldPos = 0; // strh dwSuggestedBufferSize
    };

    bool Put(const void* data, std::size_t size);
    bool PutU32(std::uint32_t value);
    bool PutU16(std::uint16_t value);
    bool PutId(const char id[4]);
    bool PatchU32(std::uint64_t pos, std::uint32_t value);
    bool Fail(const std::string& message);
    bool WriteStreamChunk(int stream, EStreamType type, const char suffix[2], const void* data,
                          std::uint32_t size, std::uint32_t flags);
    void Abandon();

    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    std::string m_strError;
    COptions m_options;
    std::vector<CStreamState> m_streams;
    std::vector<CIndexEntry> m_index;
    std::uint64_t m_nPos = 0;
    std::uint64_t m_nHdrlSizePos = 0;
    std::uint64_t m_nMoviSizePos = 0;
    std::uint64_t m_nMoviPos = 0;
    std::uint64_t m_nTotalFramesPos = 0;
    std::uint64_t m_nMaxBytesPerSecPos = 0;
    std::uint64_t m_nSuggestedBufferPos = 0;
    std::uint32_t m_nLargestChunk = 0;
    std::vector<char> m_buffer;
};
