#include "evidence/ClipExport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include "evidence/ClipExportShare.h"
#include "evidence/Sha256.h"
#include "evidence/Track.h"
#include "media/AVIExtractor.h"
#include "media/CameraTime.h"
#include "media/PictureTime.h"
#include "media/RecordingJoin.h"

namespace fs = std::filesystem;

namespace {

// The player's read buffer size: chunks larger than this are not read.
constexpr int kReadCapacity = 1048576;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Calls visit(type, nal, size) for each NAL unit of an access unit in start-code form, up to and
// including its first slice: what comes before the picture data tells all we need, and the
// picture data is not scanned.
template <typename Visit>
void ForEachNalToFirstSlice(const std::uint8_t* data, std::size_t size, Visit visit)
{
    auto nextStart = [&](std::size_t from) {
        for (std::size_t k = from; k + 3 <= size; ++k) {
            if (data[k + 2] > 1)
                k += 2; // no start code can end in this byte's window
            else if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        }
        return size;
    };
    std::size_t i = nextStart(0);
    while (i < size) {
        const std::size_t begin = i + 3;
        const int type = begin < size ? data[begin] & 0x1f : 0;
        if (type >= 1 && type <= 5) {
            visit(type, data + begin, size - begin);
            return;
        }
        std::size_t end = nextStart(begin);
        const std::size_t next = end;
        while (end > begin && data[end - 1] == 0) // the zeros belong to the next start code
            --end;
        if (end > begin)
            visit(type, data + begin, end - begin);
        i = next;
    }
}

bool IsKeyPicture(const std::uint8_t* data, std::size_t size)
{
    bool key = false;
    ForEachNalToFirstSlice(data, size, [&](int type, const std::uint8_t*, std::size_t) { key = key || type == 5; });
    return key;
}

// The sequence and picture parameter sets of an access unit, in start-code form; empty when it has none.
std::string ParameterSets(const std::uint8_t* data, std::size_t size)
{
    std::string sps, pps;
    ForEachNalToFirstSlice(data, size, [&](int type, const std::uint8_t* nal, std::size_t length) {
        std::string* to = type == 7 ? &sps : type == 8 ? &pps : nullptr;
        if (to && to->empty())
            to->append("\0\0\0\1", 4).append(reinterpret_cast<const char*>(nal), length);
    });
    return sps.empty() || pps.empty() ? std::string() : sps + pps;
}

// A payload the player does not decode as H.264 (a JPEG still).
bool IsJpeg(const std::uint8_t* data, int size) { return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff; }

// One recording of the span, as its headers and index describe it.
struct CSource {
    std::string m_strPath;
    std::int64_t m_llFirstFrame = 0; // its frame 0 on the joined timeline
    int m_nFrames = 0;               // front frames
    int m_nFrameRate[2] = {0, 0};    // front, rear (0: no rear camera)
    int m_nSize[2][2] = {};
    int m_nBits = 0;                 // sound: bits per sample and samples per second (0: none)
    int m_nRate = 0;
    std::int64_t m_llFileSize = 0;   // when the export began
    bool m_bStartKnown = false;      // the UTC time of its frame 0: its name, else its first fix
    std::int64_t m_llStartUtcMs = 0;
};

// Where a chunk starts and what was counted before it, so a second pass can start there.
struct CChunkMark {
    std::int64_t m_llPos = 0;
    int m_nKind = PACKET_OTHER;
    int m_nFront = 0;
    int m_nRear = 0;
    std::int64_t m_llSamples = 0;
    int m_nSamples = 0; // the chunk's own samples (sound)
};

// The UTC time of a recording's frame 0: the camera's clock in its name, else its first valid fix
// less the time of the picture it came with. False when neither is there.
bool FindStartUtcMs(const CSource& source, std::uint8_t* buffer, std::int64_t* ms)
{
    std::int64_t seconds = 0;
    if (RecordingNameUtc(source.m_strPath, &seconds)) {
        *ms = seconds * 1000;
        return true;
    }
    CAVIExtractor reader;
    if (reader.Open(source.m_strPath.c_str(), nullptr) == 0)
        return false;
    int front = 0;
    char id[4];
    for (int size = kReadCapacity; reader.ReadChunk(id, buffer, &size) >= 0; size = kReadCapacity) {
        const int kind = CAVIExtractor::ClassifyChunk(id);
        front += kind == PACKET_FRONT_VIDEO;
        CGPSData fix;
        if (kind != PACKET_TEXT)
            continue;
        buffer[size] = 0;
        if (ParseValidFix(reinterpret_cast<const char*>(buffer), size, &fix) && FixUtcSeconds(fix, &seconds)) {
            *ms = seconds * 1000 - PictureTimeMs(front - 1, source.m_nFrameRate[0]);
            return true;
        }
    }
    return false;
}

// The process's file mode mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t ProcessUmask()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned mask = 022;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    }
    if (status)
        std::fclose(status);
    return static_cast<mode_t>(mask);
}

// Files written under temporary names in the target folder; removed unless all were renamed.
class CTempFiles {
public:
    ~CTempFiles() { RemoveAll(); }

    // Creates an empty temporary file beside target; false with a reason when it cannot.
    bool Create(const std::string& target, std::string* temp, std::string* error)
    {
        const fs::path path(target);
        const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            *error = target + ": " + std::strerror(errno);
            return false;
        }
        // mkstemp makes the file private; the export gets the permissions of any new file.
        fchmod(fd, 0666 & ~ProcessUmask());
        close(fd);
        m_arrFiles.push_back({pattern, target});
        *temp = pattern;
        return true;
    }

    // Renames every file to its target; on a failure removes those already renamed.
    bool Commit(std::string* error)
    {
        std::vector<std::string> done;
        for (const auto& [temp, target] : m_arrFiles) {
            if (std::rename(temp.c_str(), target.c_str()) != 0) {
                *error = target + ": " + std::strerror(errno);
                for (const std::string& path : done)
                    std::remove(path.c_str());
                return false;
            }
            done.push_back(target);
        }
        m_arrFiles.clear();
        return true;
    }

    void RemoveAll()
    {
        for (const auto& file : m_arrFiles)
            std::remove(file.first.c_str());
        m_arrFiles.clear();
    }

private:
    std::vector<std::pair<std::string, std::string>> m_arrFiles; // temporary name, target
};

// Writes text to path (a temporary name); an error names target, the file the user asked for.
bool WriteText(const std::string& path, const std::string& target, const std::string& text, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        *error = target + ": " + std::strerror(errno);
    return ok;
}

