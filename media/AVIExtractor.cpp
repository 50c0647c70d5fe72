#define _FILE_OFFSET_BITS 64 // 64-bit off_t for fseeko/ftello even on 32-bit hosts

#include "media/AVIExtractor.h"
#include "media/HeaderPrefetch.h"
#include "media/PositionedRead.h"
#include "media/RiffChunk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) >= 8, "recordings up to 4 GiB need 64-bit file positions");

namespace {

using riff::IsId;
using riff::LoadU32;
using riff::NextChunkAt;

std::uint16_t LoadU16(const void* bytes)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// Opens path for reading when it is a regular file. A pipe or a device named like a recording
// must not block the open or feed the reader endless bytes.
std::FILE* OpenRegularFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

} // namespace

CAVIExtractor::~CAVIExtractor() { Close(); }

bool CAVIExtractor::Initialize() { return true; }

void CAVIExtractor::Uninitialize() {}

void CAVIExtractor::Close()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool CAVIExtractor::ReadBytes(void* buffer, std::size_t length)
{
    if (!m_pFile)
        return false;
    if (std::fread(buffer, 1, length, m_pFile) == length)
        return true;
    NoteReadError();
    return false;
}

void CAVIExtractor::NoteReadError()
{
    if (std::ferror(m_pFile)) {
        m_nReadError = errno;
        std::clearerr(m_pFile);
    }
}

bool CAVIExtractor::ReadU32(std::uint32_t* value)
{
    std::uint8_t bytes[4];
    if (!ReadBytes(bytes, sizeof bytes))
        return false;
    *value = LoadU32(bytes);
    return true;
}

bool CAVIExtractor::SkipForward(std::int64_t count)
{
    if (count <= 0)
        return true;
    return fseeko(m_pFile, static_cast<off_t>(count), SEEK_CUR) == 0;
}

int CAVIExtractor::Open(const char* path, CMediaInfo* info)
{
    m_arrSeekTable.clear();
    const int movieSize = OpenFile(path);
    if (movieSize == 0) {
        m_pHeaderCache = nullptr;
        m_arrMap.clear();
        m_arrDamage.clear();
        m_bIndexUsed = false;
        m_bIndexRecovered = false;
        m_bRearOnly = false;
        if (info) {
            info->frameRate[0] = info->frameRate[1] = 0;
            info->frameCount[0] = info->frameCount[1] = 0;
            info->frameOffsets.RemoveAll();
            info->blocks.RemoveAll();
        }
        return 0;
    }
    BuildMap(std::int64_t(ftello(m_pFile)) - 4);
    m_pHeaderCache = nullptr;
    for (const CChunkEntry& entry : m_arrMap)
        if (entry.id[2] == 'd' && entry.id[3] == 'c' && StreamNumber(entry.id) == 0)
            m_arrSeekTable.push_back(static_cast<std::uint32_t>(entry.position));
    if (info)
        FillInfo(info);
    return movieSize;
}

void CAVIExtractor::FillInfo(CMediaInfo* info) const
{
    info->frameRate[0] = FrameRateOf(0);
    info->frameRate[1] = FrameRateOf(1);
    info->frameCount[0] = static_cast<int>(m_arrSeekTable.size());
    int others = 0;
    for (const CChunkEntry& entry : m_arrMap)
        others += entry.id[2] == 'd' && entry.id[3] == 'c' && StreamNumber(entry.id) != 0;
    info->frameCount[1] = others;
    info->rearOffsets.RemoveAll();
    info->rearOffsets.Reserve(static_cast<std::size_t>(others));
    for (const CChunkEntry& entry : m_arrMap)
        if (entry.id[2] == 'd' && entry.id[3] == 'c' && StreamNumber(entry.id) != 0)
            info->rearOffsets.Add(static_cast<std::uint32_t>(entry.position));
    info->frameOffsets.RemoveAll();
    info->frameOffsets.Reserve(m_arrSeekTable.size());
    for (std::uint32_t position : m_arrSeekTable)
        info->frameOffsets.Add(position);
    info->blocks.RemoveAll();
    info->repaired = WasRepaired();
    info->damagedBytes = 0;
    for (const CDamageRange& range : m_arrDamage)
        info->damagedBytes += range.end - range.start;
}

