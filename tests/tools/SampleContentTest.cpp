// What the sample recordings carry: pictures with readable markers after decoding and scaling,
// the tone with its clicks, and the telemetry records with their timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <cctype>
#include <set>
#include <tuple>

#include "tests/tools/AviBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tools/FrameMarker.h"
#include "tools/SampleContent.h"
#include "tools/SampleRecording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

using namespace avibytes;
using namespace SampleContent;

namespace {

// Tightly packed BGR picture: rows follow each other with no padding, so pixel (x, y) starts at
// byte (y × width + x) × 3.
struct BgrPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // stride = width × 3
    const unsigned char* Data() const { return pixels.data(); }
    int Stride() const { return width * 3; }
};

// Decodes every picture of one video stream and converts it to BGR at the given size
// (0 × 0: the picture's own size) with the given swscale method.
std::vector<BgrPicture> DecodeStream(const Layout& l, const std::string& id, int width, int height, int method)
{
    // Pictures come back in the order the decoder returns them. An empty result also means the
    // H.264 decoder could not be opened.
    std::vector<BgrPicture> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    // The deleter frees the context on every return, including the early one below. Packet and
    // frame are allocated only after that check, so the early return leaves nothing behind.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return out;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    // Takes every frame the decoder has ready. It runs after each packet and again after the
    // flush, because the decoder may hold frames back. A width or height of 0 falls back to the
    // frame's own size.
    auto receive = [&]() {
        while (avcodec_receive_frame(ctx.get(), frame) == 0) {
            BgrPicture p;
            p.width = width ? width : frame->width;
            p.height = height ? height : frame->height;
            p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 3);
            // The cached context is reused while source size, format, target size and method stay
            // the same, and rebuilt otherwise. One context thus serves the whole stream and is
            // freed once at the end.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       p.width, p.height, AV_PIX_FMT_BGR24, method, nullptr, nullptr, nullptr);
            uint8_t* dst[1] = {p.pixels.data()};
            int dstStride[1] = {p.Stride()};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
            out.push_back(std::move(p));
        }
    };
    for (const Chunk& c : l.chunks) {
        if (c.id != id)
            continue;
        // The packet points straight at the chunk bytes without a copy, so they must stay alive,
        // which the fixture's byte store ensures. A rejected packet is not reported here; it shows
        // up as a missing picture in the callers' count checks.
        packet->data = const_cast<uint8_t*>(c.data);
        packet->size = static_cast<int>(c.size);
        avcodec_send_packet(ctx.get(), packet);
        receive();
    }
    // A null packet starts draining, so the decoder gives up the frames still held for reordering.
    // Without it the last pictures of the stream would be missing.
    avcodec_send_packet(ctx.get(), nullptr);
    receive();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return out;
}

// Mode 0 copies unchanged, 1 reverses the rows, 2 reverses rows and columns, and 3 reverses only
// the columns. Each destination pixel pulls from its source, so the size stays the same.
BgrPicture Flipped(const BgrPicture& p, int mode)
{
    BgrPicture f = p;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int sy = (mode == 1 || mode == 2) ? p.height - 1 - y : y;
            const int sx = (mode == 2 || mode == 3) ? p.width - 1 - x : x;
            std::copy_n(&p.pixels[(static_cast<std::size_t>(sy) * p.width + sx) * 3], 3,
                        &f.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3]);
        }
    }
    return f;
}

// Mean B, G, R of a rectangle given in fractions of the picture.
std::array<double, 3> MeanColour(const BgrPicture& p, double x0, double y0, double x1, double y1)
{
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    // Fractions are truncated to whole pixels. For 320×180 and (0.6, 0.2, 0.95, 0.4), columns
    // 192..303 and rows 36..71 are averaged.
    for (int y = static_cast<int>(y0 * p.height); y < static_cast<int>(y1 * p.height); ++y) {
        for (int x = static_cast<int>(x0 * p.width); x < static_cast<int>(x1 * p.width); ++x, ++n) {
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] += p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3 + c];
        }
    }
    // max(n, 1) returns zeros for an empty rectangle instead of dividing by zero.
    for (double& s : sum)
        s /= std::max(n, 1);
    return sum;
}

