/*
 * Builds an AVI file front to back through one stdio handle with a 1 MiB buffer. Open writes the
 * RIFF header, the hdrl list with avih, one strl per stream and an optional JUNK, then opens the
 * movi list and remembers where each field only known later sits. The Write calls append chunks
 * and keep index entries and per-stream counts in memory, and Close appends idx1 and seeks back to
 * patch those remembered fields. Every sequential byte goes through Put, which keeps m_nPos equal
 * to the file offset, and every failure leaves its text in m_strError and returns false.
 */
#include "media/AVIWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAvifIsInterleaved = 0x100;
// Put refuses any write that would carry m_nPos past this, so every size and offset patched later
// fits its 32-bit field.
constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFull; // sizes and index offsets are 32-bit
// Handed to setvbuf in Open so the many 2- and 4-byte Puts reach the disk in large blocks.
constexpr std::size_t kWriteBuffer = 1 << 20;

// Stores v least significant byte first, as RIFF requires, whatever the host byte order; e.g. 56
// becomes 38 00 00 00 in hex.
void SetLE32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void SetLE16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace

// Leaves handler at its declared default, so both strh and the bitmap format carry that code; the
// fps multiply is done in 32-bit unsigned after the cast.
CAVIWriter::CStream CAVIWriter::CStream::Video(int width, int height, int framesPerSecond)
{
    CStream s;
    s.type = STREAM_VIDEO;
    s.width = width;
    s.height = height;
    s.rate = static_cast<std::uint32_t>(framesPerSecond) * 1000u;
    s.scale = 1000;
    return s;
}

// Audio carries no handler code, so four zero bytes replace the default.
CAVIWriter::CStream CAVIWriter::CStream::Audio(int samplesPerSec, int bitsPerSample, int channels)
{
    CStream s;
    s.type = STREAM_AUDIO;
    std::memset(s.handler, 0, sizeof s.handler);
    s.samplesPerSec = samplesPerSec;
    s.bitsPerSample = bitsPerSample;
    s.channels = channels;
    // blockAlign is the bytes of one sample frame across channels; e.g. 2 channels of 16 bits give
    // 4, so 8000 Hz gives rate 32000 over scale 4, which is 8000 frames per second and also equals
    // bytes per second. A product below 8 bits gives 0, and Close then counts chunks for the
    // length.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * bitsPerSample / 8);
    s.scale = blockAlign;
    s.rate = static_cast<std::uint32_t>(samplesPerSec) * blockAlign;
    return s;
}

CAVIWriter::CStream CAVIWriter::CStream::Text()
{
    CStream s;
    s.type = STREAM_TEXT;
    std::memset(s.handler, 0, sizeof s.handler);
    // Counted in records of a millisecond each, so that the text stream never looks longest.
    s.rate = 1000;
    s.scale = 1;
    return s;
}

// Finishes an open recording the way an explicit Close would, writing the index and patching
// sizes; its result and error text are lost.
CAVIWriter::~CAVIWriter()
{
    if (m_pFile)
        Close();
}

// Keeps only the last two decimal digits of stream, so 7 gives "07"; Open caps the stream count at
// 100, keeping ids 00 to 99 distinct. Exactly two characters of type are read.
std::string CAVIWriter::ChunkId(int stream, const char type[2])
{
    std::string id(4, '0');
    id[0] = static_cast<char>('0' + (stream / 10) % 10);
    id[1] = static_cast<char>('0' + stream % 10);
    id[2] = type[0];
    id[3] = type[1];
    return id;
}

// Returns false so callers can write return Fail(...); the message replaces any earlier one.
bool CAVIWriter::Fail(const std::string& message)
{
    m_strError = message;
    return false;
}

// Closes the handle without writing the index or patching sizes; the partly written file stays on
// disk.
void CAVIWriter::Abandon()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

// Every sequential write passes here, so m_nPos tracks the file's end. The 4 GiB check runs before
// writing, so a refused write leaves m_nPos unchanged. A zero size writes nothing and still
// succeeds, which empty formatExtra and WriteRaw rely on.
bool CAVIWriter::Put(const void* data, std::size_t size)
{
    if (!m_pFile)
        return Fail("no file is open");
    if (m_nPos + size > kMaxRiffBytes)
        return Fail("the recording would exceed 4 GiB");
    if (size && std::fwrite(data, 1, size, m_pFile) != size)
        return Fail("cannot write " + m_strPath + ": " + std::strerror(errno));
    m_nPos += size;
    return true;
}

