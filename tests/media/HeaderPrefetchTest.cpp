// Chunk headers read ahead for several recordings at once: the whole chain of a recording without
// an index, as its writer placed it; the chain up to damage; nothing for a recording with an index,
// a file that is no recording, or a scan stopped before it began.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "media/HeaderPrefetch.h"
#include "tests/media/AviImage.h"

using namespace avi;

TEST(HeaderPrefetch, ReadsTheChainOfEachRecordingWithoutAnIndex)
{
    const Recording rec = Build(StandardHeader(), StandardMovie(40));
    const std::string bare = rec.bytes.substr(0, rec.indexPosition);
    // Zeros where chunks 60 to 69 were, as where a camera lost power.
    std::string damaged = bare;
    std::fill(damaged.begin() + static_cast<long>(rec.positions[60]), damaged.begin() + static_cast<long>(rec.positions[70]), '\0');

    const std::vector<std::string> contents = {rec.bytes, bare, damaged, "not a recording at all"};
    std::vector<std::unique_ptr<ScratchFile>> files;
    std::vector<std::string> paths;
    for (const std::string& bytes : contents) {
        files.push_back(std::make_unique<ScratchFile>(bytes));
        paths.emplace_back(files.back()->Path());
    }
    paths.push_back(paths[0] + ".missing");
    std::vector<CChunkHeaderCache> caches;
    PrefetchChunkHeaders(paths, &caches);
    ASSERT_EQ(caches.size(), paths.size());

    EXPECT_EQ(caches[0].Size(), 0u) << "a recording with an index walks nothing";
    EXPECT_EQ(caches[3].Size(), 0u);
    EXPECT_EQ(caches[4].Size(), 0u);
    // Every header the writer placed, asked for backwards as well as in order; up to the damage in
    // the damaged one. What is found is that file's own bytes.
    for (const std::size_t k : {std::size_t(1), std::size_t(2)}) {
        const std::size_t whole = k == 1 ? rec.positions.size() : 60;
        for (const bool backwards : {false, true}) {
            for (std::size_t n = 0; n < rec.positions.size(); ++n) {
                const std::size_t i = backwards ? rec.positions.size() - 1 - n : n;
                char header[8];
                const bool found = caches[k].Find(static_cast<std::int64_t>(rec.positions[i]), header);
                EXPECT_TRUE(found || i >= whole) << k << ": " << i;
                if (found) {
                    EXPECT_EQ(std::string(header, 8), contents[k].substr(rec.positions[i], 8)) << k << ": " << i;
                }
            }
        }
    }
    char header[8];
    EXPECT_FALSE(caches[1].Find(static_cast<std::int64_t>(rec.positions[3] + 2), header));

    std::atomic<bool> stop{true};
    PrefetchChunkHeaders(paths, &caches, &stop);
    for (const CChunkHeaderCache& cache : caches)
        EXPECT_EQ(cache.Size(), 0u) << "nothing is read once the scan is stopped";
}
