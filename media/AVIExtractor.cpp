#define _FILE_OFFSET_BITS 64 // 64-bit off_t for fseeko/ftello even on 32-bit hosts

#include "media/AVIExtractor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) >= 8, "recordings up to 4 GiB need 64-bit file positions");

namespace {

std::uint32_t LoadU32(const void* bytes)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t LoadU16(const void* bytes)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

bool IsId(const char* id, const char* expected) { return std::memcmp(id, expected, 4) == 0; }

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
    return m_pFile && std::fread(buffer, 1, length, m_pFile) == length;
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
    if (info)
        ParseMedia(path, info); // a missing index still lets the recording play from its start

    for (VideoStream& stream : m_videoStreams)
        stream = VideoStream{};
    m_nVideoStreams = 0;
    Close();
    m_nMovieSize = 0;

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
    // A camera that lost power never filled in the movie list's size: 0, or a size the file does
    // not reach, means the movie chunks run to the end of the file.
    std::int64_t movieSize = m_nMovieSize;
    if (movieSize == 0 || movieBase + movieSize > fileSize)
        movieSize = fileSize - movieBase;
    m_llMovieEnd = movieBase + movieSize;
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
    const off_t position = ftello(m_pFile);
    if (position < 0)
        return -1;

    std::uint32_t declared = 0;
    if (!ReadBytes(id, 4) || !ReadU32(&declared)) {
        std::printf("Read Header Failed\n");
        return -1;
    }
    const std::int64_t padded = (std::int64_t(declared) + 1) & ~std::int64_t(1);
    const int capacity = buffer ? std::max(*size, 0) : 0;
    if (capacity < padded) {
        std::printf("Wrong Size %d < %lld\n", *size, static_cast<long long>(declared));
        return -1;
    }
    *size = static_cast<int>(declared);
    const std::size_t got = padded ? std::fread(buffer, 1, static_cast<std::size_t>(padded), m_pFile) : 0;
    // A chunk cut off by the end of the file (a recording cut while it was written) is where the
    // readable data ends: half a picture is not shown as if it were one. Only the pad byte may be
    // missing.
    if (got < declared) {
        std::printf("Read Header Failed\n");
        return -1;
    }
    if (got < static_cast<std::size_t>(padded))
        std::memset(static_cast<char*>(buffer) + got, 0, static_cast<std::size_t>(padded) - got);
    return position;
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

// Reads whole bytes at a position without moving the file's stdio position.
bool ReadAt(int fd, std::int64_t position, void* buffer, std::size_t length)
{
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(position));
        if (got <= 0)
            return false;
        out += got;
        position += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// Chunk headers through a small window, so the small sound and text chunks between the pictures
// cost no system call each while the pictures' payloads are never read.
class CHeaderWindow {
public:
    explicit CHeaderWindow(int fd, std::int64_t fileSize) : m_fd(fd), m_fileSize(fileSize) {}