bool CAVIWriter::PutU32(std::uint32_t value)
{
    unsigned char b[4];
    SetLE32(b, value);
    return Put(b, 4);
}

bool CAVIWriter::PutU16(std::uint16_t value)
{
    unsigned char b[2];
    SetLE16(b, value);
    return Put(b, 2);
}

// Writes exactly four bytes of id; a literal such as "RIFF" supplies them and its terminator is
// not written.
bool CAVIWriter::PutId(const char id[4])
{
    return Put(id, 4);
}

// Overwrites four bytes at an earlier offset without changing m_nPos and leaves the stream
// position just after them, so a caller that goes on appending must seek back to m_nPos, as Open
// does.
bool CAVIWriter::PatchU32(std::uint64_t pos, std::uint32_t value)
{
    unsigned char b[4];
    SetLE32(b, value);
    if (std::fseek(m_pFile, static_cast<long>(pos), SEEK_SET) != 0 || std::fwrite(b, 1, 4, m_pFile) != 4)
        return Fail("cannot patch " + m_strPath + ": " + std::strerror(errno));
    return true;
}

bool CAVIWriter::Open(const std::string& path, const std::vector<CStream>& streams, const COptions& options)
{
    if (m_pFile)
        return Fail("a recording is already open");
    // Two-digit chunk ids allow at most 100 streams.
    if (streams.empty() || streams.size() > 100)
        return Fail("a recording needs 1 to 100 streams");
    // Resets all per-recording state so one writer can record again after Close.
    m_strPath = path;
    m_strError.clear();
    m_options = options;
    m_streams.clear();
    m_index.clear();
    m_nPos = 0;
    m_nLargestChunk = 0;

    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile)
        return Fail("cannot create " + path + ": " + std::strerror(errno));
    // setvbuf must come before the first write; m_buffer must outlive the handle, which is why
    // Close frees it only after fclose.
    m_buffer.resize(kWriteBuffer);
    std::setvbuf(m_pFile, m_buffer.data(), _IOFBF, m_buffer.size());

    // The first video stream in the list supplies the main header's frame period and picture size;
    // with none, those fields stay 0.
    const CStream* firstVideo = nullptr;
    for (const CStream& s : streams) {
        if (s.type == STREAM_VIDEO && !firstVideo)
            firstVideo = &s;
    }

    // The RIFF size is a 0 placeholder that Close patches at offset 4.
    bool ok = PutId("RIFF") && PutU32(0) && PutId("AVI ");
    ok = ok && PutId("LIST");
    // The hdrl size is patched at the end of Open, once the stream lists and JUNK are written.
    m_nHdrlSizePos = m_nPos;
    ok = ok && PutU32(0) && PutId("hdrl");

    // Main header.
    ok = ok && PutId("avih") && PutU32(56);
    // Microseconds per frame = 1000000 × scale / rate, computed in 64 bits; e.g. rate 30000 and
    // scale 1000 give 33333.
    std::uint32_t usPerFrame = 0;
    if (firstVideo && firstVideo->rate)
        usPerFrame = static_cast<std::uint32_t>(1000000ull * firstVideo->scale / firstVideo->rate);
    ok = ok && PutU32(usPerFrame);
    // Positions of dwMaxBytesPerSec, dwTotalFrames and dwSuggestedBufferSize are kept for Close;
    // padding granularity, flags, initial frames and the stream count written beside them are
    // final now.
    m_nMaxBytesPerSecPos = m_nPos;
    // Always marked interleaved; the has-index flag follows writeIndex.
    ok = ok && PutU32(0) && PutU32(0) && PutU32(kAvifIsInterleaved | (options.writeIndex ? kAvifHasIndex : 0));
    m_nTotalFramesPos = m_nPos;
    ok = ok && PutU32(0) && PutU32(0) && PutU32(static_cast<std::uint32_t>(streams.size()));
    m_nSuggestedBufferPos = m_nPos;
    ok = ok && PutU32(0);
    ok = ok && PutU32(firstVideo ? static_cast<std::uint32_t>(firstVideo->width) : 0);
    ok = ok && PutU32(firstVideo ? static_cast<std::uint32_t>(firstVideo->height) : 0);
    ok = ok && PutU32(0) && PutU32(0) && PutU32(0) && PutU32(0);

    for (const CStream& s : streams) {
        CStreamState state;
        state.desc = s;
        // The strf payload is a 40-byte bitmap header for video, a 16-byte PCM wave format for
        // audio and nothing for text, plus formatExtra; the chunk adds 8 header bytes and a pad
        // byte when odd. E.g. audio with 1 extra byte: payload 17, chunk 26.
        std::uint32_t formatSize = 0;
        if (s.type == STREAM_VIDEO)
            formatSize = 40;
        else if (s.type == STREAM_AUDIO)
            formatSize = 16;
        formatSize += static_cast<std::uint32_t>(s.formatExtra.size());
        const bool hasFormat = s.type != STREAM_TEXT || s.textFormat;
        const std::uint32_t formatChunk = hasFormat ? 8 + formatSize + (formatSize & 1) : 0;

        // The strl size is 4 for its type, 8 for the strh header, 56 of strh payload and the strf
        // chunk, so it must match exactly what the loop writes after it.
        ok = ok && PutId("LIST") && PutU32(4 + 8 + 56 + formatChunk) && PutId("strl");
        ok = ok && PutId("strh") && PutU32(56);
        const char* fcc = s.type == STREAM_VIDEO ? "vids" : s.type == STREAM_AUDIO ? "auds" : "txts";
        ok = ok && PutId(fcc) && Put(s.handler, 4);
        ok = ok && PutU32(0) && PutU16(0) && PutU16(0) && PutU32(0); // flags, priority, language, initial
        ok = ok && PutU32(s.scale) && PutU32(s.rate) && PutU32(0);   // scale, rate, start
        // dwLength and dwSuggestedBufferSize are placeholders patched by Close from the counts
        // this stream gathers.
        state.lengthFieldPos = m_nPos;
        ok = ok && PutU32(0);
        state.suggestedFieldPos = m_nPos;
        ok = ok && PutU32(0) && PutU32(0xFFFFFFFFu); // suggested buffer, quality
        // dwSampleSize is the block size for audio, so each audio chunk holds whole sample frames;
        // 0 for video and text makes each chunk one sample.
        ok = ok && PutU32(s.type == STREAM_AUDIO ? s.scale : 0);
        // rcFrame: left and top 0, right and bottom the picture size, each 16 bits.
        ok = ok && PutU16(0) && PutU16(0);
        ok = ok && PutU16(static_cast<std::uint16_t>(s.type == STREAM_VIDEO ? s.width : 0));
        ok = ok && PutU16(static_cast<std::uint16_t>(s.type == STREAM_VIDEO ? s.height : 0));

        if (hasFormat) {
            ok = ok && PutId("strf") && PutU32(formatSize);
            if (s.type == STREAM_VIDEO) {
                // Bitmap header of 40 bytes: its size, width, height, 1 plane, 24 bits, the
                // handler as compression, image size width × height × 3, then four resolution and
                // palette fields left 0.
                ok = ok && PutU32(40) && PutU32(static_cast<std::uint32_t>(s.width))
                     && PutU32(static_cast<std::uint32_t>(s.height)) && PutU16(1) && PutU16(24)
                     && Put(s.handler, 4)
                     && PutU32(static_cast<std::uint32_t>(s.width) * static_cast<std::uint32_t>(s.height) * 3u)
                     && PutU32(0) && PutU32(0) && PutU32(0) && PutU32(0);
            } else if (s.type == STREAM_AUDIO) {
                // Wave format: tag 1 for PCM, channels, sample rate, bytes per second, block align
                // and bits, 2+2+4+4+2+2 = 16 bytes, matching formatSize.
                const std::uint16_t blockAlign = static_cast<std::uint16_t>(s.channels * s.bitsPerSample / 8);
                ok = ok && PutU16(1) && PutU16(static_cast<std::uint16_t>(s.channels))
                     && PutU32(static_cast<std::uint32_t>(s.samplesPerSec))
                     && PutU32(static_cast<std::uint32_t>(s.samplesPerSec) * blockAlign) && PutU16(blockAlign)
                     && PutU16(static_cast<std::uint16_t>(s.bitsPerSample));
            }
            ok = ok && Put(s.formatExtra.data(), s.formatExtra.size());
            // The pad byte keeps the next chunk at an even offset; formatChunk counts it in the
            // strl size, but the strf size leaves it out.
            if (formatSize & 1)
                ok = ok && Put("", 1);
        }
        m_streams.push_back(state);
    }

    // JUNK lies inside hdrl, so the patched hdrl size includes it; the zeros carry the pad byte
    // when junkSize is odd.
    if (options.junkSize) {
        ok = ok && PutId("JUNK") && PutU32(options.junkSize);
        const std::vector<char> zeros(options.junkSize + (options.junkSize & 1), 0);
        ok = ok && Put(zeros.data(), zeros.size());
    }
    // The hdrl size counts from just after its size field up to hdrlEnd: hdrlEnd − (m_nHdrlSizePos
    // + 4).
    const std::uint64_t hdrlEnd = m_nPos;
    ok = ok && PutId("LIST");
    m_nMoviSizePos = m_nPos;
    ok = ok && PutU32(0);
    // Index offsets are measured from the "movi" type, so the first chunk's header sits at offset
    // 4.
    m_nMoviPos = m_nPos;
    ok = ok && PutId("movi");
    // The patch moves the stream position back into the header, so it must seek back to m_nPos
    // before chunks are appended.
    if (ok)
        ok = PatchU32(m_nHdrlSizePos, static_cast<std::uint32_t>(hdrlEnd - m_nHdrlSizePos - 4))
             && std::fseek(m_pFile, static_cast<long>(m_nPos), SEEK_SET) == 0;
    // After a failure the handle is closed and IsOpen is false, so a half-written header can never
    // be finished by Close.
    if (!ok) {
        Abandon();
        return false;
    }
    return true;
}

