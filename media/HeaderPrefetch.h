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
    // Positions are added in ascending order.
    void Add(std::int64_t position, const char bytes[8]);
    std::size_t Size() const { return m_arrEntries.size(); }

private:
    struct CEntry {
        std::int64_t position;
        char bytes[8];
    };
    std::vector<CEntry> m_arrEntries;
    mutable std::size_t m_nCursor = 0; // walks ask in order: the next one is looked at first
};

// For each of paths that has no index after its movie list, follows its chain of chunk headers
// from the start of the movie list as far as they plainly chain (stream chunks, grouping lists,
// filler), and keeps what it read in (*caches)[i]; recordings with an index get an empty cache.
// Once stop is set it returns at the next step, with what it has read so far.
void PrefetchChunkHeaders(const std::vector<std::string>& paths, std::vector<CChunkHeaderCache>* caches,
                          const std::atomic<bool>* stop = nullptr);
