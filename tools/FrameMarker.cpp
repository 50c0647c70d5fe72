/*
 * Writes and reads the frame marker. EncodeFrameMarker turns a frame number and channel into 30
 * cell values, and DrawFrameMarker paints them as block pairs into the luma plane of a YUV
 * picture. The readers measure the same block halves in a BGR picture to get the values back.
 * CellHalf gives both sides one geometry, so drawing and reading agree on where each block lies. A
 * read succeeds only when every cell shows contrast, the fixed cells and the tail match, and the
 * check nibble agrees.
 */
#include "tools/FrameMarker.h"

#include <cstdlib>

#include "tools/SampleContent.h"

using namespace SampleContent;

static_assert(kMarkerCells == 30, "the marker functions take 30 cells");

namespace {

// Cell layout: cell 0 is always set, cell 1 always clear and cell 2 holds the channel. The frame
// bits follow from kFirstFrameCell, most significant first, then four check bits, then clear tail
// cells up to the last cell.
constexpr int kFirstFrameCell = 3;
constexpr int kFirstCheckCell = kFirstFrameCell + kMarkerFrameBits;
constexpr int kFirstTailCell = kFirstCheckCell + 4;
// The smallest luma difference between a cell's halves that counts as a block edge.
constexpr int kMinContrast = 40;

// Starts from 0x5 on channel 0 or 0xA on channel 1 and XORs in each four-bit group of the frame
// number. Frame 3 gives 6 on channel 0 and 9 on channel 1, so a misread channel bit alone fails
// the check.
int CheckNibble(int frameNumber, int channel)
{
    int nibble = channel ? 0xA : 0x5;
    for (int i = 0; i < kMarkerFrameBits; i += 4)
        nibble ^= (frameNumber >> i) & 0xF;
    return nibble;
}

struct CRect {
    int x0, x1, y0, y1;
};

// Cell i's half (0 upper, 1 lower) in an upright picture of the given size.
CRect CellHalf(int width, int height, int cell, int half)
{
    const int strip = height / kMarkerStripDivisor;
    CRect r;
    // Computed in long long so that cell times width cannot overflow. With width 640, cell 7 spans
    // x 149 to 170, and the last cell ends exactly at width.
    r.x0 = static_cast<int>(static_cast<long long>(cell) * width / kMarkerCells);
    r.x1 = static_cast<int>(static_cast<long long>(cell + 1) * width / kMarkerCells);
    r.y0 = half == 0 ? 0 : strip / 2;
    r.y1 = half == 0 ? strip / 2 : strip;
    return r;
}

// Mean luma of the inner half of a rectangle, after flipping the rectangle as the picture was.
int MeanLuma(const unsigned char* bgr, int width, int height, int stride, CRect r, int flipMode)
{
    // Modes 1 and 2 mirror the rows and modes 2 and 3 mirror the columns, so the same cell is
    // measured where a flipped picture put it.
    if (flipMode == 1 || flipMode == 2) {
        const int y0 = height - r.y1, y1 = height - r.y0;
        r.y0 = y0;
        r.y1 = y1;
    }
    if (flipMode == 2 || flipMode == 3) {
        const int x0 = width - r.x1, x1 = width - r.x0;
        r.x0 = x0;
        r.x1 = x1;
    }
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Only the middle half each way is averaged, which keeps clear of the edges that compression
    // and scaling smear between neighbouring blocks.
    const int x0 = r.x0 + w / 4, x1 = r.x1 - w / 4;
    const int y0 = r.y0 + h / 4, y1 = r.y1 - h / 4;
    if (x1 <= x0 || y1 <= y0)
        return -1;
    long long sum = 0;
    for (int y = y0; y < y1; ++y) {
        const unsigned char* p = bgr + static_cast<long long>(y) * stride + x0 * 3;
        for (int x = x0; x < x1; ++x, p += 3)
            sum += p[0] + 2 * p[1] + p[2]; // near enough to luma for black and white
    }
    return static_cast<int>(sum / (4LL * (x1 - x0) * (y1 - y0)));
}

bool ReadOriented(const unsigned char* bgr, int width, int height, int stride, int flipMode, int* frameNumber,
                  int* channel)
{
    bool cells[kMarkerCells];
    for (int i = 0; i < kMarkerCells; ++i) {
        const int upper = MeanLuma(bgr, width, height, stride, CellHalf(width, height, i, 0), flipMode);
        const int lower = MeanLuma(bgr, width, height, stride, CellHalf(width, height, i, 1), flipMode);
        // Halves closer than kMinContrast mean there is no marker, not a zero bit, because drawing
        // always makes one half white and the other black.
        if (upper < 0 || lower < 0 || std::abs(upper - lower) < kMinContrast)
            return false;
        cells[i] = upper > lower;
    }
    // The fixed cells 0 and 1 and the clear tail reject pictures that have contrast but are not
    // markers.
    if (!cells[0] || cells[1])
        return false;
    for (int i = kFirstTailCell; i < kMarkerCells; ++i) {
        if (cells[i])
            return false;
    }
    int frame = 0;
    for (int i = 0; i < kMarkerFrameBits; ++i)
        frame = (frame << 1) | (cells[kFirstFrameCell + i] ? 1 : 0);
    int check = 0;
    for (int i = 0; i < 4; ++i)
        check = (check << 1) | (cells[kFirstCheckCell + i] ? 1 : 0);
    const int ch = cells[2] ? 1 : 0;
    if (check != CheckNibble(frame, ch))
        return false;
    *frameNumber = frame;
    *channel = ch;
    return true;
}

bool UsablePicture(const unsigned char* bgr, int width, int height, int stride)
{
    // Each cell half must keep at least two pixels each way after taking its inner half.
    return bgr && width >= kMarkerCells * 4 && height >= kMarkerStripDivisor * 8 && stride >= width * 3;
}

} // namespace