// The index offset is from m_nMoviPos to the chunk's header, and the indexed length leaves out the
// pad byte. m_nLargestChunk counts every chunk, indexed or not; a failed write adds no index entry
// and leaves it unchanged.
bool CAVIWriter::WriteChunk(const char id[4], const void* data, std::uint32_t size, std::uint32_t indexFlags,
                            bool addToIndex)
{
    if (!m_pFile)
        return Fail("no file is open");
    const std::uint64_t header = m_nPos;
    if (!PutId(id) || !PutU32(size) || !Put(data, size))
        return false;
    if ((size & 1) && !Put("", 1))
        return false;
    if (size > m_nLargestChunk)
        m_nLargestChunk = size;
    if (addToIndex)
        AddIndexEntry(id, indexFlags, static_cast<std::uint32_t>(header - m_nMoviPos), size);
    return true;
}

// No header, pad or index entry, but m_nPos still advances, so later index offsets and the movi
// size include these bytes.
bool CAVIWriter::WriteRaw(const void* data, std::size_t size)
{
    return Put(data, size);
}

// Needs no open file; Close writes the entries in the order they were added, and only when
// writeIndex is set.
void CAVIWriter::AddIndexEntry(const char id[4], std::uint32_t flags, std::uint32_t offset, std::uint32_t length)
{
    CIndexEntry entry;
    std::memcpy(entry.id, id, 4);
    entry.flags = flags;
    entry.offset = offset;
    entry.length = length;
    m_index.push_back(entry);
}

