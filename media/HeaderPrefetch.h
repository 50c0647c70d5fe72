// Chunk headers of recordings without an index, read ahead of the reader's walks several
// recordings at a time. A walk has to read each header before it knows where the next one is, so
// one recording's headers cost one system call each; the headers of several recordings' walks go
// to the kernel together in one batch per step (ReadFileSpans). The reader's walk then finds them
// here (CAVIExtractor::UseHeaderCache) and decides everything itself: what is cached is only the
// file's own bytes, so a walk with or without it makes the same map.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CChunkHeaderCache {
public:
    // The eight bytes at position, when they were read ahead.
    bool Find(std::int64_t position, char out[8]) const;
    // Positions are added in any order; Seal puts them in order (and drops repeats) before the
    // first Find.
    void Add(std::int64_t position, const char bytes[8]);
    void Seal();
    std::size_t Size() const { return m_arrEntries.size(); }

    // The text records read along with the headers: the size bytes at position (a text chunk's
    // payload), or null when they were not read. Valid while the cache is.
    const char* FindText(std::int64_t position, std::uint32_t size) const;
    void AddText(std::int64_t position, const char* bytes, std::uint32_t size);

private:
    struct CEntry {
        std::int64_t position;
        char bytes[8];
    };
    struct CText {
        std::int64_t position;
        std::uint32_t size;
        std::size_t at; // in m_strTextBytes
    };
    std::vector<CEntry> m_arrEntries;
    mutable std::size_t m_nCursor = 0; // walks ask in order: the next one is looked at first
    std::vector<CText> m_arrTexts;
    std::string m_strTextBytes;
    mutable std::size_t m_nTextCursor = 0;
};

// For each of paths that has no index after its movie list, follows its chain of chunk headers
// from the start of the movie list, and in a large one also from a few chunks found further on,
// as far as they plainly chain (stream chunks, grouping lists, filler), and keeps what it read in
// (*caches)[i]: the headers, and the text records that came in the same reads. Recordings with an
// index get an empty cache.
// Once stop is set it returns at the next step, with what it has read so far.
void PrefetchChunkHeaders(const std::vector<std::string>& paths, std::vector<CChunkHeaderCache>* caches,
                          const std::atomic<bool>* stop = nullptr);
