/*
 * Builds the shared video: it decodes the front and rear H.264 pictures, puts each front picture
 * together with the matching rear picture and a caption band into one picture, and encodes the
 * result again with libx264. Open must come first; it fixes the layout through ShareGeometry and
 * sets up the decoders, the encoder and the output picture. AddFront and AddRear then pass packets
 * through Decode and Receive, which queue the decoded pictures. EncodeBefore composes and encodes
 * the queued front pictures below a frame number and hands each encoded packet to the sink. Finish
 * flushes both decoders and the encoder, so it must come last.
 */
#include "evidence/ClipExportShare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Decoded pictures held back at most while the rear camera catches up: a rear stream that stops
// must not make the front pictures pile up.
constexpr std::size_t kMaxWaitingPictures = 8;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Truncates, clears the low bit and keeps at least 2: Even(641.7) gives 640, and Even(1.5) gives
// 2.
int Even(double value) { return std::max(2, static_cast<int>(value) & ~1); }

// The largest rectangle of the picture's shape in the box, centred; even sizes and places.
void Fit(int width, int height, int boxX, int boxY, int boxWidth, int boxHeight, int out[4])
{
    // The smaller of the two ratios keeps the shape. A 1280x720 rear picture in a 960x540 box at x
    // 960 scales by 0.75 to 960x540 and is placed at 960,0.
    double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    out[2] = std::min(Even(width * scale), boxWidth & ~1);
    out[3] = std::min(Even(height * scale), boxHeight & ~1);
    out[0] = (boxX + (boxWidth - out[2]) / 2) & ~1;
    out[1] = (boxY + (boxHeight - out[3]) / 2) & ~1;
}

// Used both for the band's size and for the text drawn in it, so the two grow together: 1080 rows
// give 1.08, and anything under 350 rows gives 0.35.
double FontScale(int height) { return std::max(0.35, height / 1000.0); }

// Puts a scaled picture into its place in the shared picture. libswscale writes rows in whole
// blocks of pixels, past the end of a row whose width is not a multiple of 16; scaled straight
// into place, that would draw over the picture beside it. So the picture is scaled into a frame
// of its own, made on first use, whose rows have room to spare, and copied into place.
bool ScaleInto(SwsContext** context, AVFrame** scaled, const AVFrame* from, AVFrame* to, const int place[4])
{
    constexpr int kRoomToSpare = 32;
    *context = sws_getCachedContext(*context, from->width, from->height, static_cast<AVPixelFormat>(from->format), place[2],
                                    place[3], AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*context)
        return false;
    // Made once and then reused. Its size comes from the first place given, and each slot is only
    // ever given its own fixed place from the geometry.
    if (!*scaled) {
        *scaled = av_frame_alloc();
        if (!*scaled)
            return false;
        (*scaled)->format = AV_PIX_FMT_YUV420P;
        (*scaled)->width = place[2] + kRoomToSpare;
        (*scaled)->height = place[3];
        if (av_frame_get_buffer(*scaled, 0) < 0) {
            av_frame_free(scaled);
            return false;
        }
    }
    // sws_scale returns the number of rows it wrote; anything other than the place's height counts
    // as a failure.
    if (sws_scale(*context, from->data, from->linesize, 0, from->height, (*scaled)->data, (*scaled)->linesize) != place[3])
        return false;
    // In 4:2:0 the two chroma planes are half size in both directions, so the place and size are
    // halved for them. The even places keep those halves exact.
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        av_image_copy_plane(to->data[plane] + (place[1] >> shift) * to->linesize[plane] + (place[0] >> shift), to->linesize[plane],
                            (*scaled)->data[plane], (*scaled)->linesize[plane], place[2] >> shift, place[3] >> shift);
    }
    return true;
}

} // namespace

