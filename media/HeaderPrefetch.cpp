#include "media/HeaderPrefetch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/AVIExtractor.h"
#include "media/PositionedRead.h"
#include "media/RiffChunk.h"

namespace {

using riff::IsId;
using riff::LoadU32;
using riff::NextChunkAt;

// Each step reads this much at a walk's next header: the small text chunks that follow one another
// come in the same read, with their records (a position fix is about 70 bytes).
constexpr std::size_t kStepBytes = 128;
// Top-level chunks looked at for the movie list: a camera writes two or three before it.
constexpr int kMostTopLevelChunks = 16;
// Headers kept for one recording (16 MB): a file of nothing but empty chunks is not copied into
// memory eight bytes at a time; its walk goes on without the cache.
constexpr std::size_t kMostHeaders = std::size_t(1) << 20;
// A recording's chain is followed from this many places at once: from the start of its movie list
// and from chunks found at even distances after it. Each step then reads more headers in one
// batch, and the steps are fewer.
constexpr int kChainsPerRecording = 4;
// Only movie lists this large are split, and a start is looked for in this many bytes.
constexpr std::int64_t kSplitFrom = 4 << 20;
constexpr std::size_t kFindBytes = 64 * 1024;

struct CFile {
    int fd = -1;
    std::int64_t fileSize = 0;
    CChunkHeaderCache* cache = nullptr;
};

// One walk along a recording's chain of headers.
struct CChain {
    std::size_t file = 0;
    std::int64_t position = 0;      // of the next header to read
    std::int64_t start = 0;         // where it began
    std::size_t next = SIZE_MAX;    // the chain that began after this one in the same file
    bool active = false;
};

// Where the first chunk of the movie list starts, where the list ends, and whether an index follows
// it; false when the file is no RIFF AVI with a movie list among its top-level chunks.
bool FindMovieList(int fd, std::int64_t fileSize, std::int64_t* first, std::int64_t* end, bool* indexFollows)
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
            *end = riff::MovieListEnd(at + 8, size, fileSize);
            char header[8];
            *indexFollows = *end + 8 <= fileSize && ReadFileAt(fd, *end, header, 8) && IsId(header, "idx1");
            return true;
        }
        at = NextChunkAt(at, size);
    }
    return false;
}

// The first chunk in bytes (read at position) whose header is a stream's with a size that fits and
// is followed, inside bytes, by another stream chunk's header; -1 for none. Picture data may hold
// such bytes by chance: a chain begun there only costs reads, as the cache holds the file's bytes.
std::int64_t FindChunkStart(std::int64_t position, const char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i + 8 <= length; ++i) {
        const char* header = bytes + i;
        if (!CAVIExtractor::IsStreamChunkId(header))
            continue;
        const std::uint32_t size = LoadU32(header + 4);
        if (size > CAVIExtractor::kMaxChunkBytes)
            continue;
        const std::size_t next = static_cast<std::size_t>(NextChunkAt(std::int64_t(i), size));
        if (next + 8 <= length && CAVIExtractor::IsStreamChunkId(bytes + next))
            return position + std::int64_t(i);
    }
    return -1;
}

// Puts what was read (from several walks, in any order) in file order, each position once.
template <typename T>
void SortByPosition(std::vector<T>* items)
{
    const auto earlier = [](const T& a, const T& b) { return a.position < b.position; };
    if (!std::is_sorted(items->begin(), items->end(), earlier))
        std::stable_sort(items->begin(), items->end(), earlier);
    items->erase(std::unique(items->begin(), items->end(), [](const T& a, const T& b) { return a.position == b.position; }),
                 items->end());
}

// The item at position: a walk asks in file order, so the one after the last found is looked at
// first.
template <typename T>
const T* FindAt(const std::vector<T>& items, std::size_t* cursor, std::int64_t position)
{
    if (*cursor >= items.size() || items[*cursor].position != position) {
        const auto at = std::lower_bound(items.begin(), items.end(), position,
                                         [](const T& item, std::int64_t value) { return item.position < value; });
        if (at == items.end() || at->position != position)
            return nullptr;
        *cursor = static_cast<std::size_t>(at - items.begin());
    }
    return &items[(*cursor)++];
}

} // namespace

bool CChunkHeaderCache::Find(std::int64_t position, char out[8]) const
{
    const CEntry* entry = FindAt(m_arrEntries, &m_nCursor, position);
    if (!entry)
        return false;
    std::memcpy(out, entry->bytes, 8);
    return true;
}

void CChunkHeaderCache::Add(std::int64_t position, const char bytes[8])
{
    CEntry entry;
    entry.position = position;
    std::memcpy(entry.bytes, bytes, 8);
    m_arrEntries.push_back(entry);
}

const char* CChunkHeaderCache::FindText(std::int64_t position, std::uint32_t size) const
{
    const CText* text = FindAt(m_arrTexts, &m_nTextCursor, position);
    return text && text->size == size ? m_strTextBytes.data() + text->at : nullptr;
}

void CChunkHeaderCache::AddText(std::int64_t position, const char* bytes, std::uint32_t size)
{
    m_arrTexts.push_back(CText{position, size, m_strTextBytes.size()});
    m_strTextBytes.append(bytes, size);
}

void CChunkHeaderCache::Seal()
{
    SortByPosition(&m_arrEntries);
    SortByPosition(&m_arrTexts);
    m_nCursor = m_nTextCursor = 0;
}