int CAVIExtractor::OpenFile(const char* path)
{
    for (VideoStream& stream : m_videoStreams)
        stream = VideoStream{};
    m_nVideoStreams = 0;
    Close();
    m_nMovieSize = 0;
    m_nReadError = 0;

    if (!path)
        return 0;
    m_pFile = OpenRegularFile(path);
    if (!m_pFile)
        return 0;
    if (!m_pFileBuffer)
        m_pFileBuffer.reset(new char[kFileBufferSize]);
    std::setvbuf(m_pFile, m_pFileBuffer.get(), _IOFBF, kFileBufferSize);

    char form[4];
    char listId[4];
    std::uint32_t headerSize = 0;
    bool ok = ReadBytes(form, 4) && IsId(form, "RIFF") && ReadU32(&m_nRiffSize) && ReadBytes(m_riffType, 4) &&
              IsId(m_riffType, "AVI ") && ReadBytes(listId, 4) && ReadU32(&headerSize);

    // Every entry consumes at least its four-byte id and the walk never moves back, so this ends
    // within a quarter of the file's size even when the sizes lie.
    std::int64_t remaining = headerSize;
    while (ok && remaining > 0)
        ok = WalkHeaderEntry(&remaining);

    char movieId[4];
    char movieType[4];
    ok = ok && ReadBytes(movieId, 4) && ReadU32(&m_nMovieSize) && ReadBytes(movieType, 4);
    const std::int64_t movieBase = ok ? std::int64_t(ftello(m_pFile)) - 4 : -1;
    const std::int64_t fileSize = ok ? FileSize() : -1;
    if (!ok || movieBase < 0 || fileSize < 0) {
        Close();
        m_nMovieSize = 0;
        return 0;
    }
    m_llMovieEnd = riff::MovieListEnd(movieBase, m_nMovieSize, fileSize);
    const std::int64_t movieSize = m_llMovieEnd - movieBase;
    return static_cast<int>(std::min<std::int64_t>(movieSize, INT_MAX));
}

