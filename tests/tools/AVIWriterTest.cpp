/*
 * Drives CAVIWriter through small files and checks each result byte by byte with the avibytes hand
 * parser, not with the program's own reader. WriteSmall writes one fixed series of chunks over the
 * four streams of CameraStreams, and most tests compare offsets and header fields of that file
 * with values worked out from its sizes. Other tests change writer options (no index, a filler, a
 * cut), write raw or lying chunks directly, lengthen format chunks, or call the writer out of
 * order and expect false with an error text instead of a crash. Each test writes inside its own
 * CScratchFolder.
 */
#include "media/AVIWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/tools/AviBytes.h"
#include "tests/support/ScratchFolder.h"

using namespace avibytes;

namespace {

// Two video streams, then sound and text. This order fixes the chunk ids 00dc, 01dc, 02wb and 03tx
// that the tests expect.
std::vector<CAVIWriter::CStream> CameraStreams()
{
    return {CAVIWriter::CStream::Video(1280, 720, 30), CAVIWriter::CStream::Video(640, 360, 30),
            CAVIWriter::CStream::Audio(), CAVIWriter::CStream::Text()};
}

// Writes a few chunks of each kind, one of odd size, and returns the file's bytes.
std::vector<std::uint8_t> WriteSmall(const std::string& path, const CAVIWriter::COptions& options)
{
    CAVIWriter writer;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed open the function still returns whatever the file holds.
    EXPECT_TRUE(writer.Open(path, CameraStreams(), options)) << writer.GetError();
    const std::vector<std::uint8_t> key = {0, 0, 0, 1, 0x67, 1, 2};
    const std::vector<std::uint8_t> delta = {0, 0, 0, 1, 0x41, 9};
    // 3840 bytes of 16-bit mono sound, which the headers test counts as 1920 samples.
    const std::vector<std::uint8_t> pcm(3840, 0x11);
    // The 7-byte picture is the odd-size chunk that needs a pad byte. Both video streams get one,
    // and stream 0 later gets a second, non-key picture.
    EXPECT_TRUE(writer.WriteVideo(0, key.data(), 7, true));
    EXPECT_TRUE(writer.WriteVideo(1, key.data(), 7, true));
    EXPECT_TRUE(writer.WriteAudio(2, pcm.data(), 3840));
    EXPECT_TRUE(writer.WriteText(3, "M\x80\x81\x7f", 4));
    EXPECT_TRUE(writer.WriteVideo(0, delta.data(), 6, false));
    EXPECT_TRUE(writer.Close()) << writer.GetError();
    return ReadFile(path);
}

} // namespace

TEST(AVIWriter, WritesTheCameraLayoutWithPaddingAndIndex)
{
    CScratchFolder dir;
    // {} gives default COptions: an index, no filler and no cut.
    const auto bytes = WriteSmall(dir / "a.avi", {});
    const Layout l = Parse(bytes);
    ASSERT_TRUE(l.ok) << l.why;

    ASSERT_EQ(l.chunks.size(), 5u);
    const char* ids[] = {"00dc", "01dc", "02wb", "03tx", "00dc"};
    const std::uint32_t sizes[] = {7, 7, 3840, 4, 6};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l.chunks[i].id, ids[i]);
        EXPECT_EQ(l.chunks[i].size, sizes[i]);
    }
    // The 7-byte chunk is followed by one pad byte.
    EXPECT_EQ(l.chunks[1].pos, l.chunks[0].pos + 8 + 8);
    // The text payload is stored byte for byte, bytes above 0x7f included.
    EXPECT_EQ(std::memcmp(l.chunks[3].data, "M\x80\x81\x7f", 4), 0);

    ASSERT_TRUE(l.hasIndex);
    ASSERT_EQ(l.index.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l.index[i].id, ids[i]);
        EXPECT_EQ(l.index[i].offset, l.chunks[i].pos - l.moviType) << "offsets count from the movi type";
        EXPECT_EQ(l.index[i].length, sizes[i]);
    }
    // The first chunk starts right after the 4-byte movi type, so its offset is 4.
    EXPECT_EQ(l.index[0].offset, 4u);
    EXPECT_EQ(l.index[0].flags, CAVIWriter::INDEX_KEY);
    EXPECT_EQ(l.index[4].flags, 0u) << "a non-key picture carries no key flag";
}

