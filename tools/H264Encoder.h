// libx264 through libavcodec, set up the way the camera's pictures are: baseline profile, no
// B-pictures, an IDR picture every second and Annex B output whose first NAL unit always has a
// four-byte start code. One thread, so the same pictures always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CH264Encoder {
public:
    struct COptions {
        int width = 1280;
        int height = 720;
        int framesPerSecond = 30;
        int kbps = 1200;           // average bitrate
        int crf = -1;              // 0..51: constant quality instead of the bitrate
        std::string preset = "veryfast";
        bool fullRange = false;    // luma and chroma over 0..255 (flagged in the stream) instead of 16..235
    };

    CH264Encoder() = default;
    ~CH264Encoder();
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    bool Open(const COptions& options, std::string* error);

    // The picture to draw the next frame into (YUV 4:2:0).
    std::uint8_t* Plane(int i);
    int Stride(int i) const;
    // Makes the picture writable; call before drawing each frame.
    bool BeginPicture(std::string* error);
    // Encodes the drawn picture as frame number frame (an IDR picture when frame is a multiple of
    // the frame rate) and appends every finished access unit to out.
    bool Encode(int frame, std::vector<std::vector<std::uint8_t>>* out, std::string* error);
    // Drains the encoder at the end.
    bool Flush(std::vector<std::vector<std::uint8_t>>* out, std::string* error);

private:
    bool Drain(std::vector<std::vector<std::uint8_t>>* out, std::string* error);

    AVCodecContext* m_pContext = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    int m_nFramesPerSecond = 30;
};
