// Assembles small AVI byte images in memory, laid out the way the camera writes them, with knobs
// for the odd and broken layouts the reader must survive. Also a scratch file to hand them over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace avi {

inline std::string U32(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::string U16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// id, size, payload and the pad byte of an odd size.
inline std::string Chunk(std::string_view id, std::string_view payload)
{
    std::string out(id);
    out += U32(static_cast<std::uint32_t>(payload.size()));
    out += payload;
    if (payload.size() % 2)
        out += '\0';
    return out;
}

// A chunk whose size field says something else than its payload.
inline std::string LyingChunk(std::string_view id, std::uint32_t size, std::string_view payload)
{
    return std::string(id) + U32(size) + std::string(payload);
}

inline std::string List(std::string_view type, std::string_view content)
{
    return "LIST" + U32(static_cast<std::uint32_t>(4 + content.size())) + std::string(type) + std::string(content);
}

inline std::string MainHeader(std::uint32_t size = 56) { return Chunk("avih", std::string(size, '\0')); }

inline std::string StreamHeader(std::string_view fccType, std::uint32_t rate, std::uint32_t size = 56)
{
    std::string header(size, '\0');
    header.replace(0, 4, fccType);
    if (size >= 28)
        header.replace(24, 4, U32(rate));
    return Chunk("strh", header);
}

inline std::string VideoFormat(std::int32_t width, std::int32_t height, std::uint32_t size = 40)
{
    std::string format(size, '\0');
    format.replace(0, 4, U32(size));
    format.replace(4, 4, U32(static_cast<std::uint32_t>(width)));
    format.replace(8, 4, U32(static_cast<std::uint32_t>(height)));
    return Chunk("strf", format);
}

inline std::string AudioFormat(std::uint32_t samplesPerSecond, std::uint16_t bits, std::uint32_t size = 16)
{
    std::string format = U16(1) + U16(1) + U32(samplesPerSecond) + U32(samplesPerSecond * bits / 8) +
                         U16(static_cast<std::uint16_t>(bits / 8)) + U16(bits);
    format.resize(size, '\0');
    return Chunk("strf", format);
}

inline std::string VideoStream(std::int32_t width, std::int32_t height, std::uint32_t rate = 30000)
{
    return List("strl", StreamHeader("vids", rate) + VideoFormat(width, height));
}

inline std::string AudioStream(std::uint32_t samplesPerSecond = 8000, std::uint16_t bits = 16)
{
    return List("strl", StreamHeader("auds", 0) + AudioFormat(samplesPerSecond, bits));
}

inline std::string TextStream() { return List("strl", StreamHeader("txts", 0) + Chunk("strf", std::string(6, 'x'))); }

inline std::string HeaderList(const std::string& entries) { return List("hdrl", MainHeader() + entries); }

// The camera's usual header: front 1280x720, rear 640x360, both 30 fps; 8 kHz 16-bit sound; text.
inline std::string StandardHeader()
{
    return HeaderList(VideoStream(1280, 720) + VideoStream(640, 360) + AudioStream() + TextStream());
}

struct MovieChunk {
    std::string id;
    std::string payload;
};

struct IndexEntry {
    std::string id;
    std::uint32_t offset; // from the movie list's type field
};

inline std::string Index(const std::vector<IndexEntry>& entries)
{
    std::string payload;
    for (const IndexEntry& entry : entries)
        payload += entry.id + U32(0x10) + U32(entry.offset) + U32(0);
    return Chunk("idx1", payload);
}

inline std::string Riff(const std::string& content) { return "RIFF" + U32(static_cast<std::uint32_t>(4 + content.size())) + "AVI " + content; }

// A whole recording and where its pieces ended up.
struct Recording {
    std::string bytes;
    std::uint32_t movieSize = 0;           // M
    std::uint64_t movieBase = 0;           // position of the movie list's type field
    std::vector<std::uint64_t> positions;  // header position of every movie chunk
    std::vector<IndexEntry> index;         // one entry per movie chunk
    std::uint64_t indexPosition = 0;
};

// header: the whole header list (normally HeaderList(...)); index: what follows the movie list.
// With indexOverride empty, an index of every movie chunk is written.
inline Recording Build(const std::string& header, const std::vector<MovieChunk>& movie, bool writeIndex = true,
                       const std::string* indexOverride = nullptr)
{
    Recording rec;
    std::string chunks;
    for (const MovieChunk& chunk : movie) {
        rec.index.push_back({chunk.id, static_cast<std::uint32_t>(4 + chunks.size())});
        chunks += Chunk(chunk.id, chunk.payload);
    }
    const std::string movieList = List("movi", chunks);
    rec.movieSize = static_cast<std::uint32_t>(4 + chunks.size());
    std::string content = header + movieList;
    rec.movieBase = 12 + header.size() + 8;
    for (const IndexEntry& entry : rec.index)
        rec.positions.push_back(rec.movieBase + entry.offset);
    rec.indexPosition = 12 + content.size();
    if (indexOverride)
        content += *indexOverride;
    else if (writeIndex)
        content += Index(rec.index);
    rec.bytes = Riff(content);
    return rec;
}

// A front and rear picture, a sound packet and a text record per frame.
inline std::vector<MovieChunk> StandardMovie(int frames)
{
    std::vector<MovieChunk> movie;
    for (int i = 0; i < frames; ++i) {
        movie.push_back({"00dc", std::string("\0\0\0\1", 4) + (i == 0 ? "\x67" : "\x41") + std::string(10, char(i))});
        movie.push_back({"01dc", std::string("\0\0\0\1\x41", 5) + std::string(6, char(i))});
        movie.push_back({"02wb", std::string(64, '\0')});
        movie.push_back({"03tx", std::string("M\x80\x80\x80", 4)});
    }
    return movie;
}

// A file under the test data folder, removed when the object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes = {})
    {
        std::filesystem::create_directories(QT350_TEST_DATA_DIR);
        std::string pattern = std::string(QT350_TEST_DATA_DIR) + "/media-XXXXXX.avi";
        const int fd = mkstemps(pattern.data(), 4);
        if (fd >= 0) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            m_path = pattern;
        }
    }
    ~ScratchFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* Path() const { return m_path.c_str(); }
    bool Ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

} // namespace avi
