#include "media/HeaderPrefetch.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/AVIExtractor.h"
#include "media/PositionedRead.h"

namespace {

bool IsId(const char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

std::uint32_t LoadU32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Each step reads this much at a walk's next header: the small sound and text chunks that follow
// one another come in the same read.
constexpr std::size_t kStepBytes = 64;
// Top-level chunks looked at for the movie list: a camera writes two or three before it.
constexpr int kMostTopLevelChunks = 16;
// Headers kept for one recording (16 MB): a file of nothing but empty chunks is not copied into
// memory eight bytes at a time; its walk goes on without the cache.
constexpr std::size_t kMostHeaders = std::size_t(1) << 20;

struct CWalk {
    int fd = -1;
    std::int64_t fileSize = 0;
    std::int64_t position = 0; // of the next header to read
    CChunkHeaderCache* cache = nullptr;
    bool active = false;
};

// Where the first chunk of the movie list starts, and whether an index follows the list; false
// when the file is no RIFF AVI with a movie list among its top-level chunks.
bool FindMovieList(int fd, std::int64_t fileSize, std::int64_t* first, bool* indexFollows)
{
    char bytes[12];
    if (!ReadFileAt(fd, 0, bytes, 12) || !IsId(bytes, "RIFF") || !IsId(bytes + 8, "AVI "))
        return false;
    std::int64_t at = 12;
    for (int seen = 0; seen < kMostTopLevelChunks && at + 12 <= fileSize; ++seen) {
        if (!ReadFileAt(fd, at, bytes, 12))
            return false;
        const std::int64_t size = LoadU32(bytes + 4);
        if (IsId(bytes, "LIST") && IsId(bytes + 8, "movi")) {
            *first = at + 12;
            // A size of 0 or one past the end of the file: the list runs to the end (see the reader).
            std::int64_t end = at + 8 + size;
            if (size == 0 || end > fileSize)
                end = fileSize;
            char header[8];
            *indexFollows = end + 8 <= fileSize && ReadFileAt(fd, end, header, 8) && IsId(header, "idx1");
            return true;
        }
        at += 8 + ((size + 1) & ~std::int64_t(1));
    }
    return false;
}

// Takes the headers of bytes (read at position) in their chain; returns where the walk goes on,
// or -1 where the chain plainly ends or stops being plain (the reader's own walk takes it there).
std::int64_t TakeHeaders(const CWalk& walk, std::int64_t position, const char* bytes, std::size_t length)
{
    std::int64_t at = position;
    while (at + 8 <= position + std::int64_t(length)) {
        if (walk.cache->Size() >= kMostHeaders)
            return -1;
        const char* header = bytes + (at - position);
        walk.cache->Add(at, header);
        const std::int64_t size = LoadU32(header + 4);
        std::int64_t next;
        if (IsId(header, "LIST") && size >= 4)
            next = at + 12;
        else if (IsId(header, "JUNK") || (CAVIExtractor::IsStreamChunkId(header) && size <= CAVIExtractor::kMaxChunkBytes))
            next = at + 8 + ((size + 1) & ~std::int64_t(1));
        else
            return -1;
        if (next + 8 > walk.fileSize)
            return -1;
        at = next;
    }
    return at;
}

} // namespace

bool CChunkHeaderCache::Find(std::int64_t position, char out[8]) const
{
    if (m_nCursor >= m_arrEntries.size() || m_arrEntries[m_nCursor].position != position) {
        const auto at = std::lower_bound(m_arrEntries.begin(), m_arrEntries.end(), position,
                                         [](const CEntry& entry, std::int64_t value) { return entry.position < value; });
        if (at == m_arrEntries.end() || at->position != position)
            return false;
        m_nCursor = static_cast<std::size_t>(at - m_arrEntries.begin());
    }
    std::memcpy(out, m_arrEntries[m_nCursor].bytes, 8);
    ++m_nCursor;
    return true;
}

void CChunkHeaderCache::Add(std::int64_t position, const char bytes[8])
{
    CEntry entry;
    entry.position = position;
    std::memcpy(entry.bytes, bytes, 8);
    m_arrEntries.push_back(entry);
}

void PrefetchChunkHeaders(const std::vector<std::string>& paths, std::vector<CChunkHeaderCache>* caches,
                          const std::atomic<bool>* stop)
{
    caches->assign(paths.size(), CChunkHeaderCache{});
    std::vector<CWalk> walks(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        CWalk& walk = walks[i];
        walk.cache = &(*caches)[i];
        walk.fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat status;
        if (walk.fd < 0 || fstat(walk.fd, &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        walk.fileSize = status.st_size;
        bool indexFollows = false;
        walk.active = FindMovieList(walk.fd, walk.fileSize, &walk.position, &indexFollows) && !indexFollows;
    }
    std::vector<char> buffer(kStepBytes * paths.size());
    std::vector<CFileSpan> spans;
    std::vector<std::size_t> owners;
    while (!(stop && stop->load())) {
        spans.clear();
        owners.clear();
        for (std::size_t i = 0; i < walks.size(); ++i) {
            CWalk& walk = walks[i];
            if (!walk.active)
                continue;
            if (walk.position < 0 || walk.position + 8 > walk.fileSize) {
                walk.active = false;
                continue;
            }
            const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(kStepBytes, walk.fileSize - walk.position));
            spans.push_back(CFileSpan{walk.position, length, buffer.data() + kStepBytes * i, false, walk.fd});
            owners.push_back(i);
        }
        if (spans.empty())
            break;
        ReadFileSpans(-1, &spans);
        for (std::size_t k = 0; k < spans.size(); ++k) {
            CWalk& walk = walks[owners[k]];
            if (!spans[k].m_bRead) {
                walk.active = false;
                continue;
            }
            walk.position = TakeHeaders(walk, spans[k].m_llPosition, spans[k].m_pBuffer, spans[k].m_nLength);
            walk.active = walk.position >= 0;
        }
    }
    for (CWalk& walk : walks)
        if (walk.fd >= 0)
            close(walk.fd);
}