class SampleContentTest : public ::testing::Test {
protected:
    // Runs once before the first test and limits FFmpeg's logging to errors for the whole suite.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

    // Writes, reads back and parses a recording. Failures are recorded but not fatal, so the
    // caller still gets a Layout, with ok false.
    Layout Make(const std::string& name, const CSampleRecordingOptions& o)
    {
        std::string error;
        const std::string path = m_dir / name;
        EXPECT_TRUE(WriteSampleRecording(path, o, &error)) << error;
        // Each file's bytes sit in their own heap vector for the fixture's lifetime, because
        // chunks are read through raw data pointers. Growing m_bytes moves only the unique_ptrs,
        // so earlier buffers stay put.
        m_bytes.push_back(std::make_unique<std::vector<std::uint8_t>>(ReadFile(path)));
        Layout l = Parse(*m_bytes.back());
        EXPECT_TRUE(l.ok) << l.why;
        return l;
    }

    // Small front picture, low bitrate and a rear width of 0, so only the front stream is decoded.
    // Tests that need a rear camera set its size afterwards.
    static CSampleRecordingOptions Small(double seconds, int fps = 10)
    {
        CSampleRecordingOptions o;
        o.seconds = seconds;
        o.framesPerSecond = fps;
        o.frontWidth = 320;
        o.frontHeight = 180;
        o.rearWidth = 0;
        o.frontKbps = 200;
        return o;
    }

    CScratchFolder m_dir;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_bytes;
};

} // namespace

TEST_F(SampleContentTest, MarkersReadAfterDecodingAtFullSizeAndAt320x180)
{
    struct Case {
        int frontW, frontH, rearW, rearH, fps;
        double seconds;
    };
    // The first case has a 640×360 rear at 30 fps for 1 s. The second is front only at 15 fps for
    // 0.6 s.
    for (const Case& c : {Case{1280, 720, 640, 360, 30, 1.0}, Case{1920, 1080, 0, 0, 15, 0.6}}) {
        SCOPED_TRACE(std::to_string(c.frontW) + "x" + std::to_string(c.frontH));
        CSampleRecordingOptions o;
        o.frontWidth = c.frontW;
        o.frontHeight = c.frontH;
        o.rearWidth = c.rearW;
        o.rearHeight = c.rearH;
        o.framesPerSecond = c.fps;
        o.seconds = c.seconds;
        o.frontKbps = 1500;
        const Layout l = Make("m" + std::to_string(c.frontW) + ".avi", o);
        // Pictures expected per stream: 1.0 × 30 = 30 and 0.6 × 15 = 9.
        const int frames = static_cast<int>(std::lround(c.seconds * c.fps));
        // Channel 0 is "00dc" and channel 1 is "01dc", which is present only when a rear width is
        // set. The marker's channel must match.
        for (int channel = 0; channel < (c.rearW ? 2 : 1); ++channel) {
            const std::string id = channel ? "01dc" : "00dc";
            // Each stream is decoded twice: at its own size with bilinear scaling, and shrunk to
            // 320×180 with fast bilinear. The marker must survive both.
            for (const auto& [w, h, method] : {std::tuple{0, 0, SWS_BILINEAR}, std::tuple{320, 180, SWS_FAST_BILINEAR}}) {
                const auto pictures = DecodeStream(l, id, w, h, method);
                ASSERT_EQ(static_cast<int>(pictures.size()), frames) << id;
                for (int f = 0; f < frames; ++f) {
                    const BgrPicture& p = pictures[static_cast<std::size_t>(f)];
                    int number = -1, ch = -1;
                    ASSERT_TRUE(ReadFrameMarker(p.Data(), p.width, p.height, p.Stride(), &number, &ch))
                        << id << " picture " << f << " at " << p.width << "x" << p.height;
                    // Markers number the pictures from 0 in file order.
                    EXPECT_EQ(number, f);
                    EXPECT_EQ(ch, channel);
                }
            }
        }
    }
}

