/*
 * Paints one made-up dashcam picture straight into the caller's Y, U and V planes of a 4:2:0
 * frame. A small CCanvas clips horizontal spans to the picture and to the rows below the top
 * marker strip, and it builds every shape (rectangle, disc, 5×7 text) from those spans.
 * DrawSamplePicture draws sky, sun or moon, road, a car and two text boxes in that order, so later
 * shapes cover earlier ones. It then adds luma noise if asked, and calls DrawFrameMarker last.
 */
#include "tools/SampleScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/FrameMarker.h"
#include "tools/SampleContent.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One colour as the three 8-bit sample values written into the Y, U and V planes.
struct CYuv {
    std::uint8_t y, u, v;
};

// Integer fixed-point conversion: the +128 rounds before the divide by 256. White (255,255,255)
// gives y = 16 + (220×255+128)/256 = 16+219 = 235 and u = v = 128; inputs are meant to be 0..255.
CYuv Rgb(int r, int g, int b)
{
    // BT.601, limited range
    return CYuv{static_cast<std::uint8_t>(16 + (66 * r + 129 * g + 25 * b + 128) / 256),
                static_cast<std::uint8_t>(128 + (-38 * r - 74 * g + 112 * b + 128) / 256),
                static_cast<std::uint8_t>(128 + (112 * r - 94 * g - 18 * b + 128) / 256)};
}

// Holds a copy of the plane pointers and sizes, not of the pixels, plus the first row it may
// touch, so the marker strip above m_nTop is never painted.
class CCanvas {
public:
    CCanvas(const CScenePicture& p, int top) : m_p(p), m_nTop(top) {}

    // Row y, columns [x0, x1); chroma follows the even rows.
    void Span(int y, int x0, int x1, CYuv c)
    {
        // Rows outside [top, height) are dropped, so shapes may run off any edge without harm.
        if (y < m_nTop || y >= m_p.height)
            return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, m_p.width);
        if (x1 <= x0)
            return;
        std::memset(m_p.y + static_cast<long long>(y) * m_p.strideY + x0, c.y, static_cast<std::size_t>(x1 - x0));
        // There is one chroma row per two luma rows, so only even luma rows write chroma; the
        // second test keeps the chroma rows that pair with strip rows untouched, e.g. top 5 leaves
        // chroma row 2 (luma 4 and 5) alone.
        if (y % 2 == 0 && y / 2 >= (m_nTop + 1) / 2) {
            // c0 rounds down and c1 rounds up, so every 2-pixel pair the span touches gets its
            // chroma; x0=3, x1=8 gives chroma columns 1..3.
            const int c0 = x0 / 2, c1 = (x1 + 1) / 2;
            std::memset(m_p.u + static_cast<long long>(y / 2) * m_p.strideUV + c0, c.u, static_cast<std::size_t>(c1 - c0));
            std::memset(m_p.v + static_cast<long long>(y / 2) * m_p.strideUV + c0, c.v, static_cast<std::size_t>(c1 - c0));
        }
    }
    // A zero or negative width or height draws nothing: the loop does not run or Span sees x1 <=
    // x0.
    void Rect(int x, int y, int w, int h, CYuv c)
    {
        for (int row = y; row < y + h; ++row)
            Span(row, x, x + w, c);
    }
    // Each row's half-width is floor(sqrt(r²−dy²)); r=2 gives half-widths 0,1,2,1,0, so rows
    // 1,3,5,3,1 pixels wide.
    void Disc(int cx, int cy, int r, CYuv c)
    {
        for (int dy = -r; dy <= r; ++dy) {
            const int dx = static_cast<int>(std::sqrt(static_cast<double>(r * r - dy * dy)));
            Span(cy + dy, cx - dx, cx + dx + 1, c);
        }
    }
    void Text(int x, int y, int dot, const char* text, CYuv c);

private:
    CScenePicture m_p;
    int m_nTop;
};

