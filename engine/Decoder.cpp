/*
 * Decodes H.264 chunks with libavcodec for two channels and converts the current picture to BGR or
 * BGRA at a window's size with libswscale, applying brightness, contrast and a flip.
 * CFFMH264_Decoder owns a codec context, the current picture in m_pFrame, a queue of pictures
 * decoded ahead, and a cached conversion that is rebuilt when the source or target geometry
 * changes. CDecoder holds one decoder per channel and guards them all with m_syncDecode. Draw
 * writes into the window's own buffer when one is offered and otherwise goes through m_imgTarget
 * and ShowPicture.
 */
#include "engine/Decoder.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/PictureFile.h"
#include "engine/PictureWindow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

CFFMH264_Decoder::~CFFMH264_Decoder()
{
    Release();
}

// Release runs first, so calling Initialize again starts from nothing. Anything allocated before a
// failure stays until the next Release, and a channel that failed here makes SendAndReceive return
// false.
bool CFFMH264_Decoder::Initialize()
{
    Release();
    m_pPacket = av_packet_alloc();
    m_pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_pCodec || !m_pPacket)
        return false;
    m_pCodecContext = avcodec_alloc_context3(m_pCodec);
    m_pFrame = av_frame_alloc();
    m_pReceive = av_frame_alloc();
    if (!m_pCodecContext || !m_pFrame || !m_pReceive)
        return false;
    // A chunk's picture must come out of the call that decodes it: frame threading would hold
    // pictures back by one per thread.
    m_pCodecContext->thread_count = 1;
    // Low-delay mode asks the decoder to output each picture without waiting for reordering.
    m_pCodecContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(m_pCodecContext, m_pCodec, nullptr) >= 0;
}

// The libav free functions null their pointers, so Release can run several times. Setting the
// source format to -1 makes the next Convert rebuild its conversion.
void CFFMH264_Decoder::Release()
{
    DropAhead();
    FreeConversion();
    avcodec_free_context(&m_pCodecContext);
    av_frame_free(&m_pFrame);
    av_frame_free(&m_pReceive);
    av_packet_free(&m_pPacket);
    m_pCodec = nullptr;
    m_nConvertWidth = m_nConvertHeight = 0;
    m_nSourceWidth = m_nSourceHeight = 0;
    m_nSourceFormat = -1;
}

// Sends one chunk and then drains every picture the decoder has ready. Only the last one drained
// ends up in newest, and m_pReceive is scratch. EAGAIN on send still drains, since ready pictures
// are what free the input. Returns true only if at least one picture came out.
bool CFFMH264_Decoder::SendAndReceive(const void* data, int size, AVFrame* newest)
{
    if (!m_pCodecContext || !avcodec_is_open(m_pCodecContext) || !data || size <= 0)
        return false;
    // The packet only borrows the chunk; the decoder copies what it keeps.
    m_pPacket->data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_pPacket->size = size;
    const int sent = avcodec_send_packet(m_pCodecContext, m_pPacket);
    // The borrowed pointer is cleared at once, so the packet never refers to the caller's chunk
    // after this call.
    m_pPacket->data = nullptr;
    m_pPacket->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return false;
    bool got = false;
    for (;;) {
        const int received = avcodec_receive_frame(m_pCodecContext, m_pReceive);
        if (received < 0)
            break;
        // Keep only the newest picture; the previous one stays until then for snapshots.
        av_frame_unref(newest);
        av_frame_move_ref(newest, m_pReceive);
        got = true;
    }
    return got;
}

bool CFFMH264_Decoder::Decode(const void* data, int size)
{
    return SendAndReceive(data, size, m_pFrame);
}

// Adds up the sizes of the frame's reference-counted buffers, which is how the decode-ahead queue
// tracks its memory.
static std::size_t FrameBytes(const AVFrame* frame)
{
    std::size_t bytes = 0;
    for (const AVBufferRef* buffer : frame->buf)
        bytes += buffer ? buffer->size : 0;
    return bytes;
}

// The picture is decoded into its own frame, so the shown picture in m_pFrame is left alone while
// the codec still moves forward. A null chunk or a chunk that yields no picture pushes a null
// entry, which keeps later entries lined up with their chunks.
void CFFMH264_Decoder::DecodeAhead(const void* data, int size)
{
    AVFrame* picture = data ? av_frame_alloc() : nullptr;
    if (picture && !SendAndReceive(data, size, picture))
        av_frame_free(&picture);
    if (picture)
        m_nAheadBytes += FrameBytes(picture);
    m_aheadFrames.push_back(picture);
}