// The MP4 being written: the muxer, its streams and the AAC encoder.
class CClipWriter {
public:
    ~CClipWriter()
    {
        avcodec_free_context(&m_pAudio);
        av_frame_free(&m_pFrame);
        av_packet_free(&m_pPacket);
        if (m_pFormat) {
            avio_closep(&m_pFormat->pb);
            avformat_free_context(m_pFormat);
        }
    }

    bool Open(const std::string& path, std::string* error)
    {
        m_pPacket = av_packet_alloc();
        const int rc = avformat_alloc_output_context2(&m_pFormat, nullptr, "mp4", path.c_str());
        if (rc < 0 || !m_pPacket) {
            *error = "cannot set up the MP4 writer: " + AvError(rc);
            return false;
        }
        return true;
    }

    // A video stream whose packets are access units in start-code form; parameterSets likewise.
    // Players show the titled default track first: the front camera.
    int AddVideo(int width, int height, int frameRate, const std::string& parameterSets, const char* title)
    {
        AVStream* stream = NewTitledStream(title);
        if (!stream)
            return -1;
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_H264;
        stream->codecpar->width = width;
        stream->codecpar->height = height;
        stream->codecpar->extradata = static_cast<std::uint8_t*>(av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!stream->codecpar->extradata)
            return -1;
        std::memcpy(stream->codecpar->extradata, parameterSets.data(), parameterSets.size());
        stream->codecpar->extradata_size = static_cast<int>(parameterSets.size());
        stream->time_base = AVRational{1, frameRate};
        stream->avg_frame_rate = AVRational{frameRate, 1};
        m_arrTimeBase.push_back(stream->time_base);
        return stream->index;
    }

    // A video stream of pictures encoded by encoder (opened), whose packets go to WriteEncoded.
    int AddEncodedVideo(const AVCodecContext* encoder, const char* title)
    {
        AVStream* stream = NewTitledStream(title);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
            return -1;
        stream->time_base = encoder->time_base;
        stream->avg_frame_rate = av_inv_q(encoder->time_base);
        m_arrTimeBase.push_back(encoder->time_base);
        return stream->index;
    }

    bool WriteEncoded(int stream, AVPacket* packet, std::string* error)
    {
        av_packet_ref(m_pPacket, packet);
        return Write(stream, error);
    }

    bool AddSound(int sampleRate, std::string* error)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        m_pAudio = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_pFrame = av_frame_alloc();
        if (!m_pAudio || !m_pFrame) {
            *error = "FFmpeg's AAC encoder is missing";
            return false;
        }
        m_pAudio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_pAudio->sample_rate = sampleRate;
        av_channel_layout_default(&m_pAudio->ch_layout, 1);
        // Enough for speech and road noise; the encoder's limit is 6144 bits per 1024 samples.
        m_pAudio->bit_rate = std::min<std::int64_t>(64000, 4LL * sampleRate);
        m_pAudio->time_base = AVRational{1, sampleRate};
        if (m_pFormat->oformat->flags & AVFMT_GLOBALHEADER)
            m_pAudio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(m_pAudio, codec, nullptr);
        AVStream* stream = rc < 0 ? nullptr : NewTitledStream(nullptr);
        if (stream)
            rc = avcodec_parameters_from_context(stream->codecpar, m_pAudio);
        if (rc < 0 || !stream) {
            *error = "cannot set up the AAC encoder: " + AvError(rc);
            return false;
        }
        stream->time_base = m_pAudio->time_base;
        m_nAudioStream = stream->index;
        m_arrTimeBase.push_back(stream->time_base);
        m_pFrame->format = AV_SAMPLE_FMT_FLTP;
        m_pFrame->sample_rate = sampleRate;
        av_channel_layout_default(&m_pFrame->ch_layout, 1);
        return true;
    }

    // Writes the header to path (a temporary name); errors name target, the file the user asked for.
    bool Start(const std::string& path, const std::string& target, const std::string& creationTime, std::string* error)
    {
        m_strTarget = target;
        if (!creationTime.empty())
            av_dict_set(&m_pFormat->metadata, "creation_time", creationTime.c_str(), 0);
        // The index (moov) goes before the pictures at the end, so that a browser starts playing
        // before it has the whole file.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        int rc = avio_open(&m_pFormat->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc >= 0)
            rc = avformat_write_header(m_pFormat, &options);
        av_dict_free(&options);
        if (rc < 0) {
            *error = target + ": " + AvError(rc);
            return false;
        }
        return true;
    }

    bool WriteVideo(int stream, const std::uint8_t* data, int size, std::int64_t pts, bool key, std::string* error)
    {
        if (av_new_packet(m_pPacket, size) < 0) {
            *error = "out of memory";
            return false;
        }
        std::memcpy(m_pPacket->data, data, static_cast<std::size_t>(size));
        m_pPacket->pts = m_pPacket->dts = pts;
        m_pPacket->duration = 1;
        if (key)
            m_pPacket->flags |= AV_PKT_FLAG_KEY;
        return Write(stream, error);
    }

    // Appends mono samples (-1..1) to the sound; whole encoder frames are encoded at once.
    bool PushSound(const float* samples, std::size_t count, std::string* error)
    {
        m_arrPending.insert(m_arrPending.end(), samples, samples + count);
        const std::size_t frame = static_cast<std::size_t>(m_pAudio->frame_size);
        std::size_t used = 0;
        while (m_arrPending.size() - used >= frame) {
            if (!EncodeSound(m_arrPending.data() + used, frame, error))
                return false;
            used += frame;
        }
        m_arrPending.erase(m_arrPending.begin(), m_arrPending.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    }

    bool Finish(std::string* error)
    {
        if (m_pAudio) {
            if (!m_arrPending.empty() && !EncodeSound(m_arrPending.data(), m_arrPending.size(), error))
                return false;
            m_arrPending.clear();
            if (!Drain(true, error))
                return false;
        }
        int rc = av_write_trailer(m_pFormat);
        if (rc >= 0)
            rc = avio_closep(&m_pFormat->pb);
        if (rc < 0) {
            *error = m_strTarget + ": cannot finish the MP4: " + AvError(rc);
            return false;
        }
        return true;
    }

private:
    AVStream* NewTitledStream(const char* title)
    {
        AVStream* stream = avformat_new_stream(m_pFormat, nullptr);
        if (!stream)
            return nullptr;
        // The first of each kind is the default; the title names the camera in players' track lists.
        bool first = true;
        for (unsigned i = 0; i + 1 < m_pFormat->nb_streams; ++i)
            first = first && m_pFormat->streams[i]->codecpar->codec_type != (title ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
        stream->disposition = first ? AV_DISPOSITION_DEFAULT : 0;
        if (title) {
            av_dict_set(&stream->metadata, "title", title, 0);
            av_dict_set(&stream->metadata, "handler_name", title, 0);
        }
        return stream;
    }

    bool EncodeSound(const float* samples, std::size_t count, std::string* error)
    {
        m_pFrame->nb_samples = static_cast<int>(count);
        int rc = av_frame_get_buffer(m_pFrame, 0);
        if (rc >= 0) {
            std::memcpy(m_pFrame->data[0], samples, count * sizeof(float));
            m_pFrame->pts = m_llSoundPts;
            m_llSoundPts += static_cast<std::int64_t>(count);
            rc = avcodec_send_frame(m_pAudio, m_pFrame);
        }
        av_frame_unref(m_pFrame);
        m_pFrame->format = AV_SAMPLE_FMT_FLTP;
        m_pFrame->sample_rate = m_pAudio->sample_rate;
        av_channel_layout_default(&m_pFrame->ch_layout, 1);
        if (rc < 0) {
            *error = "AAC encoding failed: " + AvError(rc);
            return false;
        }
        return Drain(false, error);
    }

    bool Drain(bool flush, std::string* error)
    {
        if (flush)
            avcodec_send_frame(m_pAudio, nullptr);
        for (;;) {
            const int rc = avcodec_receive_packet(m_pAudio, m_pPacket);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                *error = "AAC encoding failed: " + AvError(rc);
                return false;
            }
            if (!Write(m_nAudioStream, error))
                return false;
        }
    }

    bool Write(int stream, std::string* error)
    {
        m_pPacket->stream_index = stream;
        av_packet_rescale_ts(m_pPacket, m_arrTimeBase[static_cast<std::size_t>(stream)], m_pFormat->streams[stream]->time_base);
        const int rc = av_interleaved_write_frame(m_pFormat, m_pPacket);
        if (rc < 0) {
            *error = m_strTarget + ": cannot write the MP4: " + AvError(rc);
            return false;
        }
        return true;
    }

    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pAudio = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    std::vector<AVRational> m_arrTimeBase; // ours, per stream, before the muxer chose its own
    int m_nAudioStream = -1;
    std::string m_strTarget;
    std::int64_t m_llSoundPts = 0;
    std::vector<float> m_arrPending;
};

