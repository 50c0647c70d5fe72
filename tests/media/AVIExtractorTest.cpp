/*
 * Exercises CAVIExtractor against recordings assembled byte by byte with the AviImage helpers
 * (Build, HeaderList, Chunk, List and others), which also report where each movie chunk and the
 * index begin. Open walks the header list, fills CMediaInfo and leaves the reader at the first
 * movie chunk. ReadChunk, ReadPacket, Read, Seek, Tell and SeekToTime then move through the file,
 * while ParseMedia builds the front-picture seek table and closes the file again. The cases pin
 * stream rates and sizes, when the index is used and when the movie list is walked instead, how
 * cut, zeroed and lying data are handled, read-ahead of chunk headers, and positions past 2 GiB.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "media/AVIExtractor.h"
#include "media/HeaderPrefetch.h"
#include "tests/media/AviImage.h"

using namespace avi;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// One MiB of capacity, large enough for every chunk these recordings hold.
constexpr int kPlayerBuffer = 1 << 20;

struct ReadResult {
    std::int64_t position;
    std::string id;
    int size;
};

// Reads chunks like the player until the first failure.
std::vector<ReadResult> ReadAll(CAVIExtractor& reader, std::vector<std::string>* payloads = nullptr)
{
    std::vector<char> buffer(kPlayerBuffer);
    std::vector<ReadResult> out;
    // The guard stops after 100000 chunks, so a reader that never reports an end cannot hang the
    // test.
    for (int guard = 0; guard < 100000; ++guard) {
        char id[4];
        // size goes in as the capacity and comes back as the payload size, so it is reset before
        // every call.
        int size = kPlayerBuffer;
        const std::int64_t position = reader.ReadChunk(id, buffer.data(), &size);
        if (position < 0)
            break;
        out.push_back({position, std::string(id, 4), size});
        if (payloads)
            payloads->emplace_back(buffer.data(), static_cast<std::size_t>(size));
    }
    return out;
}

TEST(AVIExtractor, OpensCameraLayoutAndReadsEveryChunkInOrder)
{
    // In StandardMovie every fourth chunk is a front picture, which is why the front frame offsets
    // are checked against positions i * 4.
    const Recording rec = Build(StandardHeader(), StandardMovie(3));
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_TRUE(reader.Initialize());
    CMediaInfo info;
    // Open returns the size of the movie list, and 0 on failure.
    EXPECT_EQ(reader.Open(file.Path(), &info), static_cast<int>(rec.movieSize));

    EXPECT_EQ(reader.GetFrameRate(0), 30);
    EXPECT_EQ(reader.GetFrameRate(1), 30);
    int size[2];
    reader.GetVideoSize(size, 0);
    EXPECT_EQ(size[0], 1280);
    EXPECT_EQ(size[1], 720);
    reader.GetVideoSize(size, 1);
    EXPECT_EQ(size[0], 640);
    EXPECT_EQ(size[1], 360);
    int bits = 0, rate = 0;
    reader.GetAudioFormat(&bits, &rate);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 8000);

    EXPECT_EQ(info.frameRate[0], 30);
    EXPECT_EQ(info.frameRate[1], 30);
    EXPECT_EQ(info.frameCount[0], 3);
    EXPECT_EQ(info.frameCount[1], 3);
    ASSERT_EQ(info.frameOffsets.GetSize(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(info.frameOffsets[i], rec.positions[i * 4]) << "front frame " << i;
    EXPECT_TRUE(info.blocks.IsEmpty());
    EXPECT_EQ(reader.GetSeekTable().size(), 3u);

    // The reader stands at the first movie chunk and reads to the end of the movie list; an
    // intact recording ends without a word.
    std::vector<std::string> payloads;
    CaptureStdout();
    const auto chunks = ReadAll(reader, &payloads);
    // An intact file ends reading without printing anything; the damaged cases below show what is
    // printed otherwise.
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(chunks.size(), rec.positions.size());
    const auto movie = StandardMovie(3);
    for (std::size_t i = 0; i < rec.positions.size(); ++i) {
        EXPECT_EQ(chunks[i].position, static_cast<std::int64_t>(rec.positions[i]));
        EXPECT_EQ(chunks[i].id, movie[i].id);
        EXPECT_EQ(payloads[i], movie[i].payload);
    }
    EXPECT_FALSE(reader.WasRepaired());
    EXPECT_TRUE(reader.GetDamage().empty());
}

// One header list and what Open must report for it. The second stream's rate and size are 0 when
// there is no second video stream.
struct HeaderCase {
    const char* name;
    std::string header;
    bool opens;
    int rate0, rate1;      // GetFrameRate
    int width1, height1;   // GetVideoSize of stream 1
    int videoStreams;
};

class AVIExtractorHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(AVIExtractorHeader, WalksHeaderList)
{
    const HeaderCase& c = GetParam();
    const Recording rec = Build(c.header, StandardMovie(1));
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    // A null info is accepted; only the header walk is under test here.
    const int movieSize = reader.Open(file.Path(), nullptr);
    if (!c.opens) {
        EXPECT_EQ(movieSize, 0);
        EXPECT_FALSE(reader.IsOpen());
        return;
    }
    ASSERT_EQ(movieSize, static_cast<int>(rec.movieSize));
    EXPECT_EQ(reader.GetFrameRate(0), c.rate0);
    EXPECT_EQ(reader.GetFrameRate(1), c.rate1);
    int size[2];
    reader.GetVideoSize(size, 1);
    EXPECT_EQ(size[0], c.width1);
    EXPECT_EQ(size[1], c.height1);
    EXPECT_EQ(reader.GetVideoStreamCount(), c.videoStreams);
    // Standing at the first movie chunk proves the walk consumed exactly the header list.
    char id[4];
    std::vector<char> buffer(64);
    int capacity = 64;
    EXPECT_EQ(reader.ReadChunk(id, buffer.data(), &capacity), static_cast<std::int64_t>(rec.positions[0]));
    EXPECT_EQ(std::string(id, 4), "00dc");
}

// Rates are the stream's thousandths truncated, so 29970 gives 29, and they are capped at 60. A
// third video stream overwrites the second's rate and size, yet all three are counted. A JUNK
// chunk ends the walk, so streams after it are missed. Other nested lists and extra chunks inside
// a stream list are skipped. The unusual sizes passed to MainHeader, StreamHeader, VideoFormat and
// AudioFormat each make Open fail, as does a header list with no main header.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AVIExtractorHeader,
    testing::Values(
        HeaderCase{"TwoCameras", StandardHeader(), true, 30, 30, 640, 360, 2},
        HeaderCase{"OneCamera", HeaderList(VideoStream(1280, 720) + AudioStream() + TextStream()), true, 30, 0, 0, 0, 1},
        HeaderCase{"ThirdReplacesSecond",
                   HeaderList(VideoStream(1280, 720) + VideoStream(640, 360, 15000) + VideoStream(320, 240, 10000)),
                   true, 30, 10, 320, 240, 3},
        HeaderCase{"Rate29970", HeaderList(VideoStream(1280, 720, 29970) + VideoStream(640, 360, 29970)), true, 29, 29, 640, 360, 2},
        HeaderCase{"Rate60000", HeaderList(VideoStream(1280, 720, 60000)), true, 60, 0, 0, 0, 1},
        HeaderCase{"Rate120000CappedAt60", HeaderList(VideoStream(1280, 720, 120000)), true, 60, 0, 0, 0, 1},
        HeaderCase{"JunkAfterStreamLists", HeaderList(VideoStream(1280, 720) + VideoStream(640, 360) + Chunk("JUNK", std::string(100, '\0'))),
                   true, 30, 30, 640, 360, 2},
        HeaderCase{"JunkEndsWalkBeforeLaterStreams", HeaderList(VideoStream(1280, 720) + Chunk("JUNK", std::string(10, '\0')) + VideoStream(640, 360)),
                   true, 30, 0, 0, 0, 1},
        HeaderCase{"OtherNestedListSkipped", HeaderList(List("odml", Chunk("dmlh", std::string(248, '\0'))) + VideoStream(1280, 720)),
                   true, 30, 0, 0, 0, 1},
        HeaderCase{"StreamListWithExtraChunksSkipped",
                   HeaderList(List("strl", StreamHeader("vids", 30000) + VideoFormat(1280, 720) + Chunk("strn", "front")) + VideoStream(640, 360)),
                   true, 30, 30, 640, 360, 2},
        HeaderCase{"HeaderListWithoutMainHeaderFails", List("hdrl", ""), false, 0, 0, 0, 0, 0},
        HeaderCase{"Audio18ByteFormatFails", HeaderList(VideoStream(1280, 720) + List("strl", StreamHeader("auds", 0) + AudioFormat(8000, 16, 18))),
                   false, 0, 0, 0, 0, 0},
        HeaderCase{"MainHeader60Fails", List("hdrl", MainHeader(60) + VideoStream(1280, 720)), false, 0, 0, 0, 0, 0},
        HeaderCase{"StreamHeader64Fails", HeaderList(List("strl", StreamHeader("vids", 30000, 64) + VideoFormat(1280, 720))), false, 0, 0, 0, 0, 0},
        HeaderCase{"VideoFormat44Fails", HeaderList(List("strl", StreamHeader("vids", 30000) + VideoFormat(1280, 720, 44))), false, 0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Before any file is opened both values are 0. Opening a file without sound after one with sound
// keeps the earlier 8-bit, 16000 Hz format.
TEST(AVIExtractor, AudioFormatSurvivesFileWithoutSound)
{
    CAVIExtractor reader;
    int bits = -1, rate = -1;
    reader.GetAudioFormat(&bits, &rate);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(rate, 0);

    ScratchFile withSound(Build(HeaderList(VideoStream(1280, 720) + AudioStream(16000, 8)), StandardMovie(1)).bytes);
    ScratchFile silent(Build(HeaderList(VideoStream(1280, 720)), StandardMovie(1)).bytes);
    ASSERT_NE(reader.Open(withSound.Path(), nullptr), 0);
    ASSERT_NE(reader.Open(silent.Path(), nullptr), 0);
    reader.GetAudioFormat(&bits, &rate);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, 16000);
}

// A 7-byte chunk is padded to 8. ReadChunk reports 7 but copies the pad byte as well, so the
// capacity must allow for it, and the next chunk starts at an even position.
TEST(AVIExtractor, OddChunkReadsPadAndNextChunkFollows)
{
    const Recording rec = Build(StandardHeader(), {{"03tx", "1234567"}, {"00dc", "abcd"}});
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);

    char buffer[16];
    std::memset(buffer, 'z', sizeof buffer);
    char id[4];
    int size = 8;
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), static_cast<std::int64_t>(rec.positions[0]));
    EXPECT_EQ(size, 7);
    EXPECT_EQ(std::string(buffer, 8), std::string("1234567\0", 8)); // the pad byte lands in the buffer
    EXPECT_EQ(buffer[8], 'z');
    size = 8;
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), static_cast<std::int64_t>(rec.positions[1]));
    EXPECT_EQ(rec.positions[1] % 2, 0u);
    EXPECT_EQ(std::string(id, 4), "00dc");
}

// The refusal prints the sizes, leaves the buffer untouched and stops just past the 8-byte id and
// size header.
TEST(AVIExtractor, ChunkLargerThanBufferIsNotRead)
{
    // Capacity 7 cannot take a 7-byte chunk with its pad byte.
    const Recording rec = Build(StandardHeader(), {{"03tx", "1234567"}});
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);
    char buffer[16] = {};
    char id[4];
    int size = 7;
    CaptureStdout();
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), -1);
    EXPECT_EQ(GetCapturedStdout(), "Wrong Size 7 < 7\n");
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(reader.Tell(), static_cast<long>(rec.positions[0] + 8)); // just behind the size field
}

// A recording cut while the camera wrote it: the chunk cut short is where the data ends; half a
// picture is never handed out as a whole one.
TEST(AVIExtractor, ChunkRunningPastEndEndsTheData)
{
    Recording rec = Build(StandardHeader(), {{"00dc", "abcd"}}, false);
    // The appended chunk claims 1000 bytes but holds only 3.
    rec.bytes += LyingChunk("00dc", 1000, "xyz");
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);
    std::vector<char> buffer(2000, 'q');
    char id[4];
    int size = 2000;
    ASSERT_GE(reader.ReadChunk(id, buffer.data(), &size), 0);
    size = 2000;
    CaptureStdout();
    // The short chunk is refused with "Read Header Failed" instead of handing out 3 bytes as a
    // whole picture.
    EXPECT_EQ(reader.ReadChunk(id, buffer.data(), &size), -1);
    EXPECT_EQ(GetCapturedStdout(), "Read Header Failed\n");
}

// A size no picture has is damage: the map leaves the chunk out, and the data ends there.
TEST(AVIExtractor, HugeChunkSizeIsRefused)
{
    Recording rec = Build(StandardHeader(), {}, false);
    // A claimed size of 0xFFFFFFFF. The damage span starts at this chunk's header, 11 bytes (8
    // header and 3 payload) before the end of the file.
    rec.bytes += LyingChunk("00dc", 0xFFFFFFFFu, "abc");
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);
    EXPECT_TRUE(reader.GetChunkMap().empty());
    ASSERT_EQ(reader.GetDamage().size(), 1u);
    EXPECT_EQ(reader.GetDamage()[0].start, static_cast<std::int64_t>(rec.bytes.size() - 11));
    std::vector<char> buffer(kPlayerBuffer);
    char id[4];
    int size = kPlayerBuffer;
    CaptureStdout();
    EXPECT_EQ(reader.ReadChunk(id, buffer.data(), &size), -1);
    EXPECT_EQ(GetCapturedStdout(), "Read Header Failed\n");
}

// Every call on a reader that was never opened returns its failure value and prints nothing.
// Stream index 2 and rate index -1 both report 0, and a null or missing path gives 0 from Open.
TEST(AVIExtractor, CallsWithoutOpenFileFailQuietly)
{
    CAVIExtractor reader;
    char id[4];
    char buffer[8];
    int size = 8;
    CaptureStdout();
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), -1);
    EXPECT_EQ(reader.Read(buffer, 8), 0);
    EXPECT_EQ(reader.Seek(0, SEEK_SET), -1);
    EXPECT_EQ(reader.Tell(), -1);
    EXPECT_EQ(reader.SeekToTime(0.0f), -1);
    EXPECT_EQ(GetCapturedStdout(), "");
    int videoSize[2] = {-1, -1};
    reader.GetVideoSize(videoSize, 2);
    EXPECT_EQ(videoSize[0], 0);
    EXPECT_EQ(reader.GetFrameRate(-1), 0);
    EXPECT_EQ(reader.Open(nullptr, nullptr), 0);
    EXPECT_EQ(reader.Open("/nonexistent/REC.AVI", nullptr), 0);
}

// The process id in the pipe's name keeps parallel runs apart, and the pipe is removed at the end.
TEST(AVIExtractor, OnlyRegularFilesOpen)
{
    // A folder, a pipe nobody writes to and an endless device fail at once instead of hanging.
    const std::string fifo = std::string(QT350_TEST_DATA_DIR) + "/fifo-" + std::to_string(getpid()) + ".AVI";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CAVIExtractor reader;
    CMediaInfo info;
    for (const std::string& path : {fifo, std::string(QT350_TEST_DATA_DIR), std::string("/dev/zero")}) {
        EXPECT_EQ(reader.Open(path.c_str(), &info), 0) << path;
        EXPECT_FALSE(reader.IsOpen());
    }
    unlink(fifo.c_str());
}

TEST(AVIExtractor, ReadSeekTellWorkOnOpenFile)
{
    const Recording rec = Build(StandardHeader(), StandardMovie(1));
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);
    // After Open the position is the first movie chunk. Seeking to 0 then reads the RIFF header,
    // and 2 bytes before the end a 12-byte read returns only 2.
    EXPECT_EQ(reader.Tell(), static_cast<long>(rec.positions[0]));
    EXPECT_EQ(reader.Seek(0, SEEK_SET), 0);
    char bytes[12];
    EXPECT_EQ(reader.Read(bytes, 12), 12);
    EXPECT_EQ(std::string(bytes, 4), "RIFF");
    EXPECT_EQ(std::string(bytes + 8, 4), "AVI ");
    EXPECT_EQ(reader.Seek(-2, SEEK_END), 0);
    EXPECT_EQ(reader.Read(bytes, 12), 2);
}

struct PacketCase {
    const char* id;
    int kind;
};

class AVIExtractorPacket : public testing::TestWithParam<PacketCase> {};

TEST_P(AVIExtractorPacket, ClassifiesChunkIds)
{
    EXPECT_EQ(CAVIExtractor::ClassifyChunk(GetParam().id), GetParam().kind) << GetParam().id;
}

// The two digits before "dc" are read as a number: 0 is the front picture and any other value a
// rear one. Every "wb" chunk is sound and every "tx" chunk text; anything else, including "db", is
// other.
INSTANTIATE_TEST_SUITE_P(Ids, AVIExtractorPacket,
                         testing::Values(PacketCase{"00dc", PACKET_FRONT_VIDEO}, PacketCase{"01dc", PACKET_REAR_VIDEO},
                                         PacketCase{"02dc", PACKET_REAR_VIDEO}, PacketCase{"10dc", PACKET_REAR_VIDEO},
                                         PacketCase{"xxdc", PACKET_FRONT_VIDEO}, // atoi reads no digits as 0
                                         PacketCase{"02wb", PACKET_AUDIO}, PacketCase{"00wb", PACKET_AUDIO},
                                         PacketCase{"03tx", PACKET_TEXT}, PacketCase{"00db", PACKET_OTHER},
                                         PacketCase{"JUNK", PACKET_OTHER}, PacketCase{"idx1", PACKET_OTHER}));

TEST(AVIExtractor, ReadPacketClassifiesAndReportsFailure)
{
    const Recording rec = Build(StandardHeader(), StandardMovie(1), false);
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    ASSERT_NE(reader.Open(file.Path(), nullptr), 0);
    std::vector<char> buffer(kPlayerBuffer);
    std::vector<int> kinds;
    for (int i = 0; i < 4; ++i) {
        int size = kPlayerBuffer;
        kinds.push_back(reader.ReadPacket(buffer.data(), &size));
    }
    // The first four chunks of StandardMovie(1) come out as kinds 0 to 3. The fifth read fails,
    // returns PACKET_OTHER and prints the message.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3}));
    int size = kPlayerBuffer;
    CaptureStdout();
    EXPECT_EQ(reader.ReadPacket(buffer.data(), &size), PACKET_OTHER);
    EXPECT_EQ(GetCapturedStdout(), "m_aviExtractor.ParseMedia failed\n");
}

TEST(AVIExtractor, IndexOfAnySizeTheFileHoldsIsRead)
{
    // 40000 front pictures (an index of 640,000 bytes): over 20 minutes at 30 pictures a second.
    const std::vector<MovieChunk> movie(40000, MovieChunk{"00dc", "ab"});
    const Recording rec = Build(StandardHeader(), movie);
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    CMediaInfo info;
    EXPECT_TRUE(reader.ParseMedia(file.Path(), &info));
    EXPECT_FALSE(reader.WasIndexRecovered());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(info.frameCount[0], 40000);
    ASSERT_EQ(info.frameOffsets.GetSize(), 40000u);
    EXPECT_EQ(info.frameOffsets[39999], rec.positions[39999]);
    EXPECT_EQ(reader.GetSeekTable().size(), 40000u);

    // An index size past the end of the file is not believed: the table is rebuilt instead.
    std::string bytes = rec.bytes;
    // The index chunk's size field is overwritten with a value past the end of the file.
    // ParseMedia then returns false, but the walk still finds all 40000 pictures.
    bytes.replace(rec.indexPosition + 4, 4, U32(0xFFFFFFF0u));
    ScratchFile badFile(bytes);
    EXPECT_FALSE(reader.ParseMedia(badFile.Path(), &info));
    EXPECT_TRUE(reader.WasIndexRecovered());
    EXPECT_EQ(info.frameCount[0], 40000);
}

// Only front pictures are sought; the others are counted. An index whose entries are not in file
// order, or point at other chunks, is not this file's map: the movie list is walked instead.
TEST(AVIExtractor, IndexEntriesOfOtherStreamsAreNotSought)
{
    // Front pictures are chunks 0 and 5. "01dc" and "05dc" count as rear. The 376-byte filler gets
    // no index entry.
    const std::vector<MovieChunk> movie = {{"00dc", "abcd"}, {"01dc", "ef"}, {"02wb", "gh"}, {"03tx", "ij"},
                                           {"JUNK", std::string(376, '\0')}, {"00dc", "kl"}, {"05dc", "mn"}};
    std::vector<IndexEntry> entries = Build(StandardHeader(), movie).index;
    entries.erase(entries.begin() + 4); // the filler has no entry
    std::string index = Index(entries);
    index.insert(index.size(), "partial"); // a trailing partial entry is ignored
    // The size field counts 16 bytes per entry plus the 7 trailing bytes: 6 entries give 103.
    index.replace(4, 4, U32(static_cast<std::uint32_t>(16 * entries.size() + 7)));
    const Recording rec = Build(StandardHeader(), movie, true, &index);
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    CMediaInfo info;
    ASSERT_TRUE(reader.ParseMedia(file.Path(), &info));
    EXPECT_EQ(info.frameCount[0], 2);
    EXPECT_EQ(info.frameCount[1], 2);
    ASSERT_EQ(info.frameOffsets.GetSize(), 2u);
    EXPECT_EQ(info.frameOffsets[0], rec.positions[0]);
    EXPECT_EQ(info.frameOffsets[1], rec.positions[5]);

    std::vector<IndexEntry> disorderly = entries;
    // Swapping entries 0 and 4 breaks file order, so the whole index is dropped and ParseMedia
    // returns false. Moving one offset by 2 keeps the rest of the index, so it returns true. Both
    // cases still count as repaired.
    std::swap(disorderly[0], disorderly[4]);
    std::vector<IndexEntry> elsewhere = entries;
    elsewhere[1].offset += 2;
    // Out of order: walked. One entry pointing beside its chunk: the rest of the index is used
    // and the stretch of the wrong one walked. Either way the map is whole.
    for (const auto& [bad, indexUsed] : {std::pair{disorderly, false}, std::pair{elsewhere, true}}) {
        const std::string badIndex = Index(bad);
        ScratchFile badFile(Build(StandardHeader(), movie, true, &badIndex).bytes);
        EXPECT_EQ(reader.ParseMedia(badFile.Path(), &info), indexUsed);
        EXPECT_TRUE(reader.WasRepaired());
        EXPECT_EQ(info.frameCount[0], 2);
        EXPECT_EQ(info.frameCount[1], 2);
    }
}

// What the seek table of a recording cut to length must hold: every front picture chunk that is
// whole in the file, and the count of the rear ones.
struct ExpectedTable {
    std::vector<std::uint32_t> front;
    int rear = 0;
};

ExpectedTable WholeChunks(const Recording& rec, const std::vector<MovieChunk>& movie, std::size_t length)
{
    ExpectedTable table;
    for (std::size_t i = 0; i < movie.size(); ++i) {
        // A chunk counts when its 8-byte header and payload fit within length and its id ends in
        // "dc": "00dc" adds a front offset, and any other such id adds one rear.
        if (rec.positions[i] + 8 + movie[i].payload.size() > length || movie[i].id.substr(2) != "dc")
            continue;
        if (movie[i].id == "00dc")
            table.front.push_back(static_cast<std::uint32_t>(rec.positions[i]));
        else
            ++table.rear;
    }
    return table;
}

// Damaged recordings as cameras leave them: each gives the seek table and counts of the intact
// file, less the pictures that are really missing.
TEST(AVIExtractor, DamagedRecordingsGiveTheIntactSeekTable)
{
    const std::vector<MovieChunk> movie = StandardMovie(12);
    const Recording rec = Build(StandardHeader(), movie);
    const std::size_t moviEnd = rec.indexPosition;
    // Overwrites the RIFF size at byte 4 and the movie list size just before movieBase, and can
    // drop everything from the index on.
    auto withSizes = [&](std::uint32_t riff, std::uint32_t movieSize, bool keepIndex) {
        std::string bytes = rec.bytes.substr(0, keepIndex ? rec.bytes.size() : moviEnd);
        bytes.replace(4, 4, U32(riff));
        bytes.replace(rec.movieBase - 4, 4, U32(movieSize));
        return bytes;
    };
    std::string zeroedEntries = rec.bytes;
    // zeroedEntries keeps the index's 8-byte id and size but zeroes its entries; zeroedChunk
    // zeroes the header as well.
    std::fill(zeroedEntries.begin() + static_cast<long>(moviEnd) + 8, zeroedEntries.end(), '\0');
    std::string zeroedChunk = rec.bytes;
    std::fill(zeroedChunk.begin() + static_cast<long>(moviEnd), zeroedChunk.end(), '\0');
    std::string wrongOffsets = rec.bytes; // every entry points 2 bytes off
    // Entries start 8 bytes past the index header and are 16 bytes each, with the offset field 8
    // bytes into an entry; (at - moviEnd - 8) / 16 is the entry's number.
    for (std::size_t at = moviEnd + 8; at + 16 <= wrongOffsets.size(); at += 16)
        wrongOffsets.replace(at + 8, 4, U32(rec.index[(at - moviEnd - 8) / 16].offset + 2));

    struct Case {
        const char* name;
        std::string bytes;
        bool indexRead;
    };
    std::vector<Case> cases = {
        {"intact", rec.bytes, true},
        {"index removed", rec.bytes.substr(0, moviEnd), false},
        {"index header only", rec.bytes.substr(0, moviEnd + 8), false},
        {"index cut", rec.bytes.substr(0, rec.bytes.size() - 5), false},
        {"index entries zeroed", zeroedEntries, false},
        {"index zeroed", zeroedChunk, false},
        {"index offsets wrong", wrongOffsets, false},
        {"sizes 0, no index", withSizes(0, 0, false), false},
        {"sizes 0, index kept", withSizes(0, 0, true), false},
        {"sizes past the end", withSizes(0xFFFFFFF0u, 0xFFFFFFF0u, false), false},
    };
    // Cut inside a front picture, a rear picture, a sound chunk, a chunk header, and at a chunk end.
    for (const std::size_t chunk : {std::size_t(0), std::size_t(17), std::size_t(22), std::size_t(30), std::size_t(44)}) {
        // An offset of 10 cuts 2 bytes into a payload, 5 cuts inside the 8-byte chunk header, and
        // 0 cuts exactly where the previous chunk ended.
        const std::size_t at = rec.positions[chunk] + (chunk == 30 ? 5 : chunk == 44 ? 0 : 10);
        cases.push_back({"cut", rec.bytes.substr(0, at), false});
    }

    // Each case is read as it is, and again with its chunk headers read ahead together with all the
    // others' in shared batches, as a card's scan reads them.
    std::vector<std::unique_ptr<ScratchFile>> files;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        files.push_back(std::make_unique<ScratchFile>(c.bytes));
        paths.emplace_back(files.back()->Path());
    }
    std::vector<CChunkHeaderCache> ahead;
    PrefetchChunkHeaders(paths, &ahead);
    // The first pass over the cases reads without a cache; the second uses each case's read-ahead
    // headers from ahead.
    for (std::size_t k = 0; k < cases.size() * 2; ++k) {
        const Case& c = cases[k % cases.size()];
        const CChunkHeaderCache* headers = k < cases.size() ? nullptr : &ahead[k % cases.size()];
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes" + (headers ? ", read ahead" : ""));
        // The expected table stops at moviEnd, since nothing past the movie list can be a picture
        // even when the file is longer.
        const ExpectedTable expected = WholeChunks(rec, movie, std::min(c.bytes.size(), moviEnd));
        const ScratchFile& file = *files[k % cases.size()];
        CAVIExtractor reader;
        CMediaInfo info;
        CaptureStdout();
        reader.UseHeaderCache(headers);
        EXPECT_EQ(reader.ParseMedia(file.Path(), &info), c.indexRead);
        // The printed text differs with each kind of damage, so it is discarded here.
        GetCapturedStdout();
        EXPECT_EQ(reader.WasIndexRecovered(), !c.indexRead);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(info.frameRate[0], 30);
        EXPECT_EQ(info.frameCount[0], static_cast<int>(expected.front.size()));
        EXPECT_EQ(info.frameCount[1], expected.rear);
        EXPECT_EQ(std::vector<std::uint32_t>(info.frameOffsets.GetData(), info.frameOffsets.GetData() + info.frameOffsets.GetSize()),
                  expected.front);

        // Opened for playing, the reader hands out every whole chunk and then ends.
        CaptureStdout();
        reader.UseHeaderCache(headers);
        EXPECT_GT(reader.Open(file.Path(), &info), 0);
        const auto chunks = ReadAll(reader);
        GetCapturedStdout();
        int fronts = 0;
        for (const auto& chunk : chunks)
            fronts += chunk.id == "00dc";
        EXPECT_EQ(fronts, static_cast<int>(expected.front.size()));
        if (!expected.front.empty()) {
            // The time of the last whole front picture: with 12 pictures, 11 / 30 s must land on
            // picture 11's chunk.
            EXPECT_EQ(reader.SeekToTime(static_cast<float>(expected.front.size() - 1) / 30.0f), 0);
            EXPECT_EQ(reader.Tell(), static_cast<long>(expected.front.back()));
        }
    }
}

// Chunk headers are all the walk reads: a gap of zeros where the camera lost power is skipped to
// the chunk after it and kept as damage, and a grouping list is walked into.
TEST(AVIExtractor, WalkSkipsZerosAndEntersGroupingLists)
{
    const std::string grouped = List("rec ", Chunk("00dc", "ab") + Chunk("01dc", "cd")) + Chunk("00dc", "ef");
    // The movie list declares size 0, one "rec " list groups two chunks, and 4096 zero bytes stand
    // before the last chunk. The fronts are "ab", "ef" and "gh", and "cd" is the only rear.
    const std::string movie = "LIST" + U32(0) + "movi" + grouped + std::string(4096, '\0') + Chunk("00dc", "gh");
    const std::string bytes = Riff(StandardHeader() + movie);
    ScratchFile file(bytes);
    CAVIExtractor reader;
    CMediaInfo info;
    EXPECT_FALSE(reader.ParseMedia(file.Path(), &info));
    EXPECT_TRUE(reader.WasIndexRecovered());
    EXPECT_EQ(info.frameCount[0], 3);
    EXPECT_EQ(info.frameCount[1], 1);
    ASSERT_EQ(reader.GetDamage().size(), 1u);
    EXPECT_EQ(reader.GetDamage()[0].end - reader.GetDamage()[0].start, 4096);
    // The gap ends where the last chunk starts, 10 bytes (8 header and 2 payload) before the end
    // of the file.
    EXPECT_EQ(reader.GetDamage()[0].end, static_cast<std::int64_t>(bytes.size() - 10));
}

struct SeekCase {
    std::uint32_t rate;
    float seconds;
    int frame; // -1: refused
};

class AVIExtractorSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(AVIExtractorSeek, SeeksToFrontChunkOfTime)
{
    const SeekCase& c = GetParam();
    std::vector<MovieChunk> movie;
    for (int i = 0; i < 20; ++i) {
        // Picture payloads of 5 to 7 bytes make the positions uneven, and the first byte 'a' + i
        // names picture i. With a 9-byte sound chunk after each, picture i is chunk 2i.
        movie.push_back({"00dc", std::string(5 + i % 3, char('a' + i))});
        movie.push_back({"02wb", std::string(9, '\0')});
    }
    const Recording rec = Build(HeaderList(VideoStream(1280, 720, c.rate) + AudioStream()), movie);
    ScratchFile file(rec.bytes);
    CAVIExtractor reader;
    CMediaInfo info;
    ASSERT_NE(reader.Open(file.Path(), &info), 0);
    const long before = reader.Tell();
    if (c.frame < 0) {
        EXPECT_EQ(reader.SeekToTime(c.seconds), -1);
        // A refused time leaves the position where it was.
        EXPECT_EQ(reader.Tell(), before);
        return;
    }
    EXPECT_EQ(reader.SeekToTime(c.seconds), 0);
    char id[4];
    char buffer[64];
    int size = 64;
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), static_cast<std::int64_t>(rec.positions[2 * c.frame]));
    EXPECT_EQ(buffer[0], char('a' + c.frame));
}

// At 30000 the rate is 30: 0.1 s gives frame 3, and 0.66 s gives 19.8, so frame 19. 0.67 s gives
// 20.1, past the last picture 19, so it is refused. -0.01 s gives -0.3, which truncates to 0,
// while -0.04 s gives -1.2, which is -1 and refused. At 60 fps 0.34 s gives 20.4 and is refused.
// 29970 becomes 29, so 0.5 s gives 14.5 and frame 14.
INSTANTIATE_TEST_SUITE_P(Times, AVIExtractorSeek,
                         testing::Values(SeekCase{30000, 0.0f, 0}, SeekCase{30000, 0.1f, 3}, SeekCase{30000, 0.5f, 15},
                                         SeekCase{30000, 0.66f, 19}, SeekCase{30000, 0.67f, -1},
                                         SeekCase{30000, -0.01f, 0}, // truncates toward zero
                                         SeekCase{30000, -0.04f, -1},
                                         SeekCase{60000, 0.1f, 6},   // computed with the header's 60
                                         SeekCase{60000, 0.34f, -1}, SeekCase{29970, 0.5f, 14},
                                         SeekCase{30000, std::numeric_limits<float>::quiet_NaN(), -1},
                                         SeekCase{30000, std::numeric_limits<float>::infinity(), -1},
                                         SeekCase{30000, -std::numeric_limits<float>::infinity(), -1},
                                         SeekCase{30000, 3e38f, -1}));

// Every prefix of a recording: Open succeeds exactly when the movie list's header is there, and
// reading chunks ends without reading outside the buffer.
TEST(AVIExtractor, EveryTruncationGivesDefinedResult)
{
    const Recording rec = Build(StandardHeader(), StandardMovie(2));
    const std::size_t firstChunk = rec.positions[0];
    // Every length from an empty file to the whole recording is tried, one byte at a time.
    for (std::size_t length = 0; length <= rec.bytes.size(); ++length) {
        ScratchFile file(rec.bytes.substr(0, length));
        CAVIExtractor reader;
        CMediaInfo info;
        CaptureStdout();
        const int movieSize = reader.Open(file.Path(), &info);
        const auto chunks = ReadAll(reader);
        GetCapturedStdout();
        if (length < firstChunk) {
            EXPECT_EQ(movieSize, 0) << length;
            EXPECT_TRUE(chunks.empty()) << length;
        } else {
            // A cut movie list reaches the end of the file; its whole pictures are still there.
            EXPECT_EQ(movieSize, static_cast<int>(std::min<std::size_t>(rec.movieSize, length - (rec.movieBase)))) << length;
            int whole = 0;
            for (std::size_t i = 0; i < rec.positions.size(); i += 4)
                whole += rec.positions[i] + 8 + 15 <= length; // 15-byte pictures
            EXPECT_EQ(info.frameCount[0], whole) << length;
        }
    }
}

TEST(AVIExtractor, LyingSizesGiveDefinedResult)
{
    const std::string movie = List("movi", Chunk("00dc", "abcd"));
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    // Header sizes that are zero, odd, past the end or smaller than their contents. Each must give
    // a clear open or fail.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"not RIFF", "RIFX" + U32(100) + "AVI " + StandardHeader() + movie, false},
        {"not AVI", "RIFF" + U32(100) + "WAVE" + StandardHeader() + movie, false},
        {"header list size past end", "RIFF" + U32(100) + "AVI LIST" + U32(0xFFFFFFFFu) + "hdrl" + MainHeader(), false},
        {"nested list larger than header list",
         Riff(List("hdrl", MainHeader() + "LIST" + U32(0xFFFFFF00u) + "strl" + StreamHeader("vids", 30000) + VideoFormat(8, 8)) + movie),
         false},
        // The walk never moves back, so a list type outside its list's size is not read again.
        {"nested list of size zero", Riff(List("hdrl", MainHeader() + "LIST" + U32(0) + "odml") + movie), false},
        {"stream list smaller than its contents",
         Riff(List("hdrl", MainHeader() + "LIST" + U32(4) + "strl" + StreamHeader("vids", 30000) + VideoFormat(8, 8)) + movie),
         false},
        {"header list size odd", Riff("LIST" + U32(3) + "hdrl" + movie), false},
        {"header list size zero", Riff("LIST" + U32(0) + movie), true},
        {"junk size past end", Riff(List("hdrl", MainHeader() + LyingChunk("JUNK", 0x7FFFFFFF, "")) + movie), true},
        {"movie list size zero", Riff(StandardHeader() + "LIST" + U32(0) + "movi"), true},
        {"only RIFF header", "RIFF" + U32(4) + "AVI ", false},
    };
    for (const Case& c : cases) {
        ScratchFile file(c.bytes);
        CAVIExtractor reader;
        CMediaInfo info;
        CaptureStdout();
        const int movieSize = reader.Open(file.Path(), &info);
        // Reading and seeking run whether Open succeeded or not, so the calls after a failed open
        // are exercised too.
        ReadAll(reader);
        reader.SeekToTime(1.0f);
        GetCapturedStdout();
        EXPECT_EQ(movieSize != 0, c.opens) << c.name;
        EXPECT_EQ(reader.IsOpen(), c.opens) << c.name;
    }
}

// A recording near 4 GiB: the movie list holds a 3 GiB filler before the last front picture, so the
// index offsets and chunk positions pass 2^31. The file is sparse and takes no real space.
TEST(AVIExtractor, PositionsBeyond2GiB)
{
    const std::uint32_t filler = 3u << 30;
    const std::string header = StandardHeader();
    // The 12-byte RIFF header, the header list, then the list's 8-byte id and size put movieBase
    // at the "movi" type.
    const std::uint64_t movieBase = 12 + header.size() + 8;
    // 4 bytes of "movi" plus the first chunk's 8-byte header and 4-byte payload.
    const std::uint64_t fillerPos = movieBase + 4 + 12; // after one 4-byte front chunk
    // Past the filler's 8-byte header and 3 GiB, so the last picture lies beyond 2^31 but still
    // below 2^32, the range of the 32-bit index offsets.
    const std::uint64_t lastPos = fillerPos + 8 + filler;
    const std::uint32_t movieSize = static_cast<std::uint32_t>(lastPos + 12 - movieBase);
    // Index offsets are relative to movieBase: the first chunk at 4, right after "movi", and the
    // filler at 16.
    const std::string index = Index({{"00dc", 4}, {"JUNK", 16}, {"00dc", static_cast<std::uint32_t>(lastPos - movieBase)}});

    ScratchFile file;
    ASSERT_TRUE(file.Ok());
    {
        const int fd = ::open(file.Path(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string head = "RIFF" + U32(0) + "AVI " + header + "LIST" + U32(movieSize) + "movi" + Chunk("00dc", "abcd") +
                                 "JUNK" + U32(filler);
        const std::string tail = Chunk("00dc", "wxyz") + index;
        // Writing the tail at lastPos leaves a hole in the file, so the 3 GiB of filler take no
        // real space.
        bool written = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                       ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(lastPos)) == static_cast<ssize_t>(tail.size());
        ::close(fd);
        ASSERT_TRUE(written);
    }
    CAVIExtractor reader;
    CMediaInfo info;
    // A movie list of 2 GiB or more reads as the largest int.
    ASSERT_EQ(reader.Open(file.Path(), &info), std::numeric_limits<int>::max());
    ASSERT_EQ(info.frameOffsets.GetSize(), 2u);
    EXPECT_EQ(info.frameOffsets[1], lastPos);
    // 1/30 s plus a millisecond gives picture 1 at 30 fps, the one beyond the filler.
    ASSERT_EQ(reader.SeekToTime(1.0f / 30 + 0.001f), 0);
    char id[4];
    char buffer[8];
    int size = 8;
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), static_cast<std::int64_t>(lastPos));
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    // 8 header bytes and 4 payload bytes past lastPos.
    EXPECT_EQ(reader.Tell(), static_cast<long>(lastPos + 12));
    // Seek and Tell take the same 64-bit positions; from the filler the next chunk is the picture.
    EXPECT_EQ(reader.Seek(static_cast<long>(fillerPos), SEEK_SET), 0);
    EXPECT_EQ(reader.Tell(), static_cast<long>(fillerPos));
    size = 8;
    EXPECT_EQ(reader.ReadChunk(id, buffer, &size), static_cast<std::int64_t>(lastPos));
}

} // namespace