std::int64_t CAVIExtractor::FileSize() const
{
    struct stat info {};
    if (!m_pFile || fstat(fileno(m_pFile), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool CAVIExtractor::WalkHeaderEntry(std::int64_t* remaining)
{
    char id[4];
    if (!ReadBytes(id, 4))
        return false;
    *remaining -= 4;

    if (IsId(id, "hdrl")) {
        char chunkId[4];
        std::uint32_t size = 0;
        if (!ReadBytes(chunkId, 4) || !ReadU32(&size) || size != sizeof m_mainHeader)
            return false;
        *remaining -= 8 + std::int64_t(size);
        return ReadBytes(m_mainHeader, sizeof m_mainHeader);
    }
    if (IsId(id, "LIST")) {
        std::uint32_t size = 0;
        if (!ReadU32(&size))
            return false;
        *remaining -= 4 + std::int64_t(size); // the nested list is taken from the count at once
        return WalkStreamList(size);
    }
    // A filler chunk (JUNK) or anything unknown: the rest of the header list is skipped.
    const bool ok = SkipForward(*remaining);
    *remaining = 0;
    return ok;
}

bool CAVIExtractor::WalkStreamList(std::int64_t count)
{
    char listType[4];
    if (!ReadBytes(listType, 4))
        return false;
    count -= 4;
    if (!IsId(listType, "strl"))
        return SkipForward(count);

    char chunkId[4];
    std::uint32_t size = 0;
    if (!ReadBytes(chunkId, 4) || !ReadU32(&size) || size != sizeof m_streamHeader ||
        !ReadBytes(m_streamHeader, sizeof m_streamHeader))
        return false;
    count -= 8 + std::int64_t(size);

    const char* fccType = reinterpret_cast<const char*>(m_streamHeader);
    if (IsId(fccType, "vids")) {
        if (!ReadBytes(chunkId, 4) || !ReadU32(&size) || size != sizeof m_videoFormat ||
            !ReadBytes(m_videoFormat, sizeof m_videoFormat))
            return false;
        count -= 8 + std::int64_t(size);
        // The first video stream is the front camera; any later one is the rear (a third
        // replaces the second).
        VideoStream& stream = m_videoStreams[m_nVideoStreams == 0 ? 0 : 1];
        stream.width = static_cast<std::int32_t>(LoadU32(m_videoFormat + 4));
        stream.height = static_cast<std::int32_t>(LoadU32(m_videoFormat + 8));
        // The camera writes dwRate as frames per second x 1000 and dwScale is not read.
        stream.frameRate = static_cast<int>(LoadU32(m_streamHeader + 24) / 1000);
        ++m_nVideoStreams;
    } else if (IsId(fccType, "auds")) {
        if (!ReadBytes(chunkId, 4) || !ReadU32(&size) || size != sizeof m_audioFormat ||
            !ReadBytes(m_audioFormat, sizeof m_audioFormat))
            return false;
        count -= 8 + std::int64_t(size);
        m_nSamplesPerSecond = static_cast<int>(LoadU32(m_audioFormat + 4));
        m_nBitsPerSample = LoadU16(m_audioFormat + 14);
    }
    return SkipForward(count);
}

std::int64_t CAVIExtractor::ReadChunk(char id[4], void* buffer, int* size)
{
    if (!m_pFile || !id || !size)
        return -1;
    for (;;) {
        if (m_nMapCursor >= m_arrMap.size()) {
            // The end of the movie data. Said only where the data ended in damage: an intact
            // recording simply ends.
            if (m_bEndsInDamage)
                std::printf("Read Header Failed\n");
            return -1;
        }
        const CChunkEntry& entry = m_arrMap[m_nMapCursor];
        if (ftello(m_pFile) != entry.position && fseeko(m_pFile, static_cast<off_t>(entry.position), SEEK_SET) != 0)
            return -1;
        std::uint8_t header[8];
        if (!ReadBytes(header, sizeof header)) {
            std::printf("Read Header Failed\n");
            return -1;
        }
        const std::uint32_t declared = LoadU32(header + 4);
        // The map names the chunk of a rear-only recording as the front camera's.
        const bool sameId = std::memcmp(header, entry.id, 4) == 0 || (m_bRearOnly && std::memcmp(header + 2, entry.id + 2, 2) == 0);
        const bool matches = sameId && declared == entry.size;
        if (!matches) {
            // Changed since the map was made, or damage the map took on the index's word: skip it.
            AddDamage(entry.position, NextChunkAt(entry.position, entry.size));
            ++m_nMapCursor;
            continue;
        }
        std::memcpy(id, entry.id, 4);
        const std::int64_t padded = (std::int64_t(declared) + 1) & ~std::int64_t(1);
        const int capacity = buffer ? std::max(*size, 0) : 0;
        if (capacity < padded) {
            std::printf("Wrong Size %d < %lld\n", *size, static_cast<long long>(declared));
            ++m_nMapCursor; // the next read goes on with the chunk after it
            return -1;
        }
        *size = static_cast<int>(declared);
        const std::size_t got = padded ? std::fread(buffer, 1, static_cast<std::size_t>(padded), m_pFile) : 0;
        ++m_nMapCursor;
        // The file shrank or failed under the reader: half a picture is not shown as if it were one.
        if (got < declared) {
            NoteReadError();
            std::printf("Read Header Failed\n");
            return -1;
        }
        if (got < static_cast<std::size_t>(padded))
            std::memset(static_cast<char*>(buffer) + got, 0, static_cast<std::size_t>(padded) - got);
        return entry.position;
    }
}

int CAVIExtractor::ReadPacket(void* buffer, int* size)
{
    char id[4];
    if (ReadChunk(id, buffer, size) < 0) {
        std::printf("m_aviExtractor.ParseMedia failed\n");
        return PACKET_OTHER;
    }
    return ClassifyChunk(id);
}

bool CAVIExtractor::IsStreamChunkId(const char id[4])
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(id[0]) || !digit(id[1]))
        return false;
    return (id[2] == 'd' && (id[3] == 'c' || id[3] == 'b')) || (id[2] == 'w' && id[3] == 'b') || (id[2] == 't' && id[3] == 'x');
}

int CAVIExtractor::StreamNumber(const char id[4])
{
    const char digits[3] = {id[0], id[1], '\0'};
    return std::atoi(digits);
}

int CAVIExtractor::ClassifyChunk(const char id[4])
{
    if (id[2] == 'd' && id[3] == 'c')
        return StreamNumber(id) == 0 ? PACKET_FRONT_VIDEO : PACKET_REAR_VIDEO;
    if (id[2] == 'w' && id[3] == 'b')
        return PACKET_AUDIO;
    if (id[2] == 't' && id[3] == 'x')
        return PACKET_TEXT;
    return PACKET_OTHER;
}

namespace {

// A chunk id as the camera writes them: four printable characters. The zeros a camera leaves
// where it lost power are no chunk, and the walk stops there.
bool IsPrintableId(const char id[4])
{
    return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7e; });
}


