// Reads an AVI file's bytes by hand for the layout tests, independent of the program's reader.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace avibytes {

// Reads the whole file, in binary mode, into a byte vector.
inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian 32-bit read. Past the end it returns a fixed value and touches nothing outside b,
// so checks on a short file fail instead of reading out of bounds.
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t pos)
{
    if (pos + 4 > b.size())
        return 0xDEADBEEF;
    // The top byte is widened first, because shifting a byte of 0x80 or more as an int would reach
    // the sign bit.
    return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<std::uint32_t>(b[pos + 3]) << 24);
}

inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t pos)
{
    if (pos + 2 > b.size())
        return 0xBEEF;
    return static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
}

inline std::string Id(const std::vector<std::uint8_t>& b, std::size_t pos)
{
    if (pos + 4 > b.size())
        return "????";
    return std::string(reinterpret_cast<const char*>(&b[pos]), 4);
}

struct Chunk {
    std::string id;
    std::uint32_t size = 0;
    std::size_t pos = 0; // header position
    // Points into the parsed vector, at the chunk's payload.
    const std::uint8_t* data = nullptr;
};

struct Stream {
    std::string type; // fccType
    std::size_t strh = 0; // payload position of strh
    std::uint32_t strfSize = 0;
    std::size_t strf = 0; // payload position of strf (0: none)
};

struct IndexEntry {
    std::string id;
    // Same order as the fields after the id in a 16-byte idx1 entry. The offset counts from the
    // movi type.
    std::uint32_t flags, offset, length;
};

// The layout as the camera writes it; ok is false (with why) when it is not that layout.
struct Layout {
    bool ok = false;
    std::string why;
    std::size_t avih = 0; // payload position
    std::uint32_t avihSize = 0;
    std::vector<Stream> streams;
    std::size_t moviType = 0; // position of "movi"
    std::uint32_t moviSize = 0;
    std::vector<Chunk> chunks;
    bool hasIndex = false;
    // Position of the idx1 id.
    std::size_t idx1 = 0;
    std::vector<IndexEntry> index;
};

// The chunks point into b, which must outlive the result.
inline Layout Parse(const std::vector<std::uint8_t>& b)
{
    Layout l;
    // Records the reason and returns a copy of the layout built so far, with ok still false.
    auto fail = [&](const std::string& why) {
        l.why = why;
        return l;
    };
    if (Id(b, 0) != "RIFF" || Id(b, 8) != "AVI ")
        return fail("no RIFF AVI form");
    // The RIFF size counts every byte after its own 8-byte id and size.
    if (U32(b, 4) != b.size() - 8)
        return fail("RIFF size is not the file size - 8");
    if (Id(b, 12) != "LIST" || Id(b, 20) != "hdrl")
        return fail("no header list at 12");
    // The header list's size counts from its type at 20, so 20 + size is where the list ends.
    const std::size_t hdrlEnd = 20 + static_cast<std::size_t>(U32(b, 16));
    if (hdrlEnd > b.size())
        return fail("header list runs past the end");
    if (Id(b, 24) != "avih")
        return fail("no avih");
    l.avihSize = U32(b, 28);
    l.avih = 32;
    std::size_t pos = 32 + l.avihSize;
    // Walks the sub-chunks after avih, skipping anything that is not a strl list (a JUNK filler,
    // for example). Each step moves past the 8-byte header, the payload and a pad byte when the
    // size is odd.
    while (pos + 8 <= hdrlEnd) {
        const std::string id = Id(b, pos);
        const std::uint32_t size = U32(b, pos + 4);
        if (id == "LIST" && Id(b, pos + 8) == "strl") {
            Stream s;
            const std::size_t end = pos + 8 + size;
            std::size_t p = pos + 12;
            if (Id(b, p) != "strh")
                return fail("stream list without strh");
            if (U32(b, p + 4) != 56)
                return fail("strh is not 56 bytes");
            s.strh = p + 8;
            s.type = Id(b, s.strh);
            p += 8 + 56;
            // A stream list may have no strf.
            if (p + 8 <= end && Id(b, p) == "strf") {
                s.strfSize = U32(b, p + 4);
                s.strf = p + 8;
            }
            l.streams.push_back(s);
        }
        pos += 8 + size + (size & 1);
    }
    // The movie list must start exactly where the header list ends, so any filler has to lie
    // inside the header list.
    if (Id(b, hdrlEnd) != "LIST" || Id(b, hdrlEnd + 8) != "movi")
        return fail("the movie list does not follow the header list");
    l.moviSize = U32(b, hdrlEnd + 4);
    l.moviType = hdrlEnd + 8;
    const std::size_t moviEnd = l.moviType + l.moviSize;
    if (moviEnd > b.size())
        return fail("movie list runs past the end");
    pos = l.moviType + 4;
    while (pos + 8 <= moviEnd) {
        Chunk c;
        c.id = Id(b, pos);
        c.size = U32(b, pos + 4);
        c.pos = pos;
        // Example: a 7-byte chunk at pos takes 8 + 7 bytes plus one pad byte, so the next chunk
        // starts at pos + 16.
        if (pos + 8 + c.size > moviEnd)
            return fail("chunk runs past the movie list");
        c.data = b.data() + pos + 8;
        l.chunks.push_back(c);
        pos += 8 + c.size + (c.size & 1);
    }
    // The movie list's size must end exactly on a chunk boundary, pad bytes included.
    if (pos != moviEnd)
        return fail("movie list size does not end on a chunk");
    // Anything after the movie list must be a single idx1 chunk that runs to the end of the file.
    if (moviEnd < b.size()) {
        if (Id(b, moviEnd) != "idx1")
            return fail("the index does not follow the movie list");
        l.hasIndex = true;
        l.idx1 = moviEnd;
        const std::uint32_t n = U32(b, moviEnd + 4);
        if (moviEnd + 8 + n != b.size())
            return fail("the index does not end the file");
        // Reads one entry per whole 16 bytes; a shorter tail is ignored.
        for (std::size_t e = moviEnd + 8; e + 16 <= moviEnd + 8 + n; e += 16)
            l.index.push_back(IndexEntry{Id(b, e), U32(b, e + 4), U32(b, e + 8), U32(b, e + 12)});
    }
    l.ok = true;
    return l;
}

} // namespace avibytes