// Everything one export needs while it runs.
class CExportRun {
public:
    CExportRun(const CClipRequest& request, CClipResult* result, const CClipExporter::ProgressFn& progress,
               const std::atomic<bool>* cancel)
        : m_request(request), m_pResult(result), m_progress(progress), m_pCancel(cancel), m_buffer(new std::uint8_t[kReadCapacity + 1])
    {
    }

    ~CExportRun() { StopHashing(); }

    EClipExportResult Run();

private:
    EClipExportResult Fail(EClipExportResult code, const std::string& why)
    {
        m_pResult->m_strError = why;
        return code;
    }
    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }
    void Report(double exported);
    void StopHashing()
    {
        m_bStopHashing = true;
        if (m_hashThread.joinable())
            m_hashThread.join();
    }

    EClipExportResult OpenSources();
    EClipExportResult CheckOutputs();
    EClipExportResult FindStart();
    EClipExportResult CopySpan();
    EClipExportResult CopyRecording(std::size_t index, const CChunkMark& from, std::string* error);
    // Why reading a recording stopped before its end, from what the file is now.
    std::string WhyStopped(const CSource& source, std::int64_t position, int readError = 0) const;
    // A recording that stopped at its frame: a failure, or the clip's new end when what was read is kept.
    EClipExportResult StopAt(const CSource& source, int frame, const std::string& why);
    std::vector<std::string> Caption(std::int64_t frame);
    // The samples of a sound chunk (and the silence before it, if it starts late) are held back.
    void PushSound(const CSource& source, const std::uint8_t* data, int size, std::int64_t firstSample);
    void PushSilence(std::int64_t count);
    // Encodes the sound held back up to joined sample limit; the rest waits for its pictures.
    bool ReleaseSound(std::int64_t limit, std::string* error);

    const CClipRequest& m_request;
    CClipResult* m_pResult;
    const CClipExporter::ProgressFn& m_progress;
    const std::atomic<bool>* m_pCancel;
    std::unique_ptr<std::uint8_t[]> m_buffer;

    std::vector<CSource> m_arrSources;
    std::int64_t m_llTotalFrames = 0;
    int m_nFrameRate = 0;     // front
    int m_nRearRate = 0;
    int m_nSoundRate = 0;     // 0: no sound in any source
    std::size_t m_nFirstSource = 0;
    std::int64_t m_llStartFrame = 0, m_llEndFrame = 0; // joined front frames [start, end) read
    std::int64_t m_llOutStartFrame = 0; // the first written: the key picture, or the start itself when encoded again
    int m_nRearStart = -1;    // rear frame of the first source the rear camera starts at
    CChunkMark m_startMark;   // where the copy starts in the first source
    std::string m_strFrontSets, m_strRearSets;
    std::string m_strCreationTime;

    std::string m_strMp4Temp;
    CTempFiles m_temps;
    CClipWriter m_writer;
    int m_nFrontStream = -1, m_nRearStream = -1;
    std::int64_t m_llLastRearPts = INT64_MIN;
    CSharePictures m_share;
    std::vector<std::pair<std::int64_t, CGPSData>> m_arrShareFixes; // the picture on screen, its fix
    std::size_t m_nCaptionFix = 0;
    std::int64_t m_llSoundNext = 0, m_llSoundEnd = 0; // joined sample numbers
    // Sound read ahead of the pictures is held back until they are read: a recording that stops
    // early must not leave sound past its last picture.
    std::vector<float> m_arrHeld;
    std::int64_t m_llHeldStart = 0;
    std::vector<float> m_arrSamples;
    std::vector<CTrackSegment> m_arrTrack;

    std::thread m_hashThread;
    std::atomic<bool> m_bStopHashing{false};
    std::atomic<std::int64_t> m_llHashed{0};
    std::int64_t m_llHashTotal = 0;
    std::vector<std::string> m_arrHashes;
    std::string m_strHashError;
    std::atomic<bool> m_bHashDone{false};
    double m_dReported = -1;
};