// Checks the stream index and that the call's type matches the stream's declared type before
// writing. The chunk count, byte total and largest chunk feed dwLength, dwSuggestedBufferSize and
// the bytes-per-second sum in Close.
bool CAVIWriter::WriteStreamChunk(int stream, EStreamType type, const char suffix[2], const void* data,
                                  std::uint32_t size, std::uint32_t flags)
{
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
        return Fail("no stream " + std::to_string(stream));
    CStreamState& state = m_streams[static_cast<std::size_t>(stream)];
    if (state.desc.type != type)
        return Fail("stream " + std::to_string(stream) + " has another type");
    const std::string id = ChunkId(stream, suffix);
    if (!WriteChunk(id.c_str(), data, size, flags))
        return false;
    state.chunks++;
    state.bytes += size;
    if (size > state.largest)
        state.largest = size;
    return true;
}

// Non-key pictures get flags 0; audio and text chunks are always marked key.
bool CAVIWriter::WriteVideo(int stream, const void* data, std::uint32_t size, bool keyPicture)
{
    return WriteStreamChunk(stream, STREAM_VIDEO, "dc", data, size, keyPicture ? INDEX_KEY : 0);
}

bool CAVIWriter::WriteAudio(int stream, const void* data, std::uint32_t size)
{
    return WriteStreamChunk(stream, STREAM_AUDIO, "wb", data, size, INDEX_KEY);
}

bool CAVIWriter::WriteText(int stream, const void* data, std::uint32_t size)
{
    return WriteStreamChunk(stream, STREAM_TEXT, "tx", data, size, INDEX_KEY);
}