std::vector<std::string> ShareCaptionLines(bool timeKnown, std::int64_t utcMs, const std::string& name, const CGPSData* fix,
                                           int utcOffsetMinutes, bool mph)
{
    std::vector<std::string> lines;
    char text[160];
    if (timeKnown) {
        // Rounds down, not toward zero, so times before 1970 keep the right second: -1500 ms gives
        // -2.
        const std::int64_t seconds = utcMs / 1000 - (utcMs % 1000 < 0);
        // An offset of 330 gives " UTC+05:30", and -90 gives " UTC-01:30".
        std::snprintf(text, sizeof text, " UTC%c%02d:%02d", utcOffsetMinutes < 0 ? '-' : '+', std::abs(utcOffsetMinutes) / 60,
                      std::abs(utcOffsetMinutes) % 60);
        lines.push_back(LocalTimeText(seconds, utcOffsetMinutes) + text);
    } else {
        lines.push_back(name);
    }
    if (fix) {
        const double latitude = fix->GetLatitude(), longitude = fix->GetLongitude();
        // The speed is labelled Km/h as read, divided by 1.609344 for mph, and truncated to a
        // whole number.
        const int speed = static_cast<int>(mph ? fix->GetSpeed() / 1.609344 : fix->GetSpeed());
        // The sign becomes a hemisphere letter: -33.9 is printed as 33.900000 S.
        std::snprintf(text, sizeof text, "%d%s   %.6f %c  %.6f %c", speed, mph ? "mph" : "Km/h", std::fabs(latitude),
                      latitude < 0 ? 'S' : 'N', std::fabs(longitude), longitude < 0 ? 'W' : 'E');
        lines.push_back(text);
    } else {
        lines.push_back("No GPS fix");
    }
    return lines;
}

CShareGeometry ShareGeometry(int frontWidth, int frontHeight, int rearWidth, int rearHeight, EShareLayout layout)
{
    CShareGeometry g;
    const bool rear = rearWidth > 0 && rearHeight > 0;
    const int lines = 2;
    // For 1080 rows: 36 x 1.08 truncates to 38, plus 6 gives 44; two lines and a half make a band
    // of 110.
    const int lineHeight = static_cast<int>(36 * FontScale(frontHeight)) + 6;
    const int band = Even(lineHeight * lines + lineHeight / 2);
    // For a 1920x1080 front: each half is 960 wide, the pictures are 540 high, and the whole
    // picture is 650 high.
    if (layout == SHARE_LAYOUT_SIDE && rear) {
        // Both halves at half the front's width; the band below them.
        g.m_nWidth = frontWidth & ~1;
        const int half = g.m_nWidth / 2;
        const int pictureHeight = Even(static_cast<double>(frontHeight) * half / frontWidth);
        g.m_nHeight = pictureHeight + band;
        Fit(frontWidth, frontHeight, 0, 0, half, pictureHeight, g.m_nFront);
        Fit(rearWidth, rearHeight, half, 0, half, pictureHeight, g.m_nRear);
        g.m_nBandTop = pictureHeight;
        return g;
    }
    // The front picture unchanged; the band over its bottom, as on the captioned still; the rear
    // at a third of its width in the bottom right corner above the band, where it hides neither
    // the road ahead nor the front camera's own marks along the top.
    g.m_nWidth = frontWidth & ~1;
    g.m_nHeight = frontHeight & ~1;
    g.m_nFront[2] = g.m_nWidth;
    g.m_nFront[3] = g.m_nHeight;
    // The band is capped at a quarter of the height. For 1080 rows, min(110, 270) puts the band
    // top at 970.
    g.m_nBandTop = g.m_nHeight - std::min(band, g.m_nHeight / 4 & ~1);
    if (rear) {
        // For 1920x1080 with a 1920x1080 rear: the margin is 26, the rear is 640x360 (capped at
        // 484 rows), and it is placed at 1254,584.
        const int margin = Even(g.m_nHeight / 40.0);
        g.m_nRear[2] = Even(g.m_nWidth / 3.0);
        g.m_nRear[3] = std::min(Even(static_cast<double>(rearHeight) * g.m_nRear[2] / rearWidth), g.m_nBandTop / 2 & ~1);
        g.m_nRear[0] = (g.m_nWidth - margin - g.m_nRear[2]) & ~1;
        g.m_nRear[1] = (g.m_nBandTop - margin - g.m_nRear[3]) & ~1;
    }
    return g;
}

CSharePictures::~CSharePictures()
{
    // Frees the pictures still queued, for example after a failed or cancelled export, then the
    // codecs and scalers. The FFmpeg free functions accept null, so members never set up cause no
    // harm.
    for (auto* queue : {&m_arrFront, &m_arrRear}) {
        for (AVFrame* frame : *queue)
            av_frame_free(&frame);
    }
    for (AVCodecContext*& decoder : m_pDecoder)
        avcodec_free_context(&decoder);
    avcodec_free_context(&m_pEncoder);
    av_frame_free(&m_pDecoded);
    av_frame_free(&m_pOut);
    av_packet_free(&m_pPacket);
    for (SwsContext* scale : m_pScale)
        sws_freeContext(scale);
    for (AVFrame*& scaled : m_pScaled)
        av_frame_free(&scaled);
}