void CExportRun::Report(double exported)
{
    if (!m_progress)
        return;
    double done = exported;
    if (m_request.m_bSha256 && m_llHashTotal > 0)
        done = std::min(done, static_cast<double>(m_llHashed.load()) / static_cast<double>(m_llHashTotal));
    done = std::clamp(done, 0.0, 1.0);
    if (done >= m_dReported + 0.005 || (done == 1.0 && m_dReported < 1.0)) {
        m_dReported = done;
        m_progress(done);
    }
}

EClipExportResult CExportRun::OpenSources()
{
    if (m_request.m_arrSources.empty())
        return Fail(CLIP_EXPORT_NOT_OPENED, "no recording given");
    for (const std::string& path : m_request.m_arrSources) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return Fail(CLIP_EXPORT_NOT_OPENED, path + (fs::exists(path, ec) ? ": not a regular file" : ": no such file"));
        CAVIExtractor reader;
        CMediaInfo info;
        if (reader.Open(path.c_str(), &info) == 0)
            return Fail(CLIP_EXPORT_NOT_OPENED, path + ": not a recording (no readable AVI headers)");
        CSource source;
        source.m_strPath = path;
        source.m_llFirstFrame = m_llTotalFrames;
        source.m_nFrames = info.frameCount[0];
        const int rate = info.frameRate[0];
        source.m_nFrameRate[0] = rate;
        source.m_nFrameRate[1] = reader.GetVideoStreamCount() > 1 ? std::max(info.frameRate[1], 1) : 0;
        reader.GetVideoSize(source.m_nSize[0], 0);
        reader.GetVideoSize(source.m_nSize[1], 1);
        reader.GetAudioFormat(&source.m_nBits, &source.m_nRate);
        source.m_llFileSize = static_cast<std::int64_t>(fs::file_size(path, ec));
        if (source.m_nBits != 8 && source.m_nBits != 16)
            source.m_nRate = 0; // no sound we can read
        if (rate <= 0 || source.m_nSize[0][0] <= 0 || source.m_nSize[0][1] <= 0)
            return Fail(CLIP_EXPORT_NOT_OPENED, path + ": the front camera has no frame rate or picture size");
        if (!m_arrSources.empty()) {
            const CSource& first = m_arrSources.front();
            if (rate != first.m_nFrameRate[0] || source.m_nFrameRate[1] != first.m_nFrameRate[1]
                || std::memcmp(source.m_nSize, first.m_nSize, sizeof source.m_nSize) != 0
                || (source.m_nRate && m_nSoundRate && source.m_nRate != m_nSoundRate))
                return Fail(CLIP_EXPORT_NOT_OPENED, path + ": its cameras or sound differ from " + BaseName(first.m_strPath)
                                                        + "'s, so the two cannot be joined in one clip");
        }
        m_nFrameRate = rate;
        m_nRearRate = source.m_nFrameRate[1];
        if (source.m_nRate)
            m_nSoundRate = source.m_nRate;
        m_llTotalFrames += std::max(source.m_nFrames, 0);
        source.m_bStartKnown = FindStartUtcMs(source, m_buffer.get(), &source.m_llStartUtcMs);
        m_arrSources.push_back(source);
        m_llHashTotal += source.m_llFileSize;
    }
    // Recordings are joined only as the camera wrote them: each after the one before, in time.
    for (std::size_t i = 1; i < m_arrSources.size(); ++i) {
        const CSource& before = m_arrSources[i - 1];
        const CSource& after = m_arrSources[i];
        const std::string pair = BaseName(after.m_strPath) + " does not follow " + BaseName(before.m_strPath);
        if (!before.m_bStartKnown || !after.m_bStartKnown)
            return Fail(CLIP_EXPORT_NOT_CONSECUTIVE, pair + ": the time of " + BaseName((before.m_bStartKnown ? after : before).m_strPath)
                                                         + " is unknown (no time in its name and no GPS fix)");
        const std::int64_t durationMs = static_cast<std::int64_t>(before.m_nFrames) * 1000 / before.m_nFrameRate[0];
        const std::int64_t gapMs = after.m_llStartUtcMs - (before.m_llStartUtcMs + durationMs);
        if (!RecordingFollows(before.m_llStartUtcMs, durationMs, after.m_llStartUtcMs))
            return Fail(CLIP_EXPORT_NOT_CONSECUTIVE,
                        pair + ": it starts " + std::to_string(std::abs(gapMs) / 1000) + " s " + (gapMs < 0 ? "before" : "after")
                            + " that one ends; recordings are joined only in time order, each starting within "
                            + std::to_string(kRecordingJoinMs / 1000) + " s of the end of the one before");
    }
    return CLIP_EXPORT_OK;
}

EClipExportResult CExportRun::CheckOutputs()
{
    // The export must never take the place of the evidence it is made from.
    std::vector<std::string> outputs = {m_request.m_strOutPath};
    for (const char* suffix : {".gpx", ".kml", ".sha256.txt", ".sources.sha256.txt"})
        outputs.push_back(CClipExporter::BesidePath(m_request.m_strOutPath, suffix));
    for (const std::string& output : outputs) {
        for (const std::string& source : m_request.m_arrSources) {
            std::error_code ec;
            if (fs::equivalent(output, source, ec) || output == source)
                return Fail(CLIP_EXPORT_WRITE_FAILED, output + ": is one of the recordings exported; choose another name");
        }
        std::error_code ec;
        if (fs::is_directory(output, ec))
            return Fail(CLIP_EXPORT_WRITE_FAILED, output + ": is a folder");
    }
    return CLIP_EXPORT_OK;
}

