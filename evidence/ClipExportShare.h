// The pictures of the shared video: the front and rear cameras decoded, put into one picture (the
// rear set into the front's top right corner, or the two side by side), each picture's caption
// burnt into a band at the bottom, and encoded again as H.264 (libx264, yuv420p, High profile)
// that every browser plays.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "evidence/ClipExport.h"
#include "media/TextData.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct CShareSetup {
    int m_nFrontSize[2] = {0, 0};
    int m_nRearSize[2] = {0, 0}; // 0 x 0: no rear camera
    int m_nFrameRate = 0;        // front pictures a second
    int m_nRearRate = 0;
    EShareLayout m_eLayout = SHARE_LAYOUT_PIP;
    std::int64_t m_llOrigin = 0;     // the joined front frame the rear numbers count from
    std::int64_t m_llFirstFrame = 0; // joined front frames encoded: [first, end)
    std::int64_t m_llEndFrame = 0;
};

// Where the parts of the picture lie, as plain rectangles, so that tests and the benchmark can
// tell the caption band and the inset from the camera picture.
struct CShareGeometry {
    int m_nWidth = 0, m_nHeight = 0;       // the shared picture
    int m_nFront[4] = {0, 0, 0, 0};         // x, y, width, height
    int m_nRear[4] = {0, 0, 0, 0};          // empty without a rear camera
    int m_nBandTop = 0;                     // the caption band runs from here to the bottom
};
CShareGeometry ShareGeometry(int frontWidth, int frontHeight, int rearWidth, int rearHeight, EShareLayout layout);

// A picture's caption, as the window shows time and speed: its UTC time (utcMs, when known; else
// the recording's name) at the time zone, then the fix's speed in km/h or mph and its position.
std::vector<std::string> ShareCaptionLines(bool timeKnown, std::int64_t utcMs, const std::string& name, const CGPSData* fix,
                                           int utcOffsetMinutes, bool mph);

class CSharePictures {
public:
    // The caption's lines of a joined front frame; called once the text of that picture is read.
    using CaptionFn = std::function<std::vector<std::string>(std::int64_t frame)>;
    // Takes one encoded packet (time base: 1 / frame rate, from the first frame encoded).
    using PacketFn = std::function<bool(AVPacket* packet, std::string* error)>;

    CSharePictures() = default;
    CSharePictures(const CSharePictures&) = delete;
    CSharePictures& operator=(const CSharePictures&) = delete;
    ~CSharePictures();

    bool Open(const CShareSetup& setup, std::string* error);
    // The opened encoder, for the MP4's stream.
    const AVCodecContext* Encoder() const { return m_pEncoder; }

    // An access unit in start-code form: a front picture of joined frame number frame, or a rear
    // picture numbered at the rear rate from the origin's time.
    bool AddFront(const std::uint8_t* data, int size, std::int64_t frame, std::string* error);
    bool AddRear(const std::uint8_t* data, int size, std::int64_t rearNumber, std::string* error);
    // Encodes the decoded front pictures before frame (their captions are complete).
    bool EncodeBefore(std::int64_t frame, const CaptionFn& caption, const PacketFn& sink, std::string* error);
    // Decodes and encodes what is left and drains the encoder.
    bool Finish(const CaptionFn& caption, const PacketFn& sink, std::string* error);

private:
    bool Decode(int camera, const std::uint8_t* data, int size, std::int64_t pts, std::string* error);
    bool Receive(int camera, std::string* error);
    bool Compose(AVFrame* front, const std::vector<std::string>& lines, std::string* error);
    bool Drain(const PacketFn& sink, std::string* error);
    void DrawBand(const std::vector<std::string>& lines);

    CShareSetup m_setup;
    CShareGeometry m_geometry;
    AVCodecContext* m_pDecoder[2] = {nullptr, nullptr};
    AVCodecContext* m_pEncoder = nullptr;
    AVFrame* m_pDecoded = nullptr;
    AVFrame* m_pOut = nullptr;
    AVPacket* m_pPacket = nullptr;
    SwsContext* m_pScale[2] = {nullptr, nullptr}; // front, rear into their places
    AVFrame* m_pScaled[2] = {nullptr, nullptr};   // front, rear scaled, before they are copied into place
    std::deque<AVFrame*> m_arrFront;              // decoded, not yet encoded
    std::deque<AVFrame*> m_arrRear;               // decoded; the first is the one shown
    bool m_bRearDone = false;
    std::string m_strBandText;                    // the caption the band was drawn for
    std::vector<std::uint8_t> m_arrBand;          // its luma rows, width x band height
};