bool CSharePictures::Open(const CShareSetup& setup, std::string* error)
{
    m_setup = setup;
    // A rear camera needs both a size and a rate. Without one, the rear counts as done from the
    // start, so no front picture ever waits, and the geometry is given no rear.
    const bool rear = setup.m_nRearSize[0] > 0 && setup.m_nRearRate > 0;
    m_bRearDone = !rear;
    m_geometry = ShareGeometry(setup.m_nFrontSize[0], setup.m_nFrontSize[1], rear ? setup.m_nRearSize[0] : 0,
                               rear ? setup.m_nRearSize[1] : 0, setup.m_eLayout);
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    for (int camera = 0; camera < (rear ? 2 : 1); ++camera) {
        m_pDecoder[camera] = h264 ? avcodec_alloc_context3(h264) : nullptr;
        if (!m_pDecoder[camera] || avcodec_open2(m_pDecoder[camera], h264, nullptr) < 0) {
            *error = "FFmpeg's H.264 decoder is missing";
            return false;
        }
    }
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    m_pEncoder = x264 ? avcodec_alloc_context3(x264) : nullptr;
    m_pDecoded = av_frame_alloc();
    m_pOut = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pEncoder || !m_pDecoded || !m_pOut || !m_pPacket) {
        *error = "FFmpeg's libx264 encoder is missing";
        return false;
    }
    m_pEncoder->width = m_geometry.m_nWidth;
    m_pEncoder->height = m_geometry.m_nHeight;
    m_pEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of one frame, the output's pts are plain frame numbers.
    m_pEncoder->time_base = AVRational{1, setup.m_nFrameRate};
    m_pEncoder->framerate = AVRational{setup.m_nFrameRate, 1};
    m_pEncoder->gop_size = 2 * setup.m_nFrameRate; // a key picture every two seconds for seeking
    // Puts the H.264 sequence headers in the encoder's extradata, where the container expects
    // them, rather than only in the stream.
    m_pEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_pEncoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_pEncoder->priv_data, "crf", "23", 0);
    av_opt_set(m_pEncoder->priv_data, "profile", "high", 0);
    const int rc = avcodec_open2(m_pEncoder, x264, nullptr);
    if (rc < 0) {
        *error = "cannot set up the H.264 encoder: " + AvError(rc);
        return false;
    }
    m_pOut->format = AV_PIX_FMT_YUV420P;
    m_pOut->width = m_geometry.m_nWidth;
    m_pOut->height = m_geometry.m_nHeight;
    // This single picture is composed again for every output frame.
    if (av_frame_get_buffer(m_pOut, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    return true;
}

bool CSharePictures::AddFront(const std::uint8_t* data, int size, std::int64_t frame, std::string* error)
{
    return Decode(0, data, size, frame, error);
}

bool CSharePictures::AddRear(const std::uint8_t* data, int size, std::int64_t rearNumber, std::string* error)
{
    // Without a rear decoder, rear packets are accepted and dropped.
    return !m_pDecoder[1] || Decode(1, data, size, rearNumber, error);
}

bool CSharePictures::Decode(int camera, const std::uint8_t* data, int size, std::int64_t pts, std::string* error)
{
    if (av_new_packet(m_pPacket, size) < 0) {
        *error = "out of memory";
        return false;
    }
    // The pts and dts are set to the frame number, so the decoded picture's best-effort timestamp
    // carries that number back out to Receive.
    std::memcpy(m_pPacket->data, data, static_cast<std::size_t>(size));
    m_pPacket->pts = m_pPacket->dts = pts;
    const int rc = avcodec_send_packet(m_pDecoder[camera], m_pPacket);
    av_packet_unref(m_pPacket);
    // A damaged picture is the camera's, not the export's failure: the next key picture recovers.
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
        *error = "cannot decode the recording's pictures: " + AvError(rc);
        return false;
    }
    return Receive(camera, error);
}