// Pops the front entry. A null entry is used up but returns false. A real one moves into m_pFrame,
// replacing the current picture, and its frame shell is freed.
bool CFFMH264_Decoder::TakeAhead()
{
    if (m_aheadFrames.empty())
        return false;
    AVFrame* picture = m_aheadFrames.front();
    m_aheadFrames.pop_front();
    if (!picture)
        return false;
    m_nAheadBytes -= FrameBytes(picture);
    av_frame_unref(m_pFrame);
    av_frame_move_ref(m_pFrame, picture);
    av_frame_free(&picture);
    return true;
}

// av_frame_free also accepts the queue's null entries.
void CFFMH264_Decoder::DropAhead()
{
    for (AVFrame*& picture : m_aheadFrames)
        av_frame_free(&picture);
    m_aheadFrames.clear();
    m_nAheadBytes = 0;
}

bool CFFMH264_Decoder::HasPicture() const
{
    return m_pFrame && m_pFrame->data[0] && m_pFrame->width > 0 && m_pFrame->height > 0;
}

void CFFMH264_Decoder::GetPictureSize(int* width, int* height) const
{
    int w = 0, h = 0;
    if (HasPicture()) {
        w = m_pFrame->width;
        h = m_pFrame->height;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// Any pixelBytes other than 4 is treated as 3. The conversion is rebuilt when the target size,
// pixel size, source size or source format changes. For example, resizing the window from 640 to
// 800 wide rebuilds it, while repeated pictures at one size reuse it.
bool CFFMH264_Decoder::Convert(unsigned char* pixels, int stride, int width, int height, int pixelBytes)
{
    if (pixelBytes != 4)
        pixelBytes = 3;
    if (!pixels || width <= 0 || height <= 0 || stride < width * pixelBytes)
        return false;
    if (!HasPicture())
        return false;
    const int srcWidth = m_pFrame->width;
    const int srcHeight = m_pFrame->height;
    const int srcFormat = m_pFrame->format;
    if (width != m_nConvertWidth || height != m_nConvertHeight || !m_pConversion || srcWidth != m_nSourceWidth
        || srcHeight != m_nSourceHeight || srcFormat != m_nSourceFormat || pixelBytes != m_nConvertPixelBytes) {
        m_nConvertPixelBytes = pixelBytes;
        m_nConvertWidth = width;
        m_nConvertHeight = height;
        m_nSourceWidth = srcWidth;
        m_nSourceHeight = srcHeight;
        m_nSourceFormat = srcFormat;
        if (!MakeConversion(width, height, pixelBytes))
            return false;
        ++m_nConversionContexts;
        // A new context keeps the brightness and contrast the user chose.
        ApplyColour();
    }
    uint8_t* planes[1] = {pixels};
    const int strides[1] = {stride};
    // With a scaling stage the picture is first resized in YUV into m_pScaled, then converted at
    // the target size.
    if (m_pScaling) {
        sws_scale(m_pScaling, m_pFrame->data, m_pFrame->linesize, 0, srcHeight, m_pScaled->data, m_pScaled->linesize);
        sws_scale(m_pConversion, m_pScaled->data, m_pScaled->linesize, 0, height, planes, strides);
    } else {
        sws_scale(m_pConversion, m_pFrame->data, m_pFrame->linesize, 0, srcHeight, planes, strides);
    }
    return true;
}

// Source 1280x720 shown at 640x360 in YUV420P is resized and 640 is a multiple of 16, so it takes
// the two-stage path. At 650x360 it is one pass without accurate rounding. Accurate rounding is
// set only when nothing is resized and the width is not a multiple of 16, such as 1000 shown at
// 1000.
bool CFFMH264_Decoder::MakeConversion(int width, int height, int pixelBytes)
{
    FreeConversion();
    const auto srcFormat = static_cast<AVPixelFormat>(m_nSourceFormat);
    const AVPixelFormat dstFormat = pixelBytes == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const bool resized = width != m_nSourceWidth || height != m_nSourceHeight;
    // libswscale's SIMD YUV-to-RGB writes 16 pixels at a time: at other widths it leaves the
    // last pixels of each row unwritten or writes past the last row. It is taken only at widths
    // it fills exactly; elsewhere exact rounding keeps libswscale on its plain path.
    const bool wholeBlocks = width % 16 == 0;
    if (resized && wholeBlocks && (srcFormat == AV_PIX_FMT_YUV420P || srcFormat == AV_PIX_FMT_YUVJ420P)) {
        // Same format on both sides, so the range is carried over unchanged to the last stage.
        m_pScaling = sws_getContext(m_nSourceWidth, m_nSourceHeight, srcFormat, width, height, srcFormat,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        m_pScaled = av_frame_alloc();
        if (m_pScaled) {
            m_pScaled->format = srcFormat;
            m_pScaled->width = width;
            m_pScaled->height = height;
        }
        m_pConversion = sws_getContext(width, height, srcFormat, width, height, dstFormat, SWS_FAST_BILINEAR, nullptr,
                                       nullptr, nullptr);
        // av_frame_get_buffer allocates the scaled frame's planes from the format and size set
        // above.
        if (m_pScaling && m_pScaled && av_frame_get_buffer(m_pScaled, 0) >= 0 && m_pConversion)
            return true;
        // Short of memory for the two stages: one pass still shows the picture.
        FreeConversion();
    }
    const bool exactRounding = !resized && !wholeBlocks;
    const int flags = SWS_FAST_BILINEAR | (exactRounding ? SWS_ACCURATE_RND : 0);
    m_pConversion = sws_getContext(m_nSourceWidth, m_nSourceHeight, srcFormat, width, height, dstFormat, flags, nullptr,
                                   nullptr, nullptr);
    return m_pConversion != nullptr;
}

// sws_freeContext and av_frame_free accept null, so this also runs when nothing was built.
void CFFMH264_Decoder::FreeConversion()
{
    sws_freeContext(m_pScaling);
    m_pScaling = nullptr;
    av_frame_free(&m_pScaled);
    sws_freeContext(m_pConversion);
    m_pConversion = nullptr;
}

// Brightness and contrast go to libswscale in 16.16 fixed point. Contrast 1.5 becomes 98304, and
// brightness 0.3 becomes 19660 after truncation. Brightness is clamped to the int range, and
// saturation stays at 1.0, which is 1 << 16. If the current details cannot be read, both ranges
// fall back to 0.
void CFFMH264_Decoder::ApplyColour()
{
    if (!m_pConversion)
        return;
    int* invTable = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // Keep the ranges libswscale chose for the source (full-range pictures stay full range).
    if (sws_getColorspaceDetails(m_pConversion, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) < 0) {
        srcRange = dstRange = 0;
    }
    const double b = std::trunc(static_cast<double>(m_fBrightness) * 65536.0);
    const double c = std::trunc(static_cast<double>(m_fContrast) * 65536.0);
    const int bi = b > 2147483647.0 ? 2147483647 : (b < -2147483647.0 ? -2147483647 : static_cast<int>(b));
    const int ci = static_cast<int>(c);
    sws_setColorspaceDetails(m_pConversion, sws_getCoefficients(SWS_CS_DEFAULT), srcRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), dstRange, bi, ci, 1 << 16);
}

// Reads back the values libswscale currently holds, in the same 16.16 form. Returns false before
// the first conversion exists.
bool CFFMH264_Decoder::GetColourDetails(int* brightness, int* contrast, int* saturation) const
{
    if (!m_pConversion)
        return false;
    int* invTable = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
    if (sws_getColorspaceDetails(m_pConversion, &invTable, &srcRange, &table, &dstRange, &b, &c, &s) < 0)
        return false;
    if (brightness)
        *brightness = b;
    if (contrast)
        *contrast = c;
    if (saturation)
        *saturation = s;
    return true;
}

void CFFMH264_Decoder::SetBrightness(float brightness)
{
    m_fBrightness = brightness;
    ApplyColour();
}

void CFFMH264_Decoder::SetContrast(float contrast)
{
    m_fContrast = contrast;
    ApplyColour();
}

CDecoder::CDecoder()
{
    m_nFlipMode[0] = 0;
    m_nFlipMode[1] = 0;
}

CDecoder::~CDecoder() = default;

// The channels' results are not passed on, and a channel that failed to start decodes nothing
// later.
bool CDecoder::Initialize()
{
    CSyncLock lock(m_syncDecode);
    m_h264[0].Initialize();
    m_h264[1].Initialize();
    return true;
}

void CDecoder::Uninitialize()
{
    CSyncLock lock(m_syncDecode);
    m_h264[0].Release();
    m_h264[1].Release();
}

// Flips a picture in place: 1 upside down, 2 both ways, 3 mirrored.
static void Flip(cv::Mat& picture, int mode)
{
    // cv::flip code 0 turns the picture upside down, -1 flips both axes, and 1 mirrors left to
    // right. Any other mode leaves it as it is.
    switch (mode) {
    case 1:
        cv::flip(picture, picture, 0);
        break;
    case 2:
        cv::flip(picture, picture, -1);
        break;
    case 3:
        cv::flip(picture, picture, 1);
        break;
    default:
        break;
    }
}

// FF D8 FF is the JPEG start-of-image marker followed by the next marker. Such chunks are not
// given to the H.264 decoder.
static bool IsJpegPayload(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A hidden or zero-sized window returns before decoding, so the codec does not move forward for
// that chunk. The decode lambda runs inside Draw under the lock.
bool CDecoder::DecodeFrame(int channel, VPictureWindow* window, const void* data, int size)
{
    if (channel != 0 && channel != 1)
        return false;
    int w = 0, h = 0;
    if (window)
        window->GetSize(&w, &h);
    if (w <= 0 || h <= 0)
        return false;
    return Draw(channel, window, w, h, [&] { return data && size > 0 && !IsJpegPayload(data, size) && m_h264[channel].Decode(data, size); });
}

// The window size is read before the lock. A hidden window still uses up one entry, so the queue
// stays in step with the chunks.
bool CDecoder::ShowAhead(int channel, VPictureWindow* window)
{
    if (channel != 0 && channel != 1)
        return false;
    int w = 0, h = 0;
    if (window)
        window->GetSize(&w, &h);
    {
        CSyncLock lock(m_syncDecode);
        if (!m_h264[channel].HasAhead())
            return false;
        if (w <= 0 || h <= 0) {
            // Hidden now: the picture is passed over, and the next entry is the next picture.
            m_h264[channel].TakeAhead();
            return false;
        }
    }
    return Draw(channel, window, w, h, [&] { return m_h264[channel].TakeAhead(); });
}

// Returns false only when the caller's checks fail; once here it always returns true. takePicture
// runs under the lock and says whether a new picture is in m_pFrame. A new picture goes into the
// window's buffer if one is offered, otherwise into m_imgTarget. With no new picture, the same
// window and the same size, nothing is redrawn. Otherwise m_imgTarget, old or black, is shown.
template <typename Take>
bool CDecoder::Draw(int channel, VPictureWindow* window, int w, int h, Take takePicture)
{
    const bool sameSize = w == m_nTargetWidth[channel] && h == m_nTargetHeight[channel];
    m_nTargetWidth[channel] = w;
    m_nTargetHeight[channel] = h;
    const int pixelBytes = window->GetPixelBytes() == 4 ? 4 : 3;
    const int type = pixelBytes == 4 ? CV_8UC4 : CV_8UC3;
    cv::Mat& target = m_imgTarget[channel];
    // Keeps the pixels when the size is unchanged, so a chunk without a picture redraws the last one.
    auto sizeTarget = [&] {
        if (target.cols != w || target.rows != h || target.type() != type) {
            target.create(h, w, type);
            target.setTo(cv::Scalar::all(0)); // black until the first picture
        }
    };
    bool got = false;
    bool drawn = false; // straight into the window's own buffer, flipped and shown
    {
        // Decode and convert under one lock: the setters change the conversion from the window thread.
        CSyncLock lock(m_syncDecode);
        got = takePicture();
        int stride = 0;
        // BeginPicture hands out the window's buffer and stride, and each successful BeginPicture
        // is paired with EndPicture, which learns whether the pixels are valid.
        if (unsigned char* pixels = got ? window->BeginPicture(w, h, &stride) : nullptr) {
            drawn = m_h264[channel].Convert(pixels, stride, w, h, pixelBytes);
            if (drawn) {
                cv::Mat picture(h, w, type, pixels, static_cast<size_t>(stride));
                // The flip mode is atomic because SetFlipMode writes it without the lock.
                Flip(picture, m_nFlipMode[channel].load());
            }
            window->EndPicture(drawn);
        }
        // If the window has no buffer or conversion into it failed, the picture is converted into
        // the kept target instead.
        if (got && !drawn) {
            sizeTarget();
            m_h264[channel].Convert(target.data, static_cast<int>(target.step[0]), w, h, pixelBytes);
        }
    }
    // A chunk without a picture leaves up the last one the window was given.
    const bool keepShown = !got && m_pDrawnWindow[channel] == window && sameSize;
    m_pDrawnWindow[channel] = drawn || keepShown ? window : nullptr;
    if (drawn || keepShown)
        return true;
    sizeTarget();
    if (got)
        Flip(target, m_nFlipMode[channel].load()); // the kept picture is already turned
    window->ShowPicture(target.data, target.cols, target.rows, static_cast<int>(target.step[0]));
    return true;
}

// Moves the codec forward without drawing anything, so later chunks that depend on this one can
// still decode.
bool CDecoder::DecodeOnly(int channel, const void* data, int size)
{
    if ((channel != 0 && channel != 1) || !data || size <= 0 || IsJpegPayload(data, size))
        return false;
    CSyncLock lock(m_syncDecode);
    return m_h264[channel].Decode(data, size);
}

// Always returns true for a valid channel, so the queue gets one entry per chunk, even for chunks
// that cannot be decoded.
bool CDecoder::DecodeAhead(int channel, const void* data, int size)
{
    if (channel != 0 && channel != 1)
        return false;
    CSyncLock lock(m_syncDecode);
    // A chunk that is no picture of ours keeps its place in the queue, without a picture.
    const bool decodable = data && size > 0 && !IsJpegPayload(data, size);
    m_h264[channel].DecodeAhead(decodable ? data : nullptr, size);
    return true;
}

void CDecoder::DropAhead()
{
    CSyncLock lock(m_syncDecode);
    m_h264[0].DropAhead();
    m_h264[1].DropAhead();
}

std::size_t CDecoder::GetAheadBytes()
{
    CSyncLock lock(m_syncDecode);
    return m_h264[0].GetAheadBytes() + m_h264[1].GetAheadBytes();
}

// Setting value 5 gives 1.5. Setting -10 gives 0, which is raised to 0.01. Setting 15 gives 2.5,
// which is lowered to 2.0.
void CDecoder::SetContrast(int channel, int value)
{
    channel = ClampChannel(channel);
    double contrast = value / 10.0 + 1.0;
    if (contrast < 0.01)
        contrast = 0.01;
    if (contrast > 2.0)
        contrast = 2.0;
    CSyncLock lock(m_syncDecode);
    m_h264[channel].SetContrast(static_cast<float>(contrast));
}

// Setting value 3 gives 0.3, which ApplyColour turns into 19660. Brightness has no range check
// here beyond the int clamp in ApplyColour.
void CDecoder::SetBrightness(int channel, int value)
{
    channel = ClampChannel(channel);
    CSyncLock lock(m_syncDecode);
    m_h264[channel].SetBrightness(static_cast<float>(value / 10.0));
}

void CDecoder::SetFlipMode(int channel, int mode)
{
    m_nFlipMode[ClampChannel(channel)].store(mode);
}

// Converts the current picture at its own size, without the flip, and writes it to path.
// Converting at this size changes the cached conversion's keys, so the next Draw at window size
// rebuilds the conversion.
bool CDecoder::SaveSnapshot(int channel, const char* path)
{
    channel = ClampChannel(channel);
    if (!path || !*path)
        return false;
    cv::Mat picture;
    {
        CSyncLock lock(m_syncDecode);
        int w = 0, h = 0;
        m_h264[channel].GetPictureSize(&w, &h);
        if (w <= 0 || h <= 0)
            return false;
        picture.create(h, w, CV_8UC3);
        if (!m_h264[channel].Convert(picture.data, static_cast<int>(picture.step[0]), w, h))
            return false;
    }
    return WritePictureFile(path, picture.data, static_cast<int>(picture.step[0]), picture.cols, picture.rows, 95);
}