TEST_F(SampleContentTest, MarkerReaderCopesWithFlipsAndBrightnessAndRejectsOtherPictures)
{
    // 0.5 s at 10 fps gives the 5 pictures asserted below. Rear picture 3 is used, so the marker
    // must read number 3 and channel 1.
    CSampleRecordingOptions o = Small(0.5);
    o.rearWidth = 256;
    o.rearHeight = 144;
    const Layout l = Make("flip.avi", o);
    const auto pictures = DecodeStream(l, "01dc", 320, 180, SWS_FAST_BILINEAR);
    ASSERT_EQ(pictures.size(), 5u);
    const BgrPicture& p = pictures[3];

    // AnyFlip must report the same mode number that Flipped used. Plain ReadFrameMarker must
    // succeed only on the unflipped picture.
    for (int mode = 0; mode < 4; ++mode) {
        const BgrPicture f = Flipped(p, mode);
        int number = -1, channel = -1, found = -1;
        ASSERT_TRUE(ReadFrameMarkerAnyFlip(f.Data(), f.width, f.height, f.Stride(), &number, &channel, &found)) << mode;
        EXPECT_EQ(found, mode);
        EXPECT_EQ(number, 3);
        EXPECT_EQ(channel, 1);
        EXPECT_EQ(ReadFrameMarker(f.Data(), f.width, f.height, f.Stride(), &number, &channel), mode == 0) << mode;
    }

    // Darker and flatter, as the viewer's brightness and contrast settings make it.
    BgrPicture dim = p;
    // Maps 0..255 onto 40..142 (255 × 2 / 5 = 102, plus 40), shrinking the range to about two
    // fifths.
    for (unsigned char& v : dim.pixels)
        v = static_cast<unsigned char>(40 + v * 2 / 5);
    int number = -1, channel = -1;
    EXPECT_TRUE(ReadFrameMarker(dim.Data(), dim.width, dim.height, dim.Stride(), &number, &channel));
    EXPECT_EQ(number, 3);

    // A stride wider than the picture.
    std::vector<unsigned char> padded(static_cast<std::size_t>(p.height) * (p.Stride() + 64));
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.pixels[static_cast<std::size_t>(y) * p.Stride()], p.Stride(), &padded[static_cast<std::size_t>(y) * (p.Stride() + 64)]);
    EXPECT_TRUE(ReadFrameMarker(padded.data(), p.width, p.height, p.Stride() + 64, &number, &channel));

    // Pictures without a marker.
    BgrPicture grey = p;
    std::fill(grey.pixels.begin(), grey.pixels.end(), 128);
    BgrPicture noise = p;
    // A linear congruential step whose top eight bits give each byte, so the noise picture is the
    // same on every run.
    unsigned seed = 1;
    for (unsigned char& v : noise.pixels) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<unsigned char>(seed >> 24);
    }
    BgrPicture stripless = p; // the scene with its strip painted over
    // Fills the top height / 8 rows (22 of 180) with the flat value 16.
    std::fill(stripless.pixels.begin(), stripless.pixels.begin() + stripless.Stride() * (p.height / 8), 16);
    // Sentinels: number must still hold -7 after all the failing calls below.
    number = channel = -7;
    for (const BgrPicture* q : {&grey, &noise, &stripless}) {
        EXPECT_FALSE(ReadFrameMarker(q->Data(), q->width, q->height, q->Stride(), &number, &channel));
        int mode = -7;
        EXPECT_FALSE(ReadFrameMarkerAnyFlip(q->Data(), q->width, q->height, q->Stride(), &number, &channel, &mode));
    }
    EXPECT_EQ(number, -7) << "outputs stay untouched on failure";
    // Null data, a 32×18 size and a stride of 100, shorter than 320 × 3 = 960, must each be
    // rejected.
    EXPECT_FALSE(ReadFrameMarker(nullptr, 320, 180, 960, &number, &channel));
    EXPECT_FALSE(ReadFrameMarker(p.Data(), 32, 18, 96, &number, &channel)) << "too small to carry a marker";
    EXPECT_FALSE(ReadFrameMarker(p.Data(), 320, 180, 100, &number, &channel)) << "stride shorter than a row";
}