bool CSharePictures::Receive(int camera, std::string* error)
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_pDecoder[camera], m_pDecoded);
        // EAGAIN means the decoder needs more input; EOF comes only after Finish has flushed it.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc == AVERROR_INVALIDDATA)
            continue;
        if (rc < 0) {
            *error = "cannot decode the recording's pictures: " + AvError(rc);
            return false;
        }
        m_pDecoded->pts = m_pDecoded->best_effort_timestamp;
        // Front pictures before the first frame are decoded only because decoding must start at a
        // key picture, and they are dropped here. Rear pictures are all kept; EncodeBefore trims
        // them.
        const bool wanted = camera == 1 || (m_pDecoded->pts >= m_setup.m_llFirstFrame && m_pDecoded->pts < m_setup.m_llEndFrame);
        if (wanted)
            (camera == 0 ? m_arrFront : m_arrRear).push_back(av_frame_clone(m_pDecoded));
        av_frame_unref(m_pDecoded);
        // The check comes after the unref, so the decoder's picture is released even when the
        // clone failed.
        if (wanted && !(camera == 0 ? m_arrFront : m_arrRear).back()) {
            *error = "out of memory";
            return false;
        }
    }
}

bool CSharePictures::EncodeBefore(std::int64_t frame, const CaptionFn& caption, const PacketFn& sink, std::string* error)
{
    const std::int64_t rate = m_setup.m_nFrameRate, rearRate = m_setup.m_nRearRate;
    while (!m_arrFront.empty() && m_arrFront.front()->pts < frame) {
        AVFrame* front = m_arrFront.front();
        // The rear picture shown is the last at or before the front picture's time; wait for the
        // rear camera to reach that time unless it has ended or falls too far behind.
        const std::int64_t frontTime = (front->pts - m_setup.m_llOrigin) * rearRate; // in 1 / (rate x rearRate)
        const bool rearReached = !m_arrRear.empty() && m_arrRear.back()->pts * rate >= frontTime;
        // Stops and waits for more rear pictures, but only while nine or fewer front pictures are
        // held. Past that the picture is encoded anyway.
        if (!m_bRearDone && !rearReached && m_arrFront.size() <= kMaxWaitingPictures)
            break;
        // Drops each rear picture whose successor is also at or before the front time, leaving the
        // last one at or before it at the head of the queue.
        while (m_arrRear.size() > 1 && m_arrRear[1]->pts * rate <= frontTime) {
            av_frame_free(&m_arrRear.front());
            m_arrRear.pop_front();
        }
        if (!Compose(front, caption(front->pts), error))
            return false;
        // Counted from the span's first frame, so the encoded video starts at 0.
        m_pOut->pts = front->pts - m_setup.m_llFirstFrame;
        av_frame_free(&front);
        m_arrFront.pop_front();
        const int rc = avcodec_send_frame(m_pEncoder, m_pOut);
        if (rc < 0) {
            *error = "H.264 encoding failed: " + AvError(rc);
            return false;
        }
        if (!Drain(sink, error))
            return false;
    }
    return true;
}

bool CSharePictures::Finish(const CaptionFn& caption, const PacketFn& sink, std::string* error)
{
    // Flushing sends the decoders' held-back pictures into the queues. The rear is then marked
    // done so that no remaining front picture waits for it.
    for (int camera = 1; camera >= 0; --camera) {
        if (m_pDecoder[camera] && (avcodec_send_packet(m_pDecoder[camera], nullptr) < 0 || !Receive(camera, error)))
            return false;
    }
    m_bRearDone = true;
    if (!EncodeBefore(INT64_MAX, caption, sink, error))
        return false;
    // A null frame flushes the encoder, so the Drain below also collects the pictures it held
    // back.
    avcodec_send_frame(m_pEncoder, nullptr);
    return Drain(sink, error);
}

bool CSharePictures::Drain(const PacketFn& sink, std::string* error)
{
    for (;;) {
        const int rc = avcodec_receive_packet(m_pEncoder, m_pPacket);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            *error = "H.264 encoding failed: " + AvError(rc);
            return false;
        }
        // The sink gets the packet before it is unreferenced, so it must copy or reference
        // anything it keeps.
        const bool ok = sink(m_pPacket, error);
        av_packet_unref(m_pPacket);
        if (!ok)
            return false;
    }
}