// Order matters: idx1 is appended while the position is still the file's end, the patches come
// after it, and the file is closed before it is cut, since resize_file works on the path.
bool CAVIWriter::Close()
{
    if (!m_pFile)
        return Fail("no file is open");
    const std::uint64_t moviEnd = m_nPos;
    bool ok = true;
    if (m_options.writeIndex) {
        // The idx1 size is 16 bytes per entry: id, flags, offset and length. The loop stops at the
        // first failed write.
        ok = PutId("idx1") && PutU32(static_cast<std::uint32_t>(m_index.size() * 16));
        for (const CIndexEntry& e : m_index) {
            if (!ok)
                break;
            ok = PutId(e.id) && PutU32(e.flags) && PutU32(e.offset) && PutU32(e.length);
        }
    }
    const std::uint64_t fileEnd = m_nPos;

    // Sizes and counts known only now.
    std::uint32_t frontFrames = 0;
    // frontFrames is the chunk count of the first video stream, the same stream whose frame period
    // Open put in the main header.
    double bytesPerSec = 0;
    bool seenVideo = false;
    for (const CStreamState& s : m_streams) {
        if (s.desc.type == STREAM_VIDEO && !seenVideo) {
            frontFrames = s.chunks;
            seenVideo = true;
        }
        // Audio length is in sample frames: bytes / blockAlign, e.g. 16000 bytes of 16-bit mono
        // give 8000. Other streams, and audio with scale 0, count chunks.
        ok = ok && PatchU32(s.lengthFieldPos, s.desc.type == STREAM_AUDIO && s.desc.scale
                                                  ? static_cast<std::uint32_t>(s.bytes / s.desc.scale)
                                                  : s.chunks);
        ok = ok && PatchU32(s.suggestedFieldPos, s.largest);
        // Video adds its mean chunk size times frames per second; e.g. 300 chunks of 3000000 bytes
        // in all at 30000/1000 give 10000 × 30 = 300000. Audio adds its rate, equal to bytes per
        // second; text adds nothing.
        if (s.desc.type == STREAM_VIDEO && s.chunks && s.desc.rate)
            bytesPerSec += static_cast<double>(s.bytes) * s.desc.rate / s.desc.scale / s.chunks;
        else if (s.desc.type == STREAM_AUDIO)
            bytesPerSec += s.desc.rate;
    }
    ok = ok && PatchU32(m_nMaxBytesPerSecPos, static_cast<std::uint32_t>(bytesPerSec));
    ok = ok && PatchU32(m_nTotalFramesPos, frontFrames);
    // The added 8 covers a chunk header, so the hint holds the largest whole chunk.
    ok = ok && PatchU32(m_nSuggestedBufferPos, m_nLargestChunk + 8);
    // The RIFF size counts everything after the first 8 bytes, idx1 included; the movi size runs
    // from the "movi" type to the last chunk, leaving idx1 out.
    if (!m_options.leaveSizesZero) {
        ok = ok && PatchU32(m_nMoviSizePos, static_cast<std::uint32_t>(moviEnd - m_nMoviPos));
        ok = ok && PatchU32(4, static_cast<std::uint32_t>(fileEnd - 8));
    }

    // fclose flushes the buffer, so a write error may surface only here; it is recorded only when
    // nothing failed before, keeping the first message.
    if (std::fclose(m_pFile) != 0 && ok)
        ok = Fail("cannot write " + m_strPath + ": " + std::strerror(errno));
    m_pFile = nullptr;
    // Freed only after fclose, since until then the stream used it as its buffer.
    m_buffer.clear();
    m_buffer.shrink_to_fit();

    // cutPercent in (0, 100) overrides truncateAt; e.g. a 1000000-byte file at 25 is cut to
    // 250000. The cut happens only when every earlier step succeeded, and it only ever shortens
    // the file.
    std::uint64_t cutAt = m_options.truncateAt;
    if (m_options.cutPercent > 0 && m_options.cutPercent < 100)
        cutAt = static_cast<std::uint64_t>(static_cast<double>(fileEnd) * m_options.cutPercent / 100.0);
    if (ok && cutAt && cutAt < fileEnd) {
        std::error_code error;
        std::filesystem::resize_file(m_strPath, cutAt, error);
        if (error)
            ok = Fail("cannot cut " + m_strPath + ": " + error.message());
    }
    return ok;
}