EClipExportResult CExportRun::FindStart()
{
    if (m_request.m_llToMs <= m_request.m_llFromMs)
        return Fail(CLIP_EXPORT_BAD_SPAN, "the end of the span must lie after its start");
    // Times far past the end are taken as just past it, so that frame numbers cannot overflow.
    const std::int64_t pastEndMs = m_llTotalFrames * 1000 / m_nFrameRate + 1000;
    const std::int64_t fromMs = std::clamp<std::int64_t>(m_request.m_llFromMs, 0, pastEndMs);
    const std::int64_t toMs = std::clamp<std::int64_t>(m_request.m_llToMs, 0, pastEndMs);
    // The picture on screen at the start time: a mark set on a picture names that picture.
    const std::int64_t markFrame = PictureAtMs(fromMs, m_nFrameRate);
    if (markFrame >= m_llTotalFrames)
        return Fail(CLIP_EXPORT_BAD_SPAN, "the span starts at " + std::to_string(m_request.m_llFromMs) + " ms, past the end of the recordings ("
                                              + std::to_string(m_llTotalFrames * 1000 / m_nFrameRate) + " ms)");
    m_llEndFrame = std::min(m_llTotalFrames, CeilDiv(toMs * m_nFrameRate, 1000));
    while (m_arrSources[m_nFirstSource].m_llFirstFrame + m_arrSources[m_nFirstSource].m_nFrames <= markFrame)
        ++m_nFirstSource;
    const CSource& source = m_arrSources[m_nFirstSource];
    const int mark = static_cast<int>(markFrame - source.m_llFirstFrame);
    const bool rear = source.m_nFrameRate[1] > 0;

    // Walk the recording up to the mark: the last front key picture at or before it (else the
    // first after it), then the rear key picture at or before that time and the sound around it.
    CAVIExtractor reader;
    if (reader.Open(source.m_strPath.c_str(), nullptr) == 0)
        return Fail(CLIP_EXPORT_NOT_OPENED, source.m_strPath + ": not a recording (no readable AVI headers)");
    std::vector<CChunkMark> marks;
    struct CRearKey {
        int m_nFrame;
        std::string m_strSets;
    };
    std::vector<CRearKey> rearKeys;
    std::string frontSets, rearSets; // the last seen
    int keyFrame = -1;
    CChunkMark here;
    here.m_llPos = reader.Tell();
    for (;;) {
        if (Cancelled())
            return CLIP_EXPORT_CANCELLED;
        char id[4];
        int size = kReadCapacity;
        const std::int64_t pos = reader.ReadChunk(id, m_buffer.get(), &size);
        if (pos < 0)
            break;
        here.m_llPos = pos;
        here.m_nKind = CAVIExtractor::ClassifyChunk(id);
        const std::uint8_t* data = m_buffer.get();
        if (here.m_nKind == PACKET_FRONT_VIDEO && here.m_nFront < source.m_nFrames) {
            if (!IsJpeg(data, size)) {
                std::string sets = ParameterSets(data, static_cast<std::size_t>(size));
                if (!sets.empty())
                    frontSets = std::move(sets);
                if (IsKeyPicture(data, static_cast<std::size_t>(size)) && !frontSets.empty()
                    && (here.m_nFront <= mark || keyFrame < 0)) {
                    keyFrame = here.m_nFront;
                    m_strFrontSets = frontSets;
                }
            }
            marks.push_back(here);
            ++here.m_nFront;
        } else if (here.m_nKind == PACKET_REAR_VIDEO) {
            if (!IsJpeg(data, size)) {
                std::string sets = ParameterSets(data, static_cast<std::size_t>(size));
                if (!sets.empty())
                    rearSets = std::move(sets);
                if (IsKeyPicture(data, static_cast<std::size_t>(size)) && !rearSets.empty())
                    rearKeys.push_back({here.m_nRear, rearSets});
            }
            marks.push_back(here);
            ++here.m_nRear;
        } else if (here.m_nKind == PACKET_AUDIO && source.m_nRate) {
            here.m_nSamples = size / (source.m_nBits / 8);
            marks.push_back(here);
            here.m_llSamples += here.m_nSamples;
        }
        // Enough has been read once the key picture is settled and the rear camera and the
        // sound have passed its time.
        if (keyFrame < 0 || here.m_nFront <= std::max(mark, keyFrame))
            continue;
        const std::int64_t rearPast = static_cast<std::int64_t>(here.m_nRear) * m_nFrameRate;
        const bool rearDone = !rear || (!rearKeys.empty() && rearPast > static_cast<std::int64_t>(keyFrame) * source.m_nFrameRate[1]);
        const bool soundDone = !source.m_nRate || here.m_llSamples * m_nFrameRate > static_cast<std::int64_t>(keyFrame) * source.m_nRate;
        if (rearDone && soundDone)
            break;
    }
    if (keyFrame < 0 || (m_llStartFrame = source.m_llFirstFrame + keyFrame) >= m_llEndFrame)
        return Fail(CLIP_EXPORT_BAD_SPAN, source.m_strPath + ": no key picture to start the clip at within the span");
    // The shared video is encoded again: it starts at the start itself, decoded from the key picture.
    m_llOutStartFrame = m_request.m_bShare ? std::max(m_llStartFrame, markFrame) : m_llStartFrame;
    for (const CRearKey& key : rearKeys) {
        // The last at or before the front key picture's time, else the first after it.
        const bool atOrBefore = static_cast<std::int64_t>(key.m_nFrame) * m_nFrameRate <= static_cast<std::int64_t>(keyFrame) * m_nRearRate;
        if (!atOrBefore && m_nRearStart >= 0)
            break;
        m_nRearStart = key.m_nFrame;
        m_strRearSets = key.m_strSets;
        if (!atOrBefore)
            break;
    }
    const std::int64_t firstSample = static_cast<std::int64_t>(keyFrame) * source.m_nRate / m_nFrameRate;
    bool found = false;
    for (const CChunkMark& m : marks) {
        if ((m.m_nKind == PACKET_FRONT_VIDEO && m.m_nFront == keyFrame) || (m.m_nKind == PACKET_REAR_VIDEO && m.m_nRear == m_nRearStart)
            || (m.m_nKind == PACKET_AUDIO && m.m_llSamples + m.m_nSamples > firstSample)) {
            m_startMark = m;
            found = true;
            break;
        }
    }
    if (!found)
        return Fail(CLIP_EXPORT_NOT_OPENED, source.m_strPath + ": the key picture could not be found again");

    // The time of the first picture: the camera's clock in the file name, else the first fix.
    if (source.m_bStartKnown)
        // Whole seconds, as the MP4 keeps them.
        m_strCreationTime = IsoTimeText(FloorDiv(source.m_llStartUtcMs + PictureTimeMs(m_llOutStartFrame - source.m_llFirstFrame, m_nFrameRate), 1000) * 1000, 0, 6);
    return CLIP_EXPORT_OK;
}

void CExportRun::PushSilence(std::int64_t count)
{
    m_arrHeld.insert(m_arrHeld.end(), static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0f);
    m_llSoundNext += std::max<std::int64_t>(count, 0);
}