// Chunk headers through a small window, so the small sound and text chunks between the pictures
// cost no system call each while the pictures' payloads are never read.
// Headers read ahead (a cache, when given) are taken from there.
class CHeaderWindow {
public:
    CHeaderWindow(int fd, std::int64_t fileSize, const CChunkHeaderCache* cache)
        : m_fd(fd), m_fileSize(fileSize), m_pCache(cache)
    {
    }

    bool Read(std::int64_t position, char out[8])
    {
        if (position < 0 || position + 8 > m_fileSize)
            return false;
        if (m_pCache && m_pCache->Find(position, out))
            return true;
        if (position < m_start || position + 8 > m_start + m_length) {
            const std::int64_t length = std::min<std::int64_t>(kSize, m_fileSize - position);
            if (!ReadFileAt(m_fd, position, m_bytes, static_cast<std::size_t>(length)))
                return false;
            m_start = position;
            m_length = length;
        }
        std::memcpy(out, m_bytes + (position - m_start), 8);
        return true;
    }

private:
    static constexpr std::int64_t kSize = 4096;
    int m_fd;
    std::int64_t m_fileSize;
    const CChunkHeaderCache* m_pCache;
    std::int64_t m_start = 0;
    std::int64_t m_length = 0;
    char m_bytes[kSize];
};


} // namespace