TEST(AVIWriter, HeadersCarryTheStreamFormats)
{
    CScratchFolder dir;
    const auto b = WriteSmall(dir / "h.avi", {});
    const Layout l = Parse(b);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.avihSize, 56u);
    // 1,000,000 divided by 30 frames per second, truncated, gives 33333.
    EXPECT_EQ(U32(b, l.avih + 0), 33333u);   // microseconds per frame
    EXPECT_EQ(U32(b, l.avih + 12) & 0x10, 0x10u); // has an index
    // This counts the frames of the first video stream, which got two pictures in WriteSmall.
    EXPECT_EQ(U32(b, l.avih + 16), 2u);      // front frames
    EXPECT_EQ(U32(b, l.avih + 24), 4u);      // streams
    // The main header takes its picture size from the first video stream.
    EXPECT_EQ(U32(b, l.avih + 32), 1280u);
    EXPECT_EQ(U32(b, l.avih + 36), 720u);

    ASSERT_EQ(l.streams.size(), 4u);
    const int widths[] = {1280, 640};
    const int heights[] = {720, 360};
    for (int v = 0; v < 2; ++v) {
        const Stream& s = l.streams[static_cast<std::size_t>(v)];
        EXPECT_EQ(s.type, "vids");
        EXPECT_EQ(Id(b, s.strh + 4), "H264");
        EXPECT_EQ(U32(b, s.strh + 20), 1000u);  // scale
        EXPECT_EQ(U32(b, s.strh + 24), 30000u); // rate: fps × 1000
        // Stream 0 got the key and the delta picture; stream 1 got only a key.
        EXPECT_EQ(U32(b, s.strh + 32), v == 0 ? 2u : 1u); // length in frames
        ASSERT_EQ(s.strfSize, 40u);
        // The bitmap format header's first field repeats its own 40-byte size.
        EXPECT_EQ(U32(b, s.strf), 40u);
        EXPECT_EQ(static_cast<int>(U32(b, s.strf + 4)), widths[v]);
        EXPECT_EQ(static_cast<int>(U32(b, s.strf + 8)), heights[v]);
        EXPECT_EQ(Id(b, s.strf + 16), "H264");
    }
    const Stream& a = l.streams[2];
    EXPECT_EQ(a.type, "auds");
    ASSERT_EQ(a.strfSize, 16u);
    EXPECT_EQ(U16(b, a.strf), 1);          // PCM
    EXPECT_EQ(U16(b, a.strf + 2), 1);      // mono
    EXPECT_EQ(U32(b, a.strf + 4), 8000u);  // samples per second
    EXPECT_EQ(U32(b, a.strf + 8), 16000u); // bytes per second
    EXPECT_EQ(U16(b, a.strf + 12), 2);
    EXPECT_EQ(U16(b, a.strf + 14), 16);
    // 3840 bytes at 2 bytes per sample (the block align at +12) give 1920 samples.
    EXPECT_EQ(U32(b, a.strh + 32), 1920u); // length in samples
    EXPECT_EQ(l.streams[3].type, "txts");
    // The text stream has no format chunk, so Parse leaves strf at 0.
    EXPECT_EQ(l.streams[3].strf, 0u);
}

TEST(AVIWriter, OddFileSwitches)
{
    CScratchFolder dir;
    // The file made with default options is the reference that the changed files are measured
    // against.
    const auto plain = WriteSmall(dir / "plain.avi", {});

    CAVIWriter::COptions noIndex;
    noIndex.writeIndex = false;
    const auto b1 = WriteSmall(dir / "noindex.avi", noIndex);
    const Layout l1 = Parse(b1);
    ASSERT_TRUE(l1.ok) << l1.why;
    EXPECT_FALSE(l1.hasIndex);
    EXPECT_EQ(l1.moviType + l1.moviSize, b1.size()) << "the file ends with the movie list";
    EXPECT_EQ(U32(b1, l1.avih + 12) & 0x10, 0u);

    CAVIWriter::COptions junk;
    junk.junkSize = 13;
    const auto b2 = WriteSmall(dir / "junk.avi", junk);
    const Layout l2 = Parse(b2);
    ASSERT_TRUE(l2.ok) << l2.why;
    // Walking back from the movi type: 8 bytes for the movie LIST's id and size, 14 for the filler
    // payload (13 padded to even) and 8 for the JUNK header. The filler is therefore the last
    // thing inside the header list.
    EXPECT_EQ(Id(b2, l2.moviType - 8 - 8 - 14), "JUNK") << "the filler closes the header list";
    EXPECT_EQ(U32(b2, l2.moviType - 8 - 8 - 14 + 4), 13u);
    // The filler adds its 8 header bytes and 14 padded payload bytes, and no other size changes.
    EXPECT_EQ(b2.size(), plain.size() + 8 + 14);
    EXPECT_EQ(l2.chunks.size(), 5u);

    CAVIWriter::COptions cut;
    cut.truncateAt = 300;
    const auto b3 = WriteSmall(dir / "cut.avi", cut);
    // The file stops at exactly 300 bytes, with headers and sizes unchanged.
    ASSERT_EQ(b3.size(), 300u);
    EXPECT_TRUE(std::equal(b3.begin(), b3.end(), plain.begin())) << "a cut file is the start of the whole one";
}