    bool Read(std::int64_t position, char out[8])
    {
        if (position < 0 || position + 8 > m_fileSize)
            return false;
        if (position < m_start || position + 8 > m_start + m_length) {
            const std::int64_t length = std::min<std::int64_t>(kSize, m_fileSize - position);
            if (!ReadAt(m_fd, position, m_bytes, static_cast<std::size_t>(length)))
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
    std::int64_t m_start = 0;
    std::int64_t m_length = 0;
    char m_bytes[kSize];
};

bool IsFrontVideoId(const char id[4]) { return id[2] == 'd' && id[3] == 'c' && CAVIExtractor::StreamNumber(id) == 0; }

} // namespace

bool CAVIExtractor::ParseMedia(const char* path, CMediaInfo* info)
{
    m_arrSeekTable.clear();
    m_bIndexRecovered = false;
    if (Open(path, nullptr) == 0)
        return false;

    CMediaInfo scratch;
    if (!info)
        info = &scratch;
    info->frameRate[0] = GetFrameRate(0);
    info->frameRate[1] = GetFrameRate(1);
    info->blocks.RemoveAll();

    // Index offsets count from the movie list's type field, just read by Open.
    const std::int64_t movieBase = std::int64_t(ftello(m_pFile)) - 4;
    const std::int64_t fileSize = FileSize();
    const bool indexUsed = ReadIndex(movieBase, fileSize, info);
    if (!indexUsed) {
        WalkMovieList(movieBase, fileSize, info);
        m_bIndexRecovered = true;
    }
    Close();
    m_arrSeekTable.assign(info->frameOffsets.GetData(), info->frameOffsets.GetData() + info->frameOffsets.GetSize());
    return indexUsed;
}

// The index chunk that follows the movie list, of any size the file holds. It is used only when
// it is whole, names at least one front picture, and its first and last front entries point at
// front picture chunks; otherwise the caller rebuilds the table.
bool CAVIExtractor::ReadIndex(std::int64_t movieBase, std::int64_t fileSize, CMediaInfo* info)
{
    info->frameCount[0] = 0;
    info->frameCount[1] = 0;
    info->frameOffsets.RemoveAll();
    const int fd = fileno(m_pFile);
    char header[8];
    if (m_llMovieEnd + 8 > fileSize || !ReadAt(fd, m_llMovieEnd, header, sizeof header))
        return false;
    const std::int64_t indexSize = LoadU32(header + 4);
    const std::int64_t indexStart = m_llMovieEnd + 8;
    if (indexStart + indexSize > fileSize)
        return false; // cut short

    constexpr std::size_t kBlockEntries = 4096;
    std::vector<char> block(kBlockEntries * 16);
    const std::int64_t entries = indexSize / 16; // a trailing partial entry is ignored
    for (std::int64_t first = 0; first < entries; first += kBlockEntries) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(kBlockEntries, entries - first));
        if (!ReadAt(fd, indexStart + first * 16, block.data(), count * 16))
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            const char* entry = block.data() + i * 16;
            if (entry[2] != 'd' || entry[3] != 'c')
                continue;
            if (StreamNumber(entry) != 0) {
                ++info->frameCount[1];
                continue;
            }
            const std::int64_t position = movieBase + LoadU32(entry + 8);
            if (position + 8 > fileSize)
                return false;
            ++info->frameCount[0];
            info->frameOffsets.Add(static_cast<std::uint32_t>(position));
        }
    }
    const std::size_t fronts = info->frameOffsets.GetSize();
    if (fronts == 0)
        return false;
    char first[4];
    char last[4];
    return ReadAt(fd, info->frameOffsets[0], first, 4) && IsFrontVideoId(first) &&
           ReadAt(fd, info->frameOffsets[fronts - 1], last, 4) && IsFrontVideoId(last);
}

// Rebuilds what the index would say from the chunk headers alone, seeking over the payloads, up
// to the first chunk that is not whole in the file.
void CAVIExtractor::WalkMovieList(std::int64_t movieBase, std::int64_t fileSize, CMediaInfo* info)
{
    info->frameCount[0] = 0;
    info->frameCount[1] = 0;
    info->frameOffsets.RemoveAll();
    CHeaderWindow window(fileno(m_pFile), fileSize);
    std::int64_t position = movieBase + 4;
    char header[8];
    while (position + 8 <= m_llMovieEnd && window.Read(position, header)) {
        if (!IsPrintableId(header))
            break;
        const std::int64_t size = LoadU32(header + 4);
        if (IsId(header, "LIST")) {
            // A grouping list ("rec "): its chunks are walked as if they stood in the movie list.
            if (size < 4)
                break;
            position += 12;
            continue;
        }
        if (position + 8 + size > fileSize)
            break;
        if (header[2] == 'd' && header[3] == 'c') {
            if (StreamNumber(header) == 0) {
                ++info->frameCount[0];
                info->frameOffsets.Add(static_cast<std::uint32_t>(position));
            } else {
                ++info->frameCount[1];
            }
        }
        position += 8 + ((size + 1) & ~std::int64_t(1));
    }
}

void CAVIExtractor::GetVideoSize(int size[2], int stream)
{
    if (!size)
        return;
    const bool known = stream == 0 || stream == 1;
    size[0] = known ? m_videoStreams[stream].width : 0;
    size[1] = known ? m_videoStreams[stream].height : 0;
}

int CAVIExtractor::GetFrameRate(int stream)
{
    if (stream != 0 && stream != 1)
        return 0;
    return std::min(m_videoStreams[stream].frameRate, 30);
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
    return fseeko(m_pFile, static_cast<off_t>(offset), origin);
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
    return fseeko(m_pFile, static_cast<off_t>(m_arrSeekTable[index]), SEEK_SET);
}