void PrefetchChunkHeaders(const std::vector<std::string>& paths, std::vector<CChunkHeaderCache>* caches,
                          const std::atomic<bool>* stop)
{
    caches->assign(paths.size(), CChunkHeaderCache{});
    std::vector<CFile> files(paths.size());
    std::vector<CChain> chains;
    std::vector<CFileSpan> finds; // where the later chains of each file are looked for
    std::vector<std::size_t> findOwners;
    std::vector<std::size_t> lastChain(paths.size(), SIZE_MAX); // of each file, in file order
    for (std::size_t i = 0; i < paths.size(); ++i) {
        CFile& file = files[i];
        file.cache = &(*caches)[i];
        file.fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat status;
        if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        file.fileSize = status.st_size;
        std::int64_t first = 0, end = 0;
        bool indexFollows = false;
        if (!FindMovieList(file.fd, file.fileSize, &first, &end, &indexFollows) || indexFollows)
            continue;
        CChain chain;
        chain.file = i;
        chain.position = chain.start = first;
        chain.active = true;
        lastChain[i] = chains.size();
        chains.push_back(chain);
        if (end - first < kSplitFrom)
            continue;
        for (int k = 1; k < kChainsPerRecording; ++k) {
            const std::int64_t at = first + (end - first) * k / kChainsPerRecording;
            finds.push_back(CFileSpan{at, static_cast<std::size_t>(std::min<std::int64_t>(kFindBytes, file.fileSize - at)),
                                      nullptr, false, file.fd});
            findOwners.push_back(i);
        }
    }
    // The later starts of every file in one batch; each file's chains are kept in file order.
    std::vector<char> found(kFindBytes * finds.size());
    for (std::size_t k = 0; k < finds.size(); ++k)
        finds[k].m_pBuffer = found.data() + kFindBytes * k;
    ReadFileSpans(-1, &finds);
    for (std::size_t k = 0; k < finds.size(); ++k) {
        const std::int64_t at = finds[k].m_bRead ? FindChunkStart(finds[k].m_llPosition, finds[k].m_pBuffer, finds[k].m_nLength) : -1;
        std::size_t& last = lastChain[findOwners[k]];
        if (at < 0 || at <= chains[last].start)
            continue;
        chains[last].next = chains.size();
        CChain chain;
        chain.file = findOwners[k];
        chain.position = chain.start = at;
        chain.active = true;
        last = chains.size();
        chains.push_back(chain);
    }
    found.clear();
    found.shrink_to_fit();

    // Takes the headers of bytes (read at position) along chain c; false where the chain plainly
    // ends, stops being plain (the reader's own walk takes it there), or meets the chain begun after
    // it: at that chain's start they are one chain from there on; past it, that chain began on bytes
    // that only looked like a header, and is given up.
    auto take = [&](CChain& c, std::int64_t position, const char* bytes, std::size_t length) {
        CFile& file = files[c.file];
        std::int64_t at = position;
        while (at + 8 <= position + std::int64_t(length)) {
            while (c.next != SIZE_MAX && at >= chains[c.next].start) {
                if (at == chains[c.next].start)
                    return false;
                chains[c.next].active = false;
                c.next = chains[c.next].next;
            }
            if (file.cache->Size() >= kMostHeaders)
                return false;
            const char* header = bytes + (at - position);
            file.cache->Add(at, header);
            const std::int64_t size = LoadU32(header + 4);
            if (header[2] == 't' && header[3] == 'x' && at + 8 + size <= position + std::int64_t(length))
                file.cache->AddText(at + 8, header + 8, static_cast<std::uint32_t>(size));
            std::int64_t next;
            if (IsId(header, "LIST") && size >= 4)
                next = at + 12;
            else if (IsId(header, "JUNK") || (CAVIExtractor::IsStreamChunkId(header) && size <= CAVIExtractor::kMaxChunkBytes))
                next = NextChunkAt(at, size);
            else
                return false;
            if (next + 8 > file.fileSize)
                return false;
            at = next;
        }
        c.position = at;
        return true;
    };

    std::vector<char> buffer(kStepBytes * chains.size());
    std::vector<CFileSpan> spans;
    std::vector<std::size_t> owners;
    while (!(stop && stop->load())) {
        spans.clear();
        owners.clear();
        for (std::size_t i = 0; i < chains.size(); ++i) {
            CChain& chain = chains[i];
            const CFile& file = files[chain.file];
            if (!chain.active)
                continue;
            if (chain.position < 0 || chain.position + 8 > file.fileSize) {
                chain.active = false;
                continue;
            }
            const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(kStepBytes, file.fileSize - chain.position));
            spans.push_back(CFileSpan{chain.position, length, buffer.data() + kStepBytes * i, false, file.fd});
            owners.push_back(i);
        }
        if (spans.empty())
            break;
        ReadFileSpans(-1, &spans);
        for (std::size_t k = 0; k < spans.size(); ++k) {
            CChain& chain = chains[owners[k]];
            // Given up by a chain before it in this same step: what it read is still the file's.
            const bool goOn = spans[k].m_bRead && take(chain, spans[k].m_llPosition, spans[k].m_pBuffer, spans[k].m_nLength);
            chain.active = chain.active && goOn;
        }
    }
    for (CFile& file : files) {
        file.cache->Seal();
        if (file.fd >= 0)
            close(file.fd);
    }
}