bool CExportRun::ReleaseSound(std::int64_t limit, std::string* error)
{
    const std::int64_t count = std::clamp<std::int64_t>(limit - m_llHeldStart, 0, static_cast<std::int64_t>(m_arrHeld.size()));
    if (count == 0)
        return true;
    if (!m_writer.PushSound(m_arrHeld.data(), static_cast<std::size_t>(count), error))
        return false;
    m_arrHeld.erase(m_arrHeld.begin(), m_arrHeld.begin() + static_cast<std::ptrdiff_t>(count));
    m_llHeldStart += count;
    return true;
}

void CExportRun::PushSound(const CSource& source, const std::uint8_t* data, int size, std::int64_t firstSample)
{
    const int bytes = source.m_nBits / 8;
    std::int64_t count = size / bytes;
    std::int64_t skip = 0;
    const std::int64_t joined = source.m_llFirstFrame * m_nSoundRate / m_nFrameRate + firstSample;
    if (joined > m_llSoundNext)
        PushSilence(std::min(joined, m_llSoundEnd) - m_llSoundNext);
    if (joined < m_llSoundNext)
        skip = m_llSoundNext - joined;
    count = std::min(count, m_llSoundEnd - joined);
    if (count <= skip)
        return;
    m_arrSamples.resize(static_cast<std::size_t>(count - skip));
    for (std::int64_t i = skip; i < count; ++i) {
        float value;
        if (bytes == 2)
            value = static_cast<float>(static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8)) / 32768.0f;
        else
            value = static_cast<float>(static_cast<int>(data[i]) - 128) / 128.0f;
        m_arrSamples[static_cast<std::size_t>(i - skip)] = value;
    }
    m_llSoundNext += count - skip;
    m_arrHeld.insert(m_arrHeld.end(), m_arrSamples.begin(), m_arrSamples.end());
}