bool CAVIExtractor::ParseMedia(const char* path, CMediaInfo* info)
{
    CMediaInfo scratch;
    if (Open(path, info ? info : &scratch) == 0) {
        m_bIndexRecovered = false;
        return false;
    }
    Close();
    return m_bIndexUsed;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks stretches of the movie list chunk header by chunk header, resynchronising over damage.
class CMovieWalker {
public:
    CMovieWalker(int fd, std::int64_t fileSize, const CChunkHeaderCache* cache)
        : m_window(fd, fileSize, cache), m_fd(fd), m_fileSize(fileSize)
    {
    }

    static bool IsStreamId(const char id[4]) { return CAVIExtractor::IsStreamChunkId(id); }

    // A header that could start a chunk ending by end: an id of the recording's and a size that fits.
    bool IsPlausible(const char header[8], std::int64_t position, std::int64_t end) const
    {
        const std::uint32_t size = LoadU32(header + 4);
        if (IsId(header, "JUNK"))
            return position + 8 + size <= end;
        return IsStreamId(header) && size <= CAVIExtractor::kMaxChunkBytes && position + 8 + std::int64_t(size) <= end;
    }

    // What follows a chunk ending at next confirms it: the end, a chunk id of the recording's, the
    // index, a grouping list, or zeros (space the camera never wrote).
    bool Confirms(std::int64_t next, std::int64_t end)
    {
        char header[8];
        if (next + 8 > end || next + 8 > m_fileSize)
            return true;
        if (!m_window.Read(next, header))
            return true;
        static const char zeros[8] = {};
        return IsStreamId(header) || IsId(header, "idx1") || IsId(header, "LIST") || IsId(header, "JUNK") ||
               std::memcmp(header, zeros, 8) == 0;
    }

    // Adds the whole chunks of [position, end) to map and the bytes skipped to damage. Stops early
    // at an index chunk (the movie list ended before end): returns where the walk stopped.
    std::int64_t Walk(std::int64_t position, std::int64_t end, std::vector<CChunkEntry>* map,
                      std::vector<CDamageRange>* damage)
    {
        while (position + 8 <= end) {
            char header[8];
            if (!m_window.Read(position, header))
                break;
            if (IsId(header, "idx1"))
                return position;
            if (IsId(header, "LIST") && LoadU32(header + 4) >= 4) {
                // A grouping list ("rec "): its chunks are walked as if they stood in the movie list.
                position += 12;
                continue;
            }
            const std::int64_t size = LoadU32(header + 4);
            const std::int64_t next = NextChunkAt(position, size);
            auto keep = [&] {
                if (IsId(header, "JUNK"))
                    return; // filler: walked over, not a chunk to read
                CChunkEntry entry;
                entry.position = position;
                entry.size = static_cast<std::uint32_t>(size);
                std::memcpy(entry.id, header, 4);
                map->push_back(entry);
            };
            if (IsPlausible(header, position, end) && Confirms(next, end)) {
                keep();
                position = next;
                continue;
            }
            // Damage: the next chunk that is plausible and confirmed by the one after it.
            const std::int64_t found = Resync(position + 1, end);
            // A header whose declared extent ends before the chunk found is whole after all
            // (garbage, not a wrong size, follows it).
            if (IsPlausible(header, position, end) && next <= found) {
                keep();
                position = next;
            }
            if (found > position)
                damage->push_back({position, found});
            position = found;
        }
        if (position < end && end <= m_fileSize)
            damage->push_back({position, end});
        return end;
    }

private:
    // The first position in [from, end) where a chunk of the recording's starts, confirmed by what
    // follows it; end when there is none. Reads the skipped bytes once, in large blocks: runs of
    // zeros cost no more than a copy.
    std::int64_t Resync(std::int64_t from, std::int64_t end)
    {
        constexpr std::int64_t kBlock = 256 * 1024;
        std::vector<char> block(static_cast<std::size_t>(kBlock) + 8);
        for (std::int64_t start = from; start + 8 <= end; start += kBlock) {
            const std::int64_t length = std::min<std::int64_t>(kBlock + 7, end - start);
            if (!ReadFileAt(m_fd, start, block.data(), static_cast<std::size_t>(length)))
                return end;
            const char* bytes = block.data();
            for (std::int64_t i = 0; i + 8 <= length && i < kBlock; ++i) {
                const char* h = bytes + i;
                // Cheap first look: two digits and a known type, or the index.
                const bool candidate = (IsDigit(h[0]) && IsDigit(h[1])) || IsId(h, "idx1");
                if (!candidate)
                    continue;
                const std::int64_t position = start + i;
                if (IsId(h, "idx1"))
                    return position;
                if (!IsPlausible(h, position, end))
                    continue;
                const std::int64_t size = LoadU32(h + 4);
                if (Confirms(NextChunkAt(position, size), end))
                    return position;
            }
        }
        return end;
    }

    CHeaderWindow m_window;
    int m_fd;
    std::int64_t m_fileSize;
};

} // namespace

void CAVIExtractor::AddDamage(std::int64_t start, std::int64_t end)
{
    for (const CDamageRange& range : m_arrDamage)
        if (range.start <= start && end <= range.end)
            return;
    const auto at = std::lower_bound(m_arrDamage.begin(), m_arrDamage.end(), start,
                                     [](const CDamageRange& range, std::int64_t value) { return range.start < value; });
    m_arrDamage.insert(at, {start, end});
}

void CAVIExtractor::BuildMap(std::int64_t movieBase)
{
    m_arrMap.clear();
    m_arrDamage.clear();
    m_nMapCursor = 0;
    m_bRearOnly = false;
    m_bEndsInDamage = false;
    m_bIndexIncomplete = false;
    m_bIndexUsed = MapFromIndex(movieBase);
    m_bIndexRecovered = !m_bIndexUsed;
    if (!m_bIndexUsed) {
        m_arrMap.clear();
        m_arrDamage.clear();
        // Without a usable index the walk goes to the end of the file: a movie list size that is
        // too small must not hide the chunks after it. The index, if any, ends the walk.
        CMovieWalker walker(fileno(m_pFile), FileSize(), m_pHeaderCache);
        walker.Walk(movieBase + 4, FileSize(), &m_arrMap, &m_arrDamage);
    }
    m_bEndsInDamage = !m_arrDamage.empty() && m_arrDamage.back().end >= FileSize();

    // Pictures of the rear camera alone: they stand in for the front camera's.
    bool front = false;
    bool other = false;
    for (const CChunkEntry& entry : m_arrMap) {
        if (entry.id[2] != 'd' || entry.id[3] != 'c')
            continue;
        (StreamNumber(entry.id) == 0 ? front : other) = true;
    }
    if (!front && other) {
        m_bRearOnly = true;
        for (CChunkEntry& entry : m_arrMap)
            if (entry.id[2] == 'd' && entry.id[3] == 'c') {
                entry.id[0] = '0';
                entry.id[1] = '0';
            }
    }
}