TEST_F(SampleContentTest, FrontAndRearLookDifferent)
{
    CSampleRecordingOptions o = Small(0.3);
    o.rearWidth = 320;
    o.rearHeight = 180;
    const Layout l = Make("look.avi", o);
    const auto front = DecodeStream(l, "00dc", 0, 0, SWS_BILINEAR);
    const auto rear = DecodeStream(l, "01dc", 0, 0, SWS_BILINEAR);
    ASSERT_FALSE(front.empty());
    ASSERT_FALSE(rear.empty());
    // The sky, right of the name label: blue ahead, orange behind.
    const auto sky0 = MeanColour(front[0], 0.6, 0.2, 0.95, 0.4);
    const auto sky1 = MeanColour(rear[0], 0.6, 0.2, 0.95, 0.4);
    EXPECT_GT(sky0[0], sky0[2] + 40) << "front sky is blue";
    EXPECT_GT(sky1[2], sky1[0] + 40) << "rear sky is orange";
}

TEST_F(SampleContentTest, ToneWithAClickOnEveryWholeSecond)
{
    // With no rear camera the sound chunks are "01wb", and each must be exactly one packet long.
    const Layout l = Make("sound.avi", Small(2.5));
    std::vector<int> samples;
    for (const Chunk& c : l.chunks) {
        if (c.id != "01wb")
            continue;
        ASSERT_EQ(c.size, static_cast<std::uint32_t>(kAudioPacketBytes));
        // Signed 16-bit little-endian samples: low byte first, and the int16_t cast restores the
        // sign.
        for (std::uint32_t i = 0; i + 1 < c.size; i += 2)
            samples.push_back(static_cast<std::int16_t>(c.data[i] | (c.data[i + 1] << 8)));
    }
    // 2.5 s of sound is written as 11 whole packets.
    ASSERT_EQ(samples.size(), 11u * kAudioPacketSamples);

    // Clicks: runs of loud samples, starting exactly on each whole second.
    std::vector<std::pair<int, int>> clicks; // start, length
    // Any sample louder than the tone's amplitude belongs to a click. It extends the last run when
    // it directly follows it (start + length == n), and starts a new run otherwise. Loud samples
    // 0..kClickSamples-1 give the single pair {0, kClickSamples}.
    for (int n = 0; n < static_cast<int>(samples.size()); ++n) {
        if (std::abs(samples[static_cast<std::size_t>(n)]) <= kToneAmplitude)
            continue;
        if (!clicks.empty() && clicks.back().first + clicks.back().second == n)
            ++clicks.back().second;
        else
            clicks.push_back({n, 1});
    }
    // Runs start at 0, 1 and 2 s. The third falls in the half second past 2 s.
    const std::vector<std::pair<int, int>> expected = {{0, kClickSamples}, {8000, kClickSamples}, {16000, kClickSamples}};
    EXPECT_EQ(clicks, expected);

    // Between clicks a steady tone of kToneHz: its zero crossings and its peak.
    for (int second = 0; second < 2; ++second) {
        const int from = second * kSampleRate + kClickSamples, to = (second + 1) * kSampleRate;
        int crossings = 0, peak = 0;
        for (int n = from + 1; n < to; ++n) {
            const int a = samples[static_cast<std::size_t>(n - 1)], b = samples[static_cast<std::size_t>(n)];
            // A sine of f Hz changes sign 2f times a second, hence the division by 2 below. For
            // example, 440 crossings over 0.5 s give 440 / 0.5 / 2 = 440 Hz.
            crossings += (a < 0) != (b < 0);
            peak = std::max(peak, std::abs(b));
        }
        const double seconds = static_cast<double>(to - from) / kSampleRate;
        EXPECT_NEAR(crossings / seconds / 2, kToneHz, 5);
        // The peak must lie within 2 % of kToneAmplitude.
        EXPECT_NEAR(peak, kToneAmplitude, kToneAmplitude / 50);
    }
}