// Frame numbers wider than kMarkerFrameBits keep only their low bits, so they wrap. Any nonzero
// channel counts as 1.
void EncodeFrameMarker(int frameNumber, int channel, bool cells[30])
{
    frameNumber &= (1 << kMarkerFrameBits) - 1;
    channel = channel ? 1 : 0;
    for (int i = 0; i < kMarkerCells; ++i)
        cells[i] = false;
    cells[0] = true;
    cells[2] = channel != 0;
    for (int i = 0; i < kMarkerFrameBits; ++i)
        cells[kFirstFrameCell + i] = (frameNumber >> (kMarkerFrameBits - 1 - i)) & 1;
    const int check = CheckNibble(frameNumber, channel);
    for (int i = 0; i < 4; ++i)
        cells[kFirstCheckCell + i] = (check >> (3 - i)) & 1;
}

bool ReadFrameMarker(const unsigned char* bgr, int width, int height, int stride, int* frameNumber, int* channel)
{
    if (!UsablePicture(bgr, width, height, stride) || !frameNumber || !channel)
        return false;
    return ReadOriented(bgr, width, height, stride, 0, frameNumber, channel);
}

bool ReadFrameMarkerAnyFlip(const unsigned char* bgr, int width, int height, int stride, int* frameNumber,
                            int* channel, int* flipMode)
{
    if (!UsablePicture(bgr, width, height, stride) || !frameNumber || !channel || !flipMode)
        return false;
    // Modes are tried from 0 to 3 and the first that reads is reported. ReadOriented writes the
    // outputs only on success.
    for (int mode = 0; mode < 4; ++mode) {
        if (ReadOriented(bgr, width, height, stride, mode, frameNumber, channel)) {
            *flipMode = mode;
            return true;
        }
    }
    return false;
}

void DrawFrameMarker(std::uint8_t* y, int strideY, std::uint8_t* u, std::uint8_t* v, int strideUV, int width,
                     int height, int frameNumber, int channel)
{
    bool cells[kMarkerCells];
    EncodeFrameMarker(frameNumber, channel, cells);
    const int strip = height / kMarkerStripDivisor;
    for (int i = 0; i < kMarkerCells; ++i) {
        for (int half = 0; half < 2; ++half) {
            const CRect r = CellHalf(width, height, i, half);
            // A set cell is white above and black below, and a clear cell the reverse, so every
            // cell has the 16-to-235 contrast the reader needs.
            const bool white = cells[i] == (half == 0);
            for (int row = r.y0; row < r.y1; ++row) {
                std::uint8_t* p = y + static_cast<long long>(row) * strideY;
                for (int x = r.x0; x < r.x1; ++x)
                    p[x] = white ? 235 : 16;
            }
        }
    }
    // Chroma is at half resolution, over the strip's rows rounded up, and is set to neutral 128 so
    // the blocks carry no colour.
    for (int row = 0; row < (strip + 1) / 2; ++row) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            u[static_cast<long long>(row) * strideUV + x] = 128;
            v[static_cast<long long>(row) * strideUV + x] = 128;
        }
    }
}
