// The surface a decoder draws a channel's pictures into.
//
// Both calls may come from any thread: the reader thread shows pictures while the window's own
// thread resizes it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class VPictureWindow {
public:
    virtual ~VPictureWindow() = default;
    // The window's client size in pixels; 0×0 for a window that cannot show anything.
    virtual void GetSize(int* width, int* height) = 0;
    // Shows a picture of 8-bit BGR pixels, rows stride bytes apart. The pixels stay the
    // caller's: the window copies what it keeps.
    virtual void ShowPicture(const unsigned char* bgr, int width, int height, int stride) = 0;
    // Bytes per pixel the window takes: 3 (blue, green, red) or 4 (blue, green, red, 255), the
    // layout of a 32-bit screen, which spares the window a conversion of every picture.
    virtual int GetPixelBytes() { return 3; }
    // Optional, for windows that keep pictures in buffers of their own: a buffer of width ×
    // height pixels (GetPixelBytes each, rows *stride bytes apart) that the next picture is drawn
    // straight into, so it is not copied on the way. Null: the caller uses ShowPicture. Each
    // buffer given out is ended by EndPicture on the same thread: shown, or dropped.
    virtual unsigned char* BeginPicture(int /*width*/, int /*height*/, int* /*stride*/) { return nullptr; }
    virtual void EndPicture(bool /*show*/) {}
};

// A picture window in memory: keeps the last picture, counts pictures and notes when each was
// shown on the monotonic clock. For tests, benchmarks and the command-line player.
class CMemoryPictureWindow : public VPictureWindow {
public:
    // Called on the showing thread with each picture, before it is kept.
    using ShowHook = std::function<void(const unsigned char* bgr, int width, int height, int stride)>;

    CMemoryPictureWindow(int width = 0, int height = 0) : m_nWidth(width), m_nHeight(height) {}

    void GetSize(int* width, int* height) override;
    void ShowPicture(const unsigned char* bgr, int width, int height, int stride) override;

    void SetSize(int width, int height);
    void SetShowHook(ShowHook hook);
    // When false only the count and the times are kept (cheaper for long runs).
    void SetKeepPicture(bool keep);

    int GetPictureCount();
    // Monotonic clock (std::chrono::steady_clock) nanoseconds of each picture shown.
    std::vector<std::int64_t> GetShowTimes();
    // Copies the last picture out as tightly packed BGR rows; false before the first picture.
    bool GetLastPicture(std::vector<unsigned char>* bgr, int* width, int* height);
    void Reset();

private:
    std::mutex m_mutex;
    int m_nWidth;
    int m_nHeight;
    bool m_bKeepPicture = true;
    ShowHook m_hook;
    int m_nPictureCount = 0;
    std::vector<std::int64_t> m_times;
    std::vector<unsigned char> m_lastPicture;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
};