namespace {

// Text fields are kept as written for exact comparisons. Speed and course are parsed to numbers,
// and chunk lets tests check order against the pictures.
struct GpsRecord {
    std::string hhmmss, lat, lon, date;
    double knots, course;
    bool checksumOk;
    std::size_t chunk; // position among all chunks
};

// True when text matches shape, where 'd' stands for a digit, '#' for one or more digits and
// every other character for itself.
bool Shaped(const std::string& text, const std::string& shape)
{
    // '#' consumes digits greedily. "12.5" against "#.d": '#' takes "12", '.' matches, 'd' takes
    // "5", and all text is used, so true. "12." fails at 'd', and "12.50" fails the final length
    // check.
    std::size_t t = 0;
    for (char c : shape) {
        if (c == '#') {
            const std::size_t from = t;
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t])))
                ++t;
            if (t == from)
                return false;
        } else if (t >= text.size() || (c == 'd' ? !std::isdigit(static_cast<unsigned char>(text[t])) : text[t] != c)) {
            return false;
        } else {
            ++t;
        }
    }
    return t == text.size();
}

// Splits the "G" records of a recording; fails the test on a malformed one.
std::vector<GpsRecord> GpsRecords(const Layout& l, const std::string& textId)
{
    std::vector<GpsRecord> out;
    for (std::size_t i = 0; i < l.chunks.size(); ++i) {
        const Chunk& c = l.chunks[i];
        // Only text chunks whose first byte is 'G' are taken. Others, such as the 'M' records, are
        // skipped.
        if (c.id != textId || c.data[0] != 'G')
            continue;
        // Built from the chunk size, so no terminator is needed. The next check demands that there
        // be no NUL inside.
        const std::string text(reinterpret_cast<const char*>(c.data), c.size);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        std::vector<std::string> f;
        std::size_t from = 0;
        // Splits at every comma and keeps empty fields, so ",," gives an empty one. The text after
        // the last comma is added afterwards.
        for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
            f.push_back(text.substr(from, comma - from));
        f.push_back(text.substr(from));
        // The fields are: tag, time hhmmss.000, status A, latitude ddmm.mmmm N, longitude
        // dddmm.mmmm E, speed and course with one decimal, date ddmmyy, two empty fields, and "A*"
        // plus two hex digits.
        const bool ok = f.size() == 13 && f[0] == "G$GPRMC" && Shaped(f[1], "dddddd.000") && f[2] == "A"
                        && Shaped(f[3], "dddd.dddd") && f[4] == "N" && Shaped(f[5], "ddddd.dddd") && f[6] == "E"
                        && Shaped(f[7], "#.d") && Shaped(f[8], "#.d") && Shaped(f[9], "dddddd") && f[10].empty()
                        && f[11].empty() && f[12].size() == 4 && f[12].substr(0, 2) == "A*"
                        && std::isxdigit(static_cast<unsigned char>(f[12][2]))
                        && std::isxdigit(static_cast<unsigned char>(f[12][3]));
        // A malformed record fails the test and is dropped, so callers' counts fail too.
        if (!ok) {
            ADD_FAILURE() << "not an RMC record: " << text;
            continue;
        }
        unsigned sum = 0;
        // NMEA checksum: XOR of the characters between '$' and '*'. The loop starts after "G$" and
        // stops before the final "*hh".
        for (std::size_t k = 2; k < text.size() - 3; ++k)
            sum ^= static_cast<unsigned char>(text[k]);
        out.push_back(GpsRecord{f[1].substr(0, 6), f[3], f[5], f[9], std::stod(f[7]), std::stod(f[8]),
                                sum == std::stoul(f[12].substr(2), nullptr, 16), i});
    }
    return out;
}

