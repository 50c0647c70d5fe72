// H.264 decoding with FFmpeg and drawing into picture windows, two channels (front, rear).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>

#include <opencv2/core.hpp>

#include "engine/MediaDecoder.h"
#include "engine/Sync.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One H.264 decoder with its conversion to BGR.
class CFFMH264_Decoder {
public:
    CFFMH264_Decoder() = default;
    virtual ~CFFMH264_Decoder();
    CFFMH264_Decoder(const CFFMH264_Decoder&) = delete;
    CFFMH264_Decoder& operator=(const CFFMH264_Decoder&) = delete;

    bool Initialize();
    void Release();
    // Decodes one access unit; true when a picture came out of it.
    bool Decode(const void* data, int size);
    // Decodes one access unit into the queue of pictures decoded ahead (an entry without a picture
    // when none came out of it, or data is null); the last decoded picture stays until TakeAhead.
    void DecodeAhead(const void* data, int size);
    // Makes the oldest entry of the queue the last decoded picture; false when it held none (the
    // last picture then stays).
    bool TakeAhead();
    void DropAhead();
    bool HasAhead() const { return !m_aheadFrames.empty(); }
    std::size_t GetAheadBytes() const { return m_nAheadBytes; }
    // Size of the last decoded picture, 0×0 before the first one.
    void GetPictureSize(int* width, int* height) const;
    bool HasPicture() const;
    // Converts the last picture to width x height pixels of 3 (BGR) or 4 (BGRA) bytes.
    bool Convert(unsigned char* pixels, int stride, int width, int height, int pixelBytes = 3);
    void SetBrightness(float brightness);
    void SetContrast(float contrast);
    float GetBrightness() const { return m_fBrightness; }
    float GetContrast() const { return m_fContrast; }

    // For diagnostics: how many conversion contexts were made, and the brightness, contrast
    // and saturation (16.16 fixed point) of the current one; false without one.
    int GetConversionContextCount() const { return m_nConversionContexts; }
    bool GetColourDetails(int* brightness, int* contrast, int* saturation) const;

private:
    void ApplyColour();
    bool MakeConversion(int width, int height, int pixelBytes);
    void FreeConversion();
    // Sends one access unit and keeps the newest picture it gives in newest; true when one came.
    bool SendAndReceive(const void* data, int size, AVFrame* newest);

    AVPacket* m_pPacket = nullptr;
    const AVCodec* m_pCodec = nullptr;
    AVCodecContext* m_pCodecContext = nullptr;
    AVFrame* m_pFrame = nullptr;    // last decoded picture
    AVFrame* m_pReceive = nullptr;  // where the next picture is received
    // Scaling in YUV first (m_pScaling into m_pScaled) and then converting at the pane's size
    // takes libswscale's fast unscaled YUV-to-RGB path, about a third cheaper than scaling into
    // RGB in one pass. m_pConversion is the last stage either way and carries the colour details.
    SwsContext* m_pScaling = nullptr;
    AVFrame* m_pScaled = nullptr;
    SwsContext* m_pConversion = nullptr;
    float m_fBrightness = 0.0f;
    float m_fContrast = 1.0f;
    int m_nConvertWidth = 0;
    int m_nConvertPixelBytes = 3;
    int m_nConvertHeight = 0;
    // Source description of the conversion context, so a picture of another size never
    // goes through a context made for a smaller one.
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    int m_nSourceFormat = -1;
    int m_nConversionContexts = 0;
    std::deque<AVFrame*> m_aheadFrames; // oldest first; null: that unit gave no picture
    std::size_t m_nAheadBytes = 0;
};

class CDecoder : public VMediaDecoder {
public:
    CDecoder();
    virtual ~CDecoder();

    bool Initialize() override;
    void Uninitialize() override;
    bool DecodeFrame(int channel, VPictureWindow* window, const void* data, int size) override;
    bool DecodeOnly(int channel, const void* data, int size) override;
    bool DecodeAhead(int channel, const void* data, int size) override;
    bool ShowAhead(int channel, VPictureWindow* window) override;
    void DropAhead() override;
    std::size_t GetAheadBytes() override;
    void SetContrast(int channel, int value) override;
    void SetBrightness(int channel, int value) override;
    void SetFlipMode(int channel, int mode) override;
    bool SaveSnapshot(int channel, const char* path) override;

    int GetFlipMode(int channel) const { return m_nFlipMode[ClampChannel(channel)].load(); }
    // For tests and diagnostics; use only while no DecodeFrame runs.
    CFFMH264_Decoder& GetChannelDecoder(int channel) { return m_h264[ClampChannel(channel)]; }

private:
    static int ClampChannel(int channel) { return channel > 1 ? 1 : (channel < 0 ? 0 : channel); }
    // Brings the channel's next picture (from takePicture, called under the decode lock; true
    // when it gave one) into window at the window's size, or keeps up the last one.
    template <typename Take>
    bool Draw(int channel, VPictureWindow* window, int width, int height, Take takePicture);

    CFFMH264_Decoder m_h264[2];
    std::atomic<int> m_nFlipMode[2];
    cv::Mat m_imgTarget[2];
    CSync m_syncDecode{"none"};
    int m_nTargetWidth[2] = {0, 0};
    int m_nTargetHeight[2] = {0, 0};
    // The window the channel's last picture went straight into (m_imgTarget is not that picture).
    VPictureWindow* m_pDrawnWindow[2] = {nullptr, nullptr};
};