std::string CExportRun::WhyStopped(const CSource& source, std::int64_t position, int readError) const
{
    // The reader's own failed read names the cause; a probe after it can meet bytes still held in memory.
    if (readError)
        return std::string("reading it failed at byte ") + std::to_string(position) + " (" + std::strerror(readError) + ")";
    struct stat status {};
    if (stat(source.m_strPath.c_str(), &status) != 0)
        return std::string("it cannot be reached any more (") + std::strerror(errno) + ")";
    if (static_cast<std::int64_t>(status.st_size) < source.m_llFileSize)
        return "the file now ends at byte " + std::to_string(status.st_size) + " (it held " + std::to_string(source.m_llFileSize)
               + " bytes when the export began)";
    const int fd = open(source.m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("it cannot be opened any more (") + std::strerror(errno) + ")";
    char probe[4096];
    const ssize_t got = pread(fd, probe, sizeof probe, static_cast<off_t>(position));
    const int why = errno;
    close(fd);
    if (got < 0)
        return std::string("reading it failed at byte ") + std::to_string(position) + " (" + std::strerror(why) + ")";
    return "its data ends or is damaged at byte " + std::to_string(position);
}

EClipExportResult CExportRun::StopAt(const CSource& source, int frame, const std::string& why)
{
    const std::int64_t ms = PictureTimeMs(frame, m_nFrameRate);
    char at[32];
    std::snprintf(at, sizeof at, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    const std::string text = source.m_strPath + ": the recording stops at " + at + " (picture " + std::to_string(frame) + " of "
                             + std::to_string(source.m_nFrames) + "): " + why;
    const std::int64_t end = source.m_llFirstFrame + frame;
    if (!m_request.m_bKeepRead || end <= m_llOutStartFrame)
        return Fail(CLIP_EXPORT_NOT_OPENED, text);
    // What was read is kept: the clip, its sound and its track end where the pictures did.
    m_pResult->m_strError = text;
    m_llEndFrame = std::min(m_llEndFrame, end);
    m_llSoundEnd = std::min(m_llSoundEnd, m_llEndFrame * m_nSoundRate / m_nFrameRate);
    return CLIP_EXPORT_PARTIAL;
}

std::vector<std::string> CExportRun::Caption(std::int64_t frame)
{
    std::size_t s = m_nFirstSource;
    while (s + 1 < m_arrSources.size() && m_arrSources[s + 1].m_llFirstFrame <= frame)
        ++s;
    const CSource& source = m_arrSources[s];
    while (m_nCaptionFix + 1 < m_arrShareFixes.size() && m_arrShareFixes[m_nCaptionFix + 1].first <= frame)
        ++m_nCaptionFix;
    const CGPSData* fix = m_nCaptionFix < m_arrShareFixes.size() && m_arrShareFixes[m_nCaptionFix].first <= frame
                              ? &m_arrShareFixes[m_nCaptionFix].second
                              : nullptr;
    const std::int64_t utcMs = source.m_llStartUtcMs + PictureTimeMs(frame - source.m_llFirstFrame, m_nFrameRate);
    return ShareCaptionLines(source.m_bStartKnown, utcMs, BaseName(source.m_strPath), fix, m_request.m_nUtcOffsetMinutes,
                             m_request.m_bMph);
}

EClipExportResult CExportRun::CopyRecording(std::size_t index, const CChunkMark& from, std::string* error)
{
    const CSource& source = m_arrSources[index];
    const bool first = index == m_nFirstSource;
    CAVIExtractor reader;
    if (reader.Open(source.m_strPath.c_str(), nullptr) == 0)
        return StopAt(source, 0, WhyStopped(source, 0));
    if (first && reader.Seek(static_cast<long>(from.m_llPos), SEEK_SET) != 0)
        return StopAt(source, 0, WhyStopped(source, from.m_llPos));
    CChunkMark here = first ? from : CChunkMark{};
    const std::int64_t endLocal = m_llEndFrame - source.m_llFirstFrame; // front frames [.., endLocal)
    const bool last = endLocal <= source.m_nFrames;
    // Rear frames before their end time: (first + j / rearRate) < end / rate.
    auto rearInSpan = [&](int j) {
        return source.m_llFirstFrame * m_nRearRate + static_cast<std::int64_t>(j) * m_nFrameRate < m_llEndFrame * m_nRearRate;
    };
    const std::int64_t soundEndLocal = m_llSoundEnd - source.m_llFirstFrame * m_nSoundRate / std::max(m_nFrameRate, 1);
    bool frontWaits = !first, rearWaits = !first; // for a key picture
    CTrackSegment segment;
    segment.m_strName = BaseName(source.m_strPath);
    std::uint8_t* data = m_buffer.get();
    const auto caption = [this](std::int64_t frame) { return Caption(frame); };
    const auto sink = [this](AVPacket* packet, std::string* why) { return m_writer.WriteEncoded(m_nFrontStream, packet, why); };
    std::int64_t readEnd = from.m_llPos; // past the last whole chunk read
    for (;;) {
        if (Cancelled())
            return CLIP_EXPORT_CANCELLED;
        // Text records after the last picture of the span belong to it: read on to the next one.
        const bool frontDone = here.m_nFront > endLocal;
        if (last && frontDone && (m_nRearStream < 0 || !source.m_nFrameRate[1] || !rearInSpan(here.m_nRear))
            && (!m_nSoundRate || !source.m_nRate || here.m_llSamples >= soundEndLocal))
            break;
        char id[4];
        int size = kReadCapacity;
        const std::int64_t pos = reader.ReadChunk(id, data, &size);
        if (pos < 0)
            break;
        readEnd = pos + 8 + ((static_cast<std::int64_t>(size) + 1) & ~1LL);
        switch (CAVIExtractor::ClassifyChunk(id)) {
        case PACKET_FRONT_VIDEO: {
            const int n = here.m_nFront++;
            const std::int64_t joined = source.m_llFirstFrame + n;
            if ((m_request.m_bShare && !m_share.EncodeBefore(joined, caption, sink, error))
                || !ReleaseSound(std::min(joined * m_nSoundRate / m_nFrameRate, m_llSoundEnd), error))
                return CLIP_EXPORT_WRITE_FAILED;
            if (n >= source.m_nFrames || joined < m_llStartFrame || joined >= m_llEndFrame || IsJpeg(data, size))
                break;
            const bool key = IsKeyPicture(data, static_cast<std::size_t>(size));
            if (frontWaits && !key)
                break;
            frontWaits = false;
            if (m_request.m_bShare ? !m_share.AddFront(data, size, joined, error)
                                   : !m_writer.WriteVideo(m_nFrontStream, data, size, joined - m_llStartFrame, key, error))
                return CLIP_EXPORT_WRITE_FAILED;
            Report(static_cast<double>(joined + 1 - m_llStartFrame) / static_cast<double>(m_llEndFrame - m_llStartFrame));
            break;
        }
        case PACKET_REAR_VIDEO: {
            const int j = here.m_nRear++;
            if (m_nRearStream < 0 || (first && j < m_nRearStart) || !rearInSpan(j) || IsJpeg(data, size))
                break;
            const bool key = IsKeyPicture(data, static_cast<std::size_t>(size));
            if (rearWaits && !key)
                break;
            rearWaits = false;
            const std::int64_t pts = FloorDiv((source.m_llFirstFrame - m_llStartFrame) * m_nRearRate, m_nFrameRate) + j;
            if (pts <= m_llLastRearPts) // a recording with more rear pictures than front ones
                break;
            m_llLastRearPts = pts;
            if (m_request.m_bShare ? !m_share.AddRear(data, size, pts, error)
                                   : !m_writer.WriteVideo(m_nRearStream, data, size, pts, key, error))
                return CLIP_EXPORT_WRITE_FAILED;
            break;
        }
        case PACKET_AUDIO: {
            if (!source.m_nRate)
                break;
            const std::int64_t firstSample = here.m_llSamples;
            here.m_llSamples += size / (source.m_nBits / 8);
            if (m_nSoundRate)
                PushSound(source, data, size, firstSample);
            break;
        }
        case PACKET_TEXT: {
            const std::int64_t shown = source.m_llFirstFrame + here.m_nFront - 1; // the picture on screen
            CGPSData fix;
            data[size] = 0;
            if (!ParseValidFix(reinterpret_cast<const char*>(data), size, &fix))
                break;
            if (m_request.m_bShare)
                m_arrShareFixes.emplace_back(shown, fix);
            if (shown >= m_llOutStartFrame && shown < m_llEndFrame)
                segment.m_arrFixes.push_back(fix);
            break;
        }
        default:
            break;
        }
    }
    m_pResult->m_nFixes += static_cast<int>(segment.m_arrFixes.size());
    m_arrTrack.push_back(std::move(segment));
    // A recording that ends before the pictures its index promised (cut off or pulled while it
    // was read) must not pass for a whole one, nor be joined to the next over a hole.
    const std::int64_t wanted = last ? std::min<std::int64_t>(endLocal, source.m_nFrames) : source.m_nFrames;
    if (here.m_nFront < wanted)
        return StopAt(source, here.m_nFront, WhyStopped(source, readEnd, reader.GetReadError()));
    return CLIP_EXPORT_OK;
}

EClipExportResult CExportRun::CopySpan()
{
    std::string error;
    const CSource& first = m_arrSources[m_nFirstSource];
    if (!m_temps.Create(m_request.m_strOutPath, &m_strMp4Temp, &error) || !m_writer.Open(m_strMp4Temp, &error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    if (m_request.m_bShare) {
        CShareSetup setup;
        std::memcpy(setup.m_nFrontSize, first.m_nSize[0], sizeof setup.m_nFrontSize);
        if (m_nRearStart >= 0)
            std::memcpy(setup.m_nRearSize, first.m_nSize[1], sizeof setup.m_nRearSize);
        setup.m_nFrameRate = m_nFrameRate;
        setup.m_nRearRate = m_nRearRate;
        setup.m_eLayout = m_request.m_eLayout;
        setup.m_llOrigin = m_llStartFrame;
        setup.m_llFirstFrame = m_llOutStartFrame;
        setup.m_llEndFrame = m_llEndFrame;
        if (!m_share.Open(setup, &error))
            return Fail(CLIP_EXPORT_WRITE_FAILED, error);
        m_nFrontStream = m_writer.AddEncodedVideo(m_share.Encoder(), m_nRearStart >= 0 ? "Front and rear cameras" : "Front camera");
        m_nRearStream = m_nRearStart >= 0 ? m_nFrontStream : -1; // the rear is read, into the same picture
    } else {
        m_nFrontStream = m_writer.AddVideo(first.m_nSize[0][0], first.m_nSize[0][1], m_nFrameRate, m_strFrontSets, "Front camera");
        if (m_nRearStart >= 0)
            m_nRearStream = m_writer.AddVideo(first.m_nSize[1][0], first.m_nSize[1][1], m_nRearRate, m_strRearSets, "Rear camera");
    }
    if (m_nFrontStream < 0 || (m_nRearStart >= 0 && m_nRearStream < 0))
        return Fail(CLIP_EXPORT_WRITE_FAILED, "cannot set up the MP4's video streams");
    if (m_nSoundRate && !m_writer.AddSound(m_nSoundRate, &error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    if (!m_writer.Start(m_strMp4Temp, m_request.m_strOutPath, m_strCreationTime, &error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);

    m_llSoundNext = m_llHeldStart = m_llOutStartFrame * m_nSoundRate / m_nFrameRate;
    m_llSoundEnd = m_llEndFrame * m_nSoundRate / m_nFrameRate;
    EClipExportResult copied = CLIP_EXPORT_OK;
    for (std::size_t i = m_nFirstSource; i < m_arrSources.size() && m_arrSources[i].m_llFirstFrame < m_llEndFrame; ++i) {
        copied = CopyRecording(i, m_startMark, &error);
        if (copied == CLIP_EXPORT_WRITE_FAILED)
            return Fail(copied, error);
        if (copied != CLIP_EXPORT_OK)
            break;
    }
    if (copied != CLIP_EXPORT_OK && copied != CLIP_EXPORT_PARTIAL)
        return copied;
    if (m_request.m_bShare
        && !m_share.Finish([this](std::int64_t frame) { return Caption(frame); },
                           [this](AVPacket* packet, std::string* why) { return m_writer.WriteEncoded(m_nFrontStream, packet, why); },
                           &error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    // Sound that ends early (or a recording without it) is made up with silence, so that the
    // sound lasts as long as the pictures.
    if (m_nSoundRate && m_llSoundNext < m_llSoundEnd)
        PushSilence(m_llSoundEnd - m_llSoundNext);
    if (!ReleaseSound(m_llSoundEnd, &error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    if (!m_writer.Finish(&error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    return copied;
}

EClipExportResult CExportRun::Run()
{
    EClipExportResult rc = OpenSources();
    if (rc == CLIP_EXPORT_OK)
        rc = CheckOutputs();
    if (rc != CLIP_EXPORT_OK)
        return rc;
    if (m_request.m_bSha256) {
        m_arrHashes.resize(m_arrSources.size());
        m_hashThread = std::thread([this] {
            for (std::size_t i = 0; i < m_arrSources.size(); ++i) {
                if (!Sha256OfFile(m_arrSources[i].m_strPath, &m_arrHashes[i], &m_strHashError, &m_bStopHashing, &m_llHashed))
                    break;
            }
            m_bHashDone = true;
        });
    }
    rc = FindStart();
    if (rc == CLIP_EXPORT_OK)
        rc = CopySpan();
    if ((rc == CLIP_EXPORT_OK || rc == CLIP_EXPORT_PARTIAL) && Cancelled())
        rc = CLIP_EXPORT_CANCELLED;
    if (rc != CLIP_EXPORT_OK && rc != CLIP_EXPORT_PARTIAL) {
        StopHashing();
        return rc;
    }
    const EClipExportResult copied = rc;

    std::string error;
    const double rate = m_nFrameRate;
    m_pResult->m_llStartFrame = m_llOutStartFrame;
    m_pResult->m_llEndFrame = m_llEndFrame;
    m_pResult->m_llStartMs = static_cast<std::int64_t>(m_llOutStartFrame * 1000 / rate);
    m_pResult->m_llEndMs = static_cast<std::int64_t>(m_llEndFrame * 1000 / rate);
    m_pResult->m_bRear = m_nRearStream >= 0;
    m_pResult->m_bSound = m_nSoundRate > 0;
    m_pResult->m_strCreationTime = m_strCreationTime;
    std::vector<std::string> written = {m_request.m_strOutPath};
    std::vector<std::string> temps = {m_strMp4Temp};
    auto writeBeside = [&](const char* suffix, const std::string& text) {
        const std::string target = CClipExporter::BesidePath(m_request.m_strOutPath, suffix);
        std::string temp;
        if (!m_temps.Create(target, &temp, &error) || !WriteText(temp, target, text, &error))
            return false;
        written.push_back(target);
        temps.push_back(temp);
        return true;
    };
    if (m_request.m_bGpx && !writeBeside(".gpx", MakeGpxText(m_arrTrack, "qt350")))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    if (m_request.m_bKml && !writeBeside(".kml", MakeKmlText(m_arrTrack, BaseName(m_request.m_strOutPath).c_str())))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    if (m_request.m_bSha256) {
        // The files written, by name, to be checked in their own folder; then the recordings with
        // the paths they were read from, to be checked against the card from anywhere.
        std::string text;
        for (std::size_t i = 0; i < written.size(); ++i) {
            std::string hex;
            if (!Sha256OfFile(temps[i], &hex, &error, m_pCancel))
                return Cancelled() ? CLIP_EXPORT_CANCELLED : Fail(CLIP_EXPORT_WRITE_FAILED, written[i] + ": " + error);
            text += hex + "  " + BaseName(written[i]) + "\n";
        }
        while (!m_bHashDone) {
            if (Cancelled()) {
                StopHashing();
                return CLIP_EXPORT_CANCELLED;
            }
            Report(1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        StopHashing();
        if (!m_strHashError.empty())
            return Fail(CLIP_EXPORT_NOT_OPENED, m_strHashError);
        std::string sources;
        for (std::size_t i = 0; i < m_arrSources.size(); ++i) {
            std::error_code ec;
            const fs::path absolute = fs::absolute(m_arrSources[i].m_strPath, ec).lexically_normal();
            sources += m_arrHashes[i] + "  " + (ec ? m_arrSources[i].m_strPath : absolute.string()) + "\n";
        }
        if (!writeBeside(".sha256.txt", text) || !writeBeside(".sources.sha256.txt", sources))
            return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    }
    // A cancel that comes with the last report still leaves nothing behind.
    Report(1.0);
    if (Cancelled())
        return CLIP_EXPORT_CANCELLED;
    if (!m_temps.Commit(&error))
        return Fail(CLIP_EXPORT_WRITE_FAILED, error);
    m_pResult->m_arrWritten = written;
    return copied;
}

} // namespace

EClipExportResult CClipExporter::Export(const CClipRequest& request, CClipResult* result, const ProgressFn& progress,
                                        const std::atomic<bool>* cancel)
{
    *result = CClipResult{};
    CExportRun run(request, result, progress, cancel);
    const EClipExportResult rc = run.Run();
    if (rc == CLIP_EXPORT_CANCELLED)
        result->m_strError = "cancelled";
    return rc;
}

std::string CClipExporter::BesidePath(const std::string& outPath, const char* suffix)
{
    std::string base = outPath;
    const std::size_t slash = base.find_last_of('/');
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        std::string extension = base.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".mp4")
            base.erase(dot);
    }
    return base + suffix;
}