bool CSharePictures::Compose(AVFrame* front, const std::vector<std::string>& lines, std::string* error)
{
    // The encoder may still hold a reference to the last picture sent; if so, this gives m_pOut a
    // buffer of its own before it is drawn over.
    if (av_frame_make_writable(m_pOut) < 0) {
        *error = "out of memory";
        return false;
    }
    const CShareGeometry& g = m_geometry;
    // Only in the inset layout, when the front already has the output's size and planar 4:2:0
    // form, can its rows be copied without scaling.
    const bool frontAsIs = g.m_nFront[0] == 0 && g.m_nFront[2] == front->width && g.m_nFront[3] == front->height
                           && (front->format == AV_PIX_FMT_YUV420P || front->format == AV_PIX_FMT_YUVJ420P);
    if (frontAsIs) {
        // Only the rows above the band: the band is drawn over the rest.
        const int rows[3] = {g.m_nBandTop, g.m_nBandTop / 2, g.m_nBandTop / 2};
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? g.m_nWidth / 2 : g.m_nWidth;
            av_image_copy_plane(m_pOut->data[plane], m_pOut->linesize[plane], front->data[plane], front->linesize[plane], width,
                                rows[plane]);
        }
    } else {
        // Black around pictures that do not fill their halves.
        for (int plane = 0; plane < 3; ++plane) {
            const int height = plane ? g.m_nHeight / 2 : g.m_nHeight;
            for (int y = 0; y < height; ++y)
                std::memset(m_pOut->data[plane] + y * m_pOut->linesize[plane], plane ? 128 : 16,
                            static_cast<std::size_t>(plane ? g.m_nWidth / 2 : g.m_nWidth));
        }
        if (!ScaleInto(&m_pScale[0], &m_pScaled[0], front, m_pOut, g.m_nFront)) {
            *error = "cannot scale the front picture";
            return false;
        }
    }
    // The rear is drawn only when a picture has arrived. Until then the front shows without an
    // inset.
    if (!m_arrRear.empty() && g.m_nRear[2] > 0 && !ScaleInto(&m_pScale[1], &m_pScaled[1], m_arrRear.front(), m_pOut, g.m_nRear)) {
        *error = "cannot scale the rear picture";
        return false;
    }
    DrawBand(lines);
    // The band's luma comes from the cached drawing; only its rows below the band top are
    // overwritten.
    const int width = g.m_nWidth, band = g.m_nHeight - g.m_nBandTop;
    for (int y = 0; y < band; ++y)
        std::memcpy(m_pOut->data[0] + (g.m_nBandTop + y) * m_pOut->linesize[0], m_arrBand.data() + y * width,
                    static_cast<std::size_t>(width));
    // Neutral chroma keeps the band grey whatever lay underneath.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = g.m_nBandTop / 2; y < g.m_nHeight / 2; ++y)
            std::memset(m_pOut->data[plane] + y * m_pOut->linesize[plane], 128, static_cast<std::size_t>(width / 2));
    }
    return true;
}

void CSharePictures::DrawBand(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    // The lines joined with newlines serve as the cache key, so the band is redrawn only when the
    // caption changes.
    if (text == m_strBandText && !m_arrBand.empty())
        return;
    m_strBandText = text;
    const int width = m_geometry.m_nWidth, band = m_geometry.m_nHeight - m_geometry.m_nBandTop;
    // A dark grey background of 24; the text is drawn in 235, limited-range white.
    m_arrBand.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(band), 24);
    // The Mat wraps the band's bytes without copying, so putText draws straight into m_arrBand.
    cv::Mat luma(band, width, CV_8UC1, m_arrBand.data());
    const double scale = FontScale(m_setup.m_nFrontSize[1]);
    const int thickness = std::max(1, static_cast<int>(scale * 2 + 0.5));
    int baseline = 0;
    const cv::Size size = cv::getTextSize("Ag", cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    const int lineHeight = size.height + baseline + 4;
    // Centres the block of lines in the band; y is the first line's baseline.
    int y = (band - lineHeight * static_cast<int>(lines.size())) / 2 + size.height + 2;
    for (const std::string& line : lines) {
        cv::putText(luma, line, cv::Point(lineHeight / 2, y), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(235), thickness,
                    cv::LINE_AA);
        y += lineHeight;
    }
}
