/*
 * Encodes one BGR picture with the FFmpeg encoder that its file name picks, then writes the
 * result. The pixels go through swscale into the encoder's pixel format, one frame is sent and the
 * encoder drained, and the single packet it gives is written beside the target and renamed over
 * it. Each FFmpeg object is held by a unique_ptr with its own free call, so every early return
 * releases what was allocated.
 */
#include "engine/PictureFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

struct CCodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct CFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct CPacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CSwsFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The encoder's quantiser scale (2 = finest step the encoder allows without extensions, 31 =
// coarsest) for an image program's quality figure.
int QuantiserFor(int quality)
{
    // Integer arithmetic: quality 100 gives 2, 1 gives 2 + 99 * 29 / 99 = 31, and 75 gives 2 + 25
    // * 29 / 99 = 9.
    quality = std::clamp(quality, 1, 100);
    return std::clamp(2 + (100 - quality) * 29 / 99, 2, 31);
}

// Written beside the target and renamed over it, so a failed write leaves what was there.
bool WriteAll(const char* path, const AVPacket& packet)
{
    std::string partial = std::string(path) + ".XXXXXX";
    // mkstemp replaces the six X's with a unique name and creates the file readable by its owner
    // only, so fchmod then widens it to the usual 0644.
    const int fd = mkstemp(partial.data());
    if (fd < 0)
        return false;
    fchmod(fd, 0644);
    const auto* data = packet.data;
    std::size_t left = static_cast<std::size_t>(packet.size);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a write of
    // nothing or an error leaves left above zero, and the partial file is then removed.
    while (left > 0) {
        const ssize_t wrote = write(fd, data, left);
        if (wrote <= 0)
            break;
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    const bool closed = close(fd) == 0;
    if (left == 0 && closed && std::rename(partial.c_str(), path) == 0)
        return true;
    unlink(partial.c_str());
    return false;
}

// The encoder a file name asks for, or none.
AVCodecID EncoderForName(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    // A dot before the last slash belongs to a directory name, as in shots.d/picture, so such a
    // name has no extension.
    if (!dot || std::strchr(dot, '/'))
        return AV_CODEC_ID_NONE;
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0 || strcasecmp(dot, ".jpe") == 0)
        return AV_CODEC_ID_MJPEG;
    if (strcasecmp(dot, ".bmp") == 0)
        return AV_CODEC_ID_BMP;
    return AV_CODEC_ID_NONE;
}

} // namespace

bool WritePictureFile(const char* path, const unsigned char* bgr, int stride, int width, int height, int jpegQuality)
{
    // A stride below three bytes a pixel would be shorter than a row of the picture.
    if (!path || !*path || !bgr || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    const AVCodecID id = EncoderForName(path);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec)
        return false;
    const bool jpeg = id == AV_CODEC_ID_MJPEG;
    // JPEG in full-range 4:2:0, as cameras and image programs write it; BMP as the pixels are.
    const AVPixelFormat format = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_BGR24;
    std::unique_ptr<AVCodecContext, CCodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, CFrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, CPacketFree> packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return false;
    context->pix_fmt = format;
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, 25};
    const int lambda = QuantiserFor(jpegQuality) * FF_QP2LAMBDA;
    if (jpeg) {
        context->color_range = AVCOL_RANGE_JPEG;
        // With QSCALE the encoder uses the fixed quantiser given in global_quality and in each
        // frame's quality rather than aiming at a bit rate.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = lambda;
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->quality = jpeg ? lambda : 0;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    std::unique_ptr<SwsContext, CSwsFree> conversion(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, format,
                                                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!conversion)
        return false;
    const std::uint8_t* source[1] = {bgr};
    const int sourceStride[1] = {stride};
    sws_scale(conversion.get(), source, sourceStride, 0, height, frame->data, frame->linesize);
    // Sending null ends the stream, so the encoder hands over the picture's packet at once.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0
        || avcodec_receive_packet(context.get(), packet.get()) < 0)
        return false;
    return WriteAll(path, *packet);
}