// The map from the index chunk that follows the movie list. The index is used when it is whole,
// its entries are in file order without overlapping, and its entries point at chunks of their
// own ids and sizes (looked at in full when a sample of them disagrees); the stretches between
// its entries that it does not account for are walked. False: walk the whole file instead.
bool CAVIExtractor::MapFromIndex(std::int64_t movieBase)
{
    const int fd = fileno(m_pFile);
    const std::int64_t fileSize = FileSize();
    char header[8];
    if (m_llMovieEnd + 8 > fileSize || !ReadFileAt(fd, m_llMovieEnd, header, sizeof header) || !IsPrintableId(header))
        return false;
    const std::int64_t indexSize = LoadU32(header + 4);
    const std::int64_t indexStart = m_llMovieEnd + 8;
    if (indexStart + indexSize > fileSize)
        return false; // cut short

    CMovieWalker walker(fd, fileSize, m_pHeaderCache);
    std::vector<CChunkEntry> entries;
    const std::int64_t count = indexSize / 16; // a trailing partial entry is ignored
    entries.reserve(static_cast<std::size_t>(count));
    constexpr std::size_t kBlockEntries = 4096;
    std::vector<char> block(kBlockEntries * 16);
    for (std::int64_t first = 0; first < count; first += kBlockEntries) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kBlockEntries, count - first));
        if (!ReadFileAt(fd, indexStart + first * 16, block.data(), n * 16))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            const char* raw = block.data() + i * 16;
            CChunkEntry entry;
            std::memcpy(entry.id, raw, 4);
            entry.position = movieBase + LoadU32(raw + 8);
            entry.size = LoadU32(raw + 12);
            // In file order, inside the movie list, of the recording's streams.
            if (!CMovieWalker::IsStreamId(entry.id) || entry.position < movieBase + 4 || entry.position + 8 > m_llMovieEnd ||
                (!entries.empty() && entry.position <= entries.back().position))
                return false;
            entries.push_back(entry);
        }
    }
    if (entries.empty())
        return false;

    // A sample of the entries against the file: the first, the last and some between. Where
    // they all agree the rest are taken on the index's word (ReadChunk still compares each
    // header it reads); otherwise every entry is looked at.
    auto agrees = [&](CChunkEntry& entry, bool takeSize) {
        char at[8];
        if (!ReadFileAt(fd, entry.position, at, sizeof at) || std::memcmp(at, entry.id, 4) != 0)
            return false;
        const std::uint32_t size = LoadU32(at + 4);
        if (takeSize && size <= kMaxChunkBytes && entry.position + 8 + size <= m_llMovieEnd)
            entry.size = size;
        return size == entry.size;
    };
    // The sample's headers are read in one batch: a card's scan opens every recording.
    constexpr std::size_t kSamples = 64;
    const std::size_t step = std::max<std::size_t>(1, entries.size() / kSamples);
    std::vector<std::size_t> sampled;
    for (std::size_t i = 0; i < entries.size(); i += step)
        sampled.push_back(i);
    sampled.push_back(entries.size() - 1);
    std::vector<char> sampleHeaders(sampled.size() * 8);
    std::vector<CFileSpan> sampleSpans(sampled.size());
    for (std::size_t k = 0; k < sampled.size(); ++k)
        sampleSpans[k] = CFileSpan{entries[sampled[k]].position, 8, sampleHeaders.data() + k * 8, false};
    ReadFileSpans(fd, &sampleSpans);
    bool sampleAgrees = true;
    for (std::size_t k = 0; k < sampled.size() && sampleAgrees; ++k) {
        const char* at = sampleHeaders.data() + k * 8;
        const CChunkEntry& entry = entries[sampled[k]];
        sampleAgrees = sampleSpans[k].m_bRead && std::memcmp(at, entry.id, 4) == 0 && LoadU32(at + 4) == entry.size;
    }
    std::size_t agreeing = entries.size();
    std::vector<bool> keep(entries.size(), true);
    if (!sampleAgrees) {
        agreeing = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Writers that leave the index's sizes 0 are read by the chunks' own sizes.
            keep[i] = agrees(entries[i], entries[i].size == 0);
            agreeing += keep[i];
        }
        // Mostly wrong: not this file's index (offsets from elsewhere, another file's index).
        if (agreeing * 2 < entries.size())
            return false;
    }

    // The entries, with the stretches they leave out walked.
    std::int64_t position = movieBase + 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!keep[i])
            continue;
        const CChunkEntry& entry = entries[i];
        if (entry.size > kMaxChunkBytes)
            continue;
        if (entry.position < position)
            return false; // overlaps the chunk before it
        if (entry.position > position) {
            walker.Walk(position, entry.position, &m_arrMap, &m_arrDamage);
            m_bIndexIncomplete = true;
        }
        m_arrMap.push_back(entry);
        position = NextChunkAt(entry.position, entry.size);
    }
    if (position > m_llMovieEnd)
        return false;
    if (position < m_llMovieEnd) {
        walker.Walk(position, m_llMovieEnd, &m_arrMap, &m_arrDamage);
        m_bIndexIncomplete = true;
    }
    m_bIndexIncomplete = m_bIndexIncomplete || agreeing < entries.size();
    return agreeing > 0;
}