// 5×7 capitals and digits; each row's five bits, most significant on the left.
const std::uint8_t* Glyph(char ch)
{
    static const std::uint8_t kDigits[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},    {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},   {31, 16, 30, 1, 1, 17, 14},
        {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},     {14, 17, 17, 14, 17, 17, 14},
        {14, 17, 17, 15, 1, 2, 12}};
    static const std::uint8_t kF[7] = {31, 16, 16, 30, 16, 16, 16};
    static const std::uint8_t kR[7] = {30, 17, 17, 30, 20, 18, 17};
    static const std::uint8_t kO[7] = {14, 17, 17, 17, 17, 17, 14};
    static const std::uint8_t kN[7] = {17, 17, 25, 21, 19, 17, 17};
    static const std::uint8_t kT[7] = {31, 4, 4, 4, 4, 4, 4};
    static const std::uint8_t kE[7] = {31, 16, 16, 30, 16, 16, 31};
    static const std::uint8_t kA[7] = {14, 17, 17, 31, 17, 17, 17};
    static const std::uint8_t kColon[7] = {0, 12, 12, 0, 12, 12, 0};
    static const std::uint8_t kSlash[7] = {1, 1, 2, 4, 8, 16, 16};
    static const std::uint8_t kHash[7] = {10, 10, 31, 10, 31, 10, 10};
    static const std::uint8_t kBlank[7] = {0, 0, 0, 0, 0, 0, 0};
    // Only digits and the capitals and signs listed below have shapes; any other character,
    // lowercase and space included, gets the blank glyph but still takes up its width.
    if (ch >= '0' && ch <= '9')
        return kDigits[ch - '0'];
    switch (ch) {
    case 'F': return kF;
    case 'R': return kR;
    case 'O': return kO;
    case 'N': return kN;
    case 'T': return kT;
    case 'E': return kE;
    case 'A': return kA;
    case ':': return kColon;
    case '/': return kSlash;
    case '#': return kHash;
    default: return kBlank;
    }
}

void CCanvas::Text(int x, int y, int dot, const char* text, CYuv c)
{
    // Each character advances 6 dots: five glyph columns plus one blank column.
    for (; *text; ++text, x += 6 * dot) {
        const std::uint8_t* rows = Glyph(*text);
        for (int r = 0; r < 7; ++r) {
            for (int col = 0; col < 5; ++col) {
                // 16 >> col tests bit 4 for the leftmost column down to bit 0 for the rightmost;
                // each set bit becomes a dot×dot square.
                if (rows[r] & (16 >> col))
                    Rect(x + col * dot, y + r * dot, dot, dot, c);
            }
        }
    }
}

} // namespace