// Converts NMEA ddmm.mmmm to degrees. "3733.5000" gives 37.335, so 37 degrees plus 0.335 × 100 =
// 33.5 minutes, and 33.5 / 60 = 0.5583, for 37.5583.
double Degrees(const std::string& nmea)
{
    const double v = std::stod(nmea) / 100;
    const double d = std::trunc(v);
    return d + (v - d) * 100 / 60;
}

} // namespace

TEST_F(SampleContentTest, GpsRecordEverySecondInUtcAlongAMovingRoute)
{
    struct Case {
        const char* start;  // camera (Korean) time of the file name
        const char* firstUtc;
        const char* firstDate;
        const char* secondDate;
    };
    // 08:59:59 in Korea is 23:59:59 UTC of the day before: the date turns between the records.
    for (const Case& c : {Case{"20240309_070503", "220503", "080324", "080324"},
                          Case{"20240309_085959", "235959", "080324", "090324"},
                          Case{"20240101_083000", "233000", "311223", "311223"}}) {
        SCOPED_TRACE(c.start);
        // 3.2 s at 5 fps gives 16 front pictures over four started seconds.
        CSampleRecordingOptions o = Small(3.2, 5);
        ASSERT_TRUE(CSampleTime::Parse(c.start, &o.start));
        o.routeSecond = 100;
        const Layout l = Make(std::string("g") + c.start + ".avi", o);
        const auto gps = GpsRecords(l, "02tx");
        ASSERT_EQ(gps.size(), 4u) << "one fix per started second";
        EXPECT_EQ(gps[0].hhmmss, c.firstUtc);
        EXPECT_EQ(gps[0].date, c.firstDate);
        EXPECT_EQ(gps[1].date, c.secondDate);
        for (std::size_t s = 0; s < gps.size(); ++s) {
            EXPECT_TRUE(gps[s].checksumOk) << s;
            // Written right after the front picture of its second (and the sound packet starting there).
            int frontBefore = 0;
            // Record s must follow picture 5s, the first of its second, so 5s + 1 front pictures
            // precede it, for example 6 for s = 1.
            for (std::size_t i = 0; i < gps[s].chunk; ++i)
                frontBefore += l.chunks[i].id == "00dc";
            EXPECT_EQ(frontBefore, static_cast<int>(s) * 5 + 1) << s;
        }
        for (std::size_t s = 1; s < gps.size(); ++s) {
            // The car moves about as far as its speed says.
            const double lat0 = Degrees(gps[s - 1].lat), lat1 = Degrees(gps[s].lat);
            // Degree differences are scaled to metres, with longitude narrowed by the cosine of
            // the latitude.
            const double dy = (lat1 - lat0) * 111320;
            const double dx = (Degrees(gps[s].lon) - Degrees(gps[s - 1].lon)) * 111320 * std::cos(lat0 * std::numbers::pi / 180);
            const double metres = std::hypot(dx, dy);
            // Knots × 1.852 gives km/h, and ÷ 3.6 gives m/s, the distance expected over the one
            // second between fixes. For example, 20 knots gives 10.29 m, allowed to be off by 15 %
            // plus 0.5 m.
            const double expected = gps[s - 1].knots * 1.852 / 3.6;
            EXPECT_NEAR(metres, expected, expected * 0.15 + 0.5) << s;
            EXPECT_GT(gps[s].knots, 5);
        }
    }
}