void CAVIExtractor::GetVideoSize(int size[2], int stream)
{
    if (!size)
        return;
    const bool known = stream == 0 || stream == 1;
    size[0] = known ? m_videoStreams[stream].width : 0;
    size[1] = known ? m_videoStreams[stream].height : 0;
}

int CAVIExtractor::GetFrameRate(int stream) { return FrameRateOf(stream); }

int CAVIExtractor::FrameRateOf(int stream) const
{
    if (stream != 0 && stream != 1)
        return 0;
    int rate = m_videoStreams[stream].frameRate;
    if (stream == 0 && m_bRearOnly && rate == 0)
        rate = m_videoStreams[1].frameRate;
    return std::min(rate, kMaxFrameRate);
}

void CAVIExtractor::GetAudioFormat(int* bitsPerSample, int* samplesPerSecond)
{
    if (bitsPerSample)
        *bitsPerSample = m_nBitsPerSample;
    if (samplesPerSecond)
        *samplesPerSecond = m_nSamplesPerSecond;
}

int CAVIExtractor::Read(void* buffer, int length)
{
    if (!m_pFile || !buffer || length <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), m_pFile));
}

int CAVIExtractor::Seek(long offset, int origin)
{
    if (!m_pFile)
        return -1;
    const int result = fseeko(m_pFile, static_cast<off_t>(offset), origin);
    if (result == 0) {
        // The next chunk read is the first of the map at or after the new position.
        const std::int64_t position = ftello(m_pFile);
        m_nMapCursor = static_cast<std::size_t>(
            std::lower_bound(m_arrMap.begin(), m_arrMap.end(), position,
                             [](const CChunkEntry& entry, std::int64_t value) { return entry.position < value; }) -
            m_arrMap.begin());
    }
    return result;
}

long CAVIExtractor::Tell()
{
    if (!m_pFile)
        return -1;
    return static_cast<long>(ftello(m_pFile));
}

int CAVIExtractor::SeekToTime(float seconds)
{
    if (!m_pFile || m_arrSeekTable.empty())
        return -1;
    // The uncapped header rate: a 60 fps stream seeks with 60 though GetFrameRate says 30.
    const float frame = seconds * static_cast<float>(m_videoStreams[0].frameRate);
    // Checked as a float first so that NaN and huge values never reach the integer conversion;
    // anything in (-1, 0) truncates to frame 0.
    if (!(frame > -1.0f) || !(frame < static_cast<float>(m_arrSeekTable.size())))
        return -1;
    const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(frame));
    if (index >= m_arrSeekTable.size())
        return -1;
    return Seek(static_cast<long>(m_arrSeekTable[index]), SEEK_SET);
}
