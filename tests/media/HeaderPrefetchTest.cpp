// Chunk headers read ahead for several recordings at once: the whole chain of a recording without
// an index, as its writer placed it, also when walked from several places; the chain up to damage;
// nothing for a recording with an index, a file that is no recording, or a scan stopped before it
// began.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "media/AVIExtractor.h"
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

// A large recording is walked from several places at once: the walks join up with no header
// missed, also where a walk was begun on picture bytes that only look like a chain of headers.
TEST(HeaderPrefetch, ALargeRecordingWalkedFromSeveralPlacesMissesNoHeader)
{
    // 1,499 pictures of 3,000 bytes (4.6 MB), each ending in what looks like two chained headers;
    // a count the walks' starting places do not divide, so that they fall inside pictures.
    const std::string lookalike = "00dc" + U32(8) + std::string(8, 'x') + "01dc" + U32(4) + "yyyy";
    std::vector<MovieChunk> movie;
    for (int i = 0; i < 1499; ++i) {
        std::string picture(3000, char(i));
        picture.replace(picture.size() - lookalike.size() - 2, lookalike.size(), lookalike);
        movie.push_back({"00dc", picture});
        movie.push_back({"01dc", std::string(30, 'r')});
        movie.push_back({"03tx", std::string("M\x80\x80\x80", 4)});
    }
    const Recording rec = Build(StandardHeader(), movie, false);
    ScratchFile file(rec.bytes);
    std::vector<CChunkHeaderCache> caches;
    PrefetchChunkHeaders({file.Path()}, &caches);
    for (std::size_t i = 0; i < rec.positions.size(); ++i) {
        char header[8];
        ASSERT_TRUE(caches[0].Find(static_cast<std::int64_t>(rec.positions[i]), header)) << i;
        ASSERT_EQ(std::string(header, 8), rec.bytes.substr(rec.positions[i], 8)) << i;
    }
    // The reader's walk with them gives every picture.
    CAVIExtractor reader;
    CMediaInfo info;
    reader.UseHeaderCache(&caches[0]);
    ASSERT_GT(reader.Open(file.Path(), &info), 0);
    EXPECT_EQ(info.frameCount[0], 1499);
    EXPECT_EQ(info.frameCount[1], 1499);
}