TEST_F(SampleContentTest, SpeedChangesAlongTheDriveAndParkingStandsStill)
{
    // 30 s at 1 fps without sound, so the text stream is "01tx" and carries one fix per second.
    CSampleRecordingOptions drive = Small(30, 1);
    drive.frontKbps = 50;
    drive.audio = false;
    const auto moving = GpsRecords(Make("drive.avi", drive), "01tx");
    ASSERT_EQ(moving.size(), 30u);
    const auto [slow, fast] = std::minmax_element(moving.begin(), moving.end(),
                                                  [](const GpsRecord& a, const GpsRecord& b) { return a.knots < b.knots; });
    // Across the drive the speed must swing by over 10 knots and stay under 120 km/h.
    EXPECT_GT(fast->knots - slow->knots, 10) << "the speed swings";
    EXPECT_LT(fast->knots * 1.852, 120);
    // Every fix must have a different lat+lon string, so the car never stands still.
    std::set<std::string> places;
    for (const auto& g : moving)
        places.insert(g.lat + g.lon);
    EXPECT_EQ(places.size(), moving.size());
    // The route starts at the published place.
    drive.seconds = 1;
    const auto first = GpsRecords(Make("start.avi", drive), "01tx");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(Degrees(first[0].lat), kRouteStartLatitude, 1e-5);
    EXPECT_NEAR(Degrees(first[0].lon), kRouteStartLongitude, 1e-5);

    // Parking: three fixes, all at zero speed and at the first fix's position.
    CSampleRecordingOptions park = Small(3, 5);
    park.kind = SAMPLE_PARKING;
    park.routeSecond = 50;
    const auto parked = GpsRecords(Make("park.avi", park), "02tx");
    ASSERT_EQ(parked.size(), 3u);
    for (const auto& g : parked) {
        EXPECT_EQ(g.knots, 0);
        EXPECT_EQ(g.lat, parked[0].lat);
        EXPECT_EQ(g.lon, parked[0].lon);
    }
}

TEST_F(SampleContentTest, GSensorRecordsRestQuietlyExceptForTheEventBump)
{
    for (ESampleKind kind : {SAMPLE_DRIVING, SAMPLE_EVENT}) {
        SCOPED_TRACE(kind == SAMPLE_EVENT ? "event" : "driving");
        CSampleRecordingOptions o = Small(4, 5);
        o.kind = kind;
        const Layout l = Make(kind == SAMPLE_EVENT ? "event.avi" : "driving.avi", o);
        std::vector<std::array<int, 3>> m;
        int frontBefore = 0;
        // Counted before the check, so a front picture chunk is included in its own count.
        for (const Chunk& c : l.chunks) {
            frontBefore += c.id == "00dc";
            if (c.id != "02tx" || c.data[0] != 'M')
                continue;
            ASSERT_EQ(c.size, 4u);
            // Record k is written once the front picture of its time (k / 10 s) is out.
            const int k = static_cast<int>(m.size());
            // At 10 records a second, record 7 gives 7 × 5 / 10 = 3, so 4 front pictures come
            // before it.
            EXPECT_EQ(frontBefore, k * 5 / kGSensorRecordsPerSecond + 1) << k;
            // The axis bytes are unsigned, 0..255, and are compared with kGSensorRest.
            m.push_back({c.data[1], c.data[2], c.data[3]});
        }
        ASSERT_EQ(m.size(), 4u * kGSensorRecordsPerSecond);
        // The bump starts with the record at 2 s and spans kEventBumpMs × records per second /
        // 1000 records.
        const int bumpFrom = 2 * kGSensorRecordsPerSecond, bumpTo = bumpFrom + kEventBumpMs * kGSensorRecordsPerSecond / 1000;
        for (int k = 0; k < static_cast<int>(m.size()); ++k) {
            const bool inBump = kind == SAMPLE_EVENT && k >= bumpFrom && k < bumpTo;
            for (int axis = 0; axis < 3; ++axis) {
                const int dev = m[static_cast<std::size_t>(k)][static_cast<std::size_t>(axis)] - kGSensorRest;
                if (!inBump) {
                    // Outside the bump, and throughout driving, every axis stays within
                    // kGSensorNoise of rest. Bump records after its first second are not checked.
                    EXPECT_LE(std::abs(dev), kGSensorNoise) << k << "/" << axis;
                } else if (k < bumpFrom + kGSensorRecordsPerSecond) { // the first second of the bump stands out
                    EXPECT_GE(std::abs(dev), std::abs(kEventBumpDelta[axis]) / 2 - kGSensorNoise) << k << "/" << axis;
                }
            }
        }
    }
}