void DrawSamplePicture(const CScenePicture& p, const CSceneState& s)
{
    const int w = p.width, h = p.height;
    const bool rear = s.channel != 0;
    // The top h / kMarkerStripDivisor rows are left to the frame marker, and the canvas starts
    // below them.
    const int strip = h / SampleContent::kMarkerStripDivisor;
    // The horizon sits at 45% of the height, e.g. row 324 of 720.
    const int horizon = h * 45 / 100;
    CCanvas canvas(p, strip);

    // Sky: day blue ahead, dusk orange behind; a gradient down to the horizon.
    for (int y = strip; y < horizon; ++y) {
        // f runs from 0 at the strip to just under 1 at the horizon; max(1, …) keeps the divisor
        // positive.
        const double f = static_cast<double>(y - strip) / std::max(1, horizon - strip);
        const CYuv c = rear ? Rgb(static_cast<int>(120 + 110 * f), static_cast<int>(60 + 70 * f), static_cast<int>(90 - 40 * f))
                            : Rgb(static_cast<int>(70 + 110 * f), static_cast<int>(130 + 80 * f), static_cast<int>(220 + 25 * f));
        canvas.Span(y, 0, w, c);
    }
    // Sun (ahead) or moon (behind), drifting across the sky.
    const double drift = std::fmod(s.seconds / 20.0, 1.0);
    // The disc's centre moves from 30% to 90% of the width and starts over every 20 s of video
    // time; at 10 s, drift is 0.5 and x is 0.6w. Its radius is h/16 but at least 2.
    canvas.Disc(static_cast<int>(w * (0.3 + 0.6 * drift)), strip + (horizon - strip) / 3, std::max(2, h / 16),
                rear ? Rgb(235, 235, 220) : Rgb(255, 220, 60));

    // Ground and road in perspective; the lane marks come towards the front camera and go away from
    // the rear one as the car drives.
    const CYuv grass = rear ? Rgb(60, 70, 50) : Rgb(70, 120, 60);
    const CYuv asphalt = Rgb(85, 85, 90);
    const CYuv paint = Rgb(240, 240, 240);
    // The road bends sideways with a 9-second period, by up to 12% of the width. Scaling by
    // (1−depth)² makes far rows swing most and keeps the bottom row nearly fixed.
    const double sway = w * 0.12 * std::sin(2 * kPi * s.seconds / 9.0);
    const double travelled = (rear ? -1 : 1) * s.metres / 6.0; // one mark every 6 m
    for (int y = horizon; y < h; ++y) {
        // depth is never 0 (its smallest value is 1/(h−horizon)), so 3.0/depth below stays finite.
        const double depth = static_cast<double>(y - horizon + 1) / (h - horizon); // 0 far .. 1 near
        const double centre = w / 2.0 + sway * (1 - depth) * (1 - depth);
        // The half-width grows linearly to 48% of the width at the bottom row; the +1 keeps the
        // road at least a couple of pixels wide at the horizon.
        const double half = w * 0.48 * depth + 1;
        const int left = static_cast<int>(centre - half), right = static_cast<int>(centre + half);
        const int line = std::max(1, static_cast<int>(w * 0.012 * depth));
        canvas.Span(y, 0, left, grass);
        canvas.Span(y, left, right, asphalt);
        canvas.Span(y, left, left + line, paint);
        canvas.Span(y, right - line, right, paint);
        // 3/depth crowds the marks together towards the horizon for perspective, and travelled
        // shifts them by one cycle per 6 m. fmod of the rear camera's negative value can be
        // negative, so it is wrapped into [0,1); the dash is painted over half of each cycle.
        double phase = std::fmod(3.0 / depth + travelled, 1.0);
        if (phase < 0)
            phase += 1;
        if (phase < 0.5)
            canvas.Span(y, static_cast<int>(centre - line), static_cast<int>(centre + line), paint);
        canvas.Span(y, right, w, grass);
    }
    // A car on the road: red ahead, blue with lit lamps behind; it weaves a little.
    {
        // The car's depth swings between 0.27 and 0.43 with a 5 s period; at h=720 and depth 0.35,
        // its bottom is at row 324 + 138 = 462.
        const double depth = 0.35 + 0.08 * std::sin(2 * kPi * s.seconds / 5.0);
        const int y = horizon + static_cast<int>(depth * (h - horizon));
        const double centre = w / 2.0 + sway * (1 - depth) * (1 - depth) + w * 0.08 * std::sin(2 * kPi * s.seconds / 7.0);
        // At w=1280 and depth 0.35, the body is 134 by 89 pixels; the window band and both lamps
        // are laid out as fractions of it.
        const int cw = static_cast<int>(w * 0.3 * depth), ch = cw * 2 / 3;
        const int x = static_cast<int>(centre) - cw / 2;
        canvas.Rect(x, y - ch, cw, ch, rear ? Rgb(40, 70, 160) : Rgb(180, 30, 30));
        canvas.Rect(x + cw / 8, y - ch + ch / 6, cw * 3 / 4, ch / 3, Rgb(30, 30, 40));
        const CYuv lamp = rear ? Rgb(255, 255, 200) : Rgb(255, 60, 40);
        canvas.Rect(x + cw / 16, y - ch / 3, cw / 6, ch / 8 + 1, lamp);
        canvas.Rect(x + cw - cw / 16 - cw / 6, y - ch / 3, cw / 6, ch / 8 + 1, lamp);
    }

    // The camera's name, and the clock with the frame number as the camera's overlay.
    const int big = std::max(1, h / 90);
    const char* name = rear ? "REAR" : "FRONT";
    // The dark box starts one dot left of and above the text and is 9 dots tall around the 7-dot
    // glyphs; "FRONT" at h=720 (big 8) gives a box 31×8 = 248 by 72.
    canvas.Rect(big * 2, strip + big * 2, (6 * static_cast<int>(std::strlen(name)) + 1) * big, 9 * big, Rgb(20, 20, 20));
    canvas.Text(big * 3, strip + big * 3, big, name, rear ? Rgb(255, 170, 60) : Rgb(120, 220, 255));

    char overlay[64];
    // snprintf cuts the text at 63 characters; the frame number is zero-padded to six digits.
    std::snprintf(overlay, sizeof overlay, "%s  #%06d", s.clock, s.frameNumber);
    // At h=720 a dot is 4 pixels, and the black band at the foot is 10 dots tall.
    const int dot = std::max(1, h / 180);
    const int oh = 9 * dot;
    canvas.Rect(0, h - oh - dot, (6 * static_cast<int>(std::strlen(overlay)) + 2) * dot, oh + dot, Rgb(0, 0, 0));
    canvas.Text(dot * 2, h - oh + dot / 2, dot, overlay, Rgb(255, 255, 255));

    // Sensor noise: costly to compress, as real footage is; used to make large recordings.
    if (s.grain > 0) {
        // The seed depends on the frame number and the channel, so the noise changes between
        // frames and between cameras but is the same each time a given frame is drawn.
        std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(s.frameNumber * 2 + s.channel) * 0x85EBCA6Bu;
        const int span = 2 * s.grain + 1;
        for (int row = strip; row < h; ++row) {
            std::uint8_t* line = p.y + static_cast<long long>(row) * p.strideY;
            for (int col = 0; col < w; ++col) {
                // A 32-bit xorshift step per pixel.
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                // (x >> 8) % span lies in 0..2·grain, so the offset lies in −grain..+grain; grain
                // 3 gives −3..+3.
                const int v = line[col] + static_cast<int>((x >> 8) % static_cast<std::uint32_t>(span)) - s.grain;
                // Clamped to the limited luma range 16..235; the chroma planes get no noise.
                line[col] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
            }
        }
    }

    // Runs after the noise, and it is given the full planes and height rather than the clipped
    // canvas.
    DrawFrameMarker(p.y, p.strideY, p.u, p.v, p.strideUV, w, h, s.frameNumber, s.channel);
}