TEST(AVIWriter, RawChunksAndBytes)
{
    CScratchFolder dir;
    CAVIWriter writer;
    // One 320x180 video stream at 15 fps, so the main header gives 66666 microseconds per frame.
    ASSERT_TRUE(writer.Open(dir / "raw.avi", {CAVIWriter::CStream::Video(320, 180, 15)}));
    ASSERT_TRUE(writer.WriteChunk("ix00", "abc", 3, 0));
    // The final false keeps this chunk out of the index, so idx1 ends up with two entries, not
    // three.
    ASSERT_TRUE(writer.WriteChunk("00dc", "\0\0\0\1\x65", 5, CAVIWriter::INDEX_KEY, false));
    // A chunk header whose size lies: the file is then no longer walkable past it.
    const unsigned char lying[] = {'0', '0', 'd', 'c', 0xFF, 0xFF, 0xFF, 0x7F};
    // The 8 bytes go into the movie list unchanged, and their size field claims far more data than
    // follows.
    ASSERT_TRUE(writer.WriteRaw(lying, sizeof lying));
    // A hand-added entry may hold any offset. It is written after the entries the chunks made.
    writer.AddIndexEntry("00dc", CAVIWriter::INDEX_KEY, 0xFFFFFFF0u, 5);
    ASSERT_TRUE(writer.Close()) << writer.GetError();

    const auto b = ReadFile(dir / "raw.avi");
    const Layout l = Parse(b);
    EXPECT_FALSE(l.ok);
    // The sum is 12 bytes of RIFF id, size and form, 8 for the header LIST's id and size, and the
    // header list's size (counted from its type), then 8 more for the movie LIST's id and size.
    // The result is the position of "movi".
    const std::size_t movi = 12 + 8 + U32(b, 16) + 8;
    ASSERT_EQ(Id(b, movi), "movi");
    EXPECT_EQ(Id(b, movi + 4), "ix00");
    // The ix00 chunk takes 8 header bytes, 3 data bytes and a pad byte: 12 in all.
    EXPECT_EQ(Id(b, movi + 4 + 12), "00dc");
    // The 5-byte 00dc chunk takes 8 + 5 + 1 pad = 14.
    EXPECT_EQ(Id(b, movi + 4 + 12 + 14), "00dc");
    EXPECT_EQ(U32(b, movi + 4 + 12 + 14 + 4), 0x7FFFFFFFu);
    // The lying header has no payload after it, so idx1 follows its 8 bytes directly.
    const std::size_t idx = movi + 4 + 12 + 14 + 8;
    ASSERT_EQ(Id(b, idx), "idx1");
    EXPECT_EQ(U32(b, idx + 4), 32u) << "the first chunk's entry and the added one";
    EXPECT_EQ(Id(b, idx + 8), "ix00");
    // Each entry is 16 bytes (id, flags, offset, length), so this reads the second entry's offset.
    EXPECT_EQ(U32(b, idx + 8 + 16 + 8), 0xFFFFFFF0u);
    EXPECT_EQ(U32(b, l.avih + 0), 66666u);
}

TEST(AVIWriter, FormatExtraMakesALongerFormatChunk)
{
    CScratchFolder dir;
    CAVIWriter::CStream audio = CAVIWriter::CStream::Audio();
    // Two extra bytes after the 16-byte wave format make an 18-byte format chunk.
    audio.formatExtra = {0, 0}; // cbSize: an 18-byte wave format
    CAVIWriter::CStream text = CAVIWriter::CStream::Text();
    // With textFormat set, the text stream gets a format chunk that holds only these 3 extra
    // bytes.
    text.textFormat = true;
    text.formatExtra = {1, 2, 3};
    CAVIWriter writer;
    ASSERT_TRUE(writer.Open(dir / "x.avi", {CAVIWriter::CStream::Video(320, 180, 30), audio, text}));
    // A file closed with no chunks still parses, with an empty movie list and an empty index.
    ASSERT_TRUE(writer.Close());
    const auto b = ReadFile(dir / "x.avi");
    const Layout l = Parse(b);
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.streams.size(), 3u);
    EXPECT_EQ(l.streams[1].strfSize, 18u);
    EXPECT_EQ(l.streams[2].strfSize, 3u);
    EXPECT_TRUE(l.chunks.empty());
    EXPECT_TRUE(l.index.empty());
}

TEST(AVIWriter, MisuseGivesErrorsNotCrashes)
{
    CScratchFolder dir;
    CAVIWriter writer;
    // Before Open, both writing and Close fail.
    EXPECT_FALSE(writer.WriteVideo(0, "x", 1, true));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(writer.Open(dir / "missing-folder/x.avi", CameraStreams()));
    EXPECT_NE(writer.GetError().find("missing-folder"), std::string::npos) << writer.GetError();
    // An empty stream list is refused.
    EXPECT_FALSE(writer.Open(dir / "none.avi", {}));

    ASSERT_TRUE(writer.Open(dir / "ok.avi", CameraStreams()));
    // A second Open on an open writer fails and leaves the first file in use. That file still
    // closes and parses below.
    EXPECT_FALSE(writer.Open(dir / "again.avi", CameraStreams()));
    EXPECT_FALSE(writer.WriteAudio(0, "xx", 2)) << "stream 0 is video";
    EXPECT_FALSE(writer.WriteText(7, "G", 1)) << "there is no stream 7";
    EXPECT_FALSE(writer.WriteVideo(-1, "x", 1, false));
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(Parse(ReadFile(dir / "ok.avi")).ok);
}
