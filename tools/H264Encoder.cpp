/*
 * Encodes YUV 4:2:0 pictures to H.264 with FFmpeg's libx264. After Open succeeds, each picture
 * takes three steps: BeginPicture, then writing into Plane and Stride, then Encode with its frame
 * number, which sends the frame and collects every packet that is ready. Flush at the end collects
 * the rest. The settings favour a steady stream: baseline profile, no B-frames, one thread,
 * zero-latency tuning, and a key frame every framesPerSecond frames.
 */
#include "tools/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool SetOption(AVCodecContext* context, const char* name, const std::string& value, std::string* error)
{
    const int rc = av_opt_set(context->priv_data, name, value.c_str(), 0);
    if (rc < 0) {
        *error = std::string("H.264 encoder option ") + name + "=" + value + ": " + AvError(rc);
        return false;
    }
    return true;
}

} // namespace

CH264Encoder::~CH264Encoder()
{
    avcodec_free_context(&m_pContext);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
}

bool CH264Encoder::Open(const COptions& options, std::string* error)
{
    // 4:2:0 chroma is half size each way, so odd sizes are refused.
    if (options.width < 16 || options.height < 16 || options.width % 2 || options.height % 2) {
        *error = "picture size " + std::to_string(options.width) + "x" + std::to_string(options.height)
                 + " is not even and at least 16x16";
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = "this FFmpeg has no libx264 encoder";
        return false;
    }
    m_nFramesPerSecond = options.framesPerSecond;
    m_pContext = avcodec_alloc_context3(codec);
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pContext || !m_pFrame || !m_pPacket) {
        *error = "out of memory";
        return false;
    }
    m_pContext->width = options.width;
    m_pContext->height = options.height;
    // Full range uses the JPEG-range pixel format and colour range. Otherwise the range is
    // limited, which is the range DrawFrameMarker paints.
    m_pContext->pix_fmt = options.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (options.fullRange)
        m_pContext->color_range = AVCOL_RANGE_JPEG;
    m_pContext->time_base = AVRational{1, options.framesPerSecond};
    m_pContext->framerate = AVRational{options.framesPerSecond, 1};
    // A group of framesPerSecond frames gives one key frame a second; at 25 fps they fall at
    // frames 0, 25 and 50.
    m_pContext->gop_size = options.framesPerSecond;
    m_pContext->keyint_min = options.framesPerSecond;
    m_pContext->max_b_frames = 0;
    m_pContext->thread_count = 1;
    // A negative crf selects bitrate mode from kbps. Otherwise the crf option below sets constant
    // quality and bit_rate stays unset.
    if (options.crf < 0) {
        m_pContext->bit_rate = static_cast<int64_t>(options.kbps) * 1000;
    }
    if (!SetOption(m_pContext, "preset", options.preset, error) || !SetOption(m_pContext, "tune", "zerolatency", error)
        || !SetOption(m_pContext, "profile", "baseline", error) || !SetOption(m_pContext, "forced-idr", "1", error))
        return false;
    if (options.crf >= 0 && !SetOption(m_pContext, "crf", std::to_string(options.crf), error))
        return false;
    const std::string gop = std::to_string(options.framesPerSecond);
    // scenecut=0 stops extra key frames at scene changes, and annexb=1 makes each unit begin with
    // a start code, which Drain relies on.
    if (!SetOption(m_pContext, "x264-params", "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:threads=1:sliced-threads=0:aud=0:annexb=1", error))
        return false;
    const int rc = avcodec_open2(m_pContext, codec, nullptr);
    if (rc < 0) {
        *error = "cannot open the H.264 encoder: " + AvError(rc);
        return false;
    }
    // The frame takes the format and range of the opened context. Its buffers are allocated once
    // here and reused for every picture.
    m_pFrame->format = m_pContext->pix_fmt;
    m_pFrame->color_range = m_pContext->color_range;
    m_pFrame->width = options.width;
    m_pFrame->height = options.height;
    if (av_frame_get_buffer(m_pFrame, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    return true;
}

std::uint8_t* CH264Encoder::Plane(int i)
{
    return m_pFrame->data[i];
}

int CH264Encoder::Stride(int i) const
{
    return m_pFrame->linesize[i];
}

bool CH264Encoder::BeginPicture(std::string* error)
{
    // The encoder may still hold a reference to the last buffer sent, and this gives a private
    // copy before the caller writes the planes.
    const int rc = av_frame_make_writable(m_pFrame);
    if (rc < 0) {
        *error = "cannot get a picture buffer: " + AvError(rc);
        return false;
    }
    return true;
}

bool CH264Encoder::Drain(std::vector<std::vector<std::uint8_t>>* out, std::string* error)
{
    for (;;) {
        const int rc = avcodec_receive_packet(m_pContext, m_pPacket);
        // EAGAIN means the encoder wants more input, and EOF means it has finished after Flush.
        // Either way, every ready packet is already in out.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            *error = "H.264 encoding failed: " + AvError(rc);
            return false;
        }
        std::vector<std::uint8_t> unit(m_pPacket->data, m_pPacket->data + m_pPacket->size);
        // The camera's units always begin with a four-byte start code.
        if (unit.size() >= 3 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1)
            unit.insert(unit.begin(), 0);
        out->push_back(std::move(unit));
        // Unreferencing releases the packet's data so that m_pPacket can receive the next one.
        av_packet_unref(m_pPacket);
    }
}

bool CH264Encoder::Encode(int frame, std::vector<std::vector<std::uint8_t>>* out, std::string* error)
{
    m_pFrame->pts = frame;
    // Every framesPerSecond-th frame is forced to I, which forced-idr turns into an IDR. At 25 fps
    // frame 50 is one, and frame 51 is left to the encoder.
    m_pFrame->pict_type = frame % m_nFramesPerSecond == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int rc = avcodec_send_frame(m_pContext, m_pFrame);
    if (rc < 0) {
        *error = "H.264 encoding failed: " + AvError(rc);
        return false;
    }
    return Drain(out, error);
}

bool CH264Encoder::Flush(std::vector<std::vector<std::uint8_t>>* out, std::string* error)
{
    // A null frame puts the encoder into draining. EOF means it was already draining, so a second
    // Flush only drains.
    const int rc = avcodec_send_frame(m_pContext, nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        *error = "H.264 encoding failed: " + AvError(rc);
        return false;
    }
    return Drain(out, error);
}
