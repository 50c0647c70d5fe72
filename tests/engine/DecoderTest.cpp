// The decoder on pictures encoded here: what reaches the window, conversion contexts, colour,
// flips, snapshots and payloads that are not pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "engine/Decoder.h"
#include "engine/PictureFile.h"
#include "engine/PictureWindow.h"
#include "tests/engine/TestRecording.h"
#include "tools/FrameMarker.h"
#include "tools/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

// The encoded pictures are twice the test window's 640x360, so every decode to the window scales
// down.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 12;

// An encoder for test pictures, ten a second at constant quality crf.
bool OpenEncoder(CH264Encoder* encoder, int width, int height, int crf, bool fullRange = false)
{
    // Ten pictures a second, at the given quality level and the fastest preset. fullRange picks
    // the range of the encoded samples.
    CH264Encoder::COptions options;
    options.width = width;
    options.height = height;
    options.framesPerSecond = 10;
    options.crf = crf;
    options.preset = "ultrafast";
    options.fullRange = fullRange;
    std::string error;
    return encoder->Open(options, &error);
}

// Twelve marked 1280×720 pictures, an IDR picture first (and every tenth).
const std::vector<std::vector<std::uint8_t>>& Units()
{
    // The static lambda encodes the pictures once per process, and every test shares them. If the
    // encoder fails to open, the result is empty, which SetUp's size check catches.
    static std::vector<std::vector<std::uint8_t>> units = [] {
        std::vector<std::vector<std::uint8_t>> out;
        CH264Encoder encoder;
        std::string error;
        if (!OpenEncoder(&encoder, kWidth, kHeight, 28))
            return out;
        for (int frame = 0; frame < kFrames; ++frame) {
            encoder.BeginPicture(&error);
            for (int y = 0; y < kHeight; ++y)
                std::memset(encoder.Plane(0) + y * encoder.Stride(0), 40 + (y * 150 / kHeight), kWidth);
            for (int y = 0; y < kHeight / 2; ++y) {
                // A chroma of 128 is neutral, so the picture is grey apart from the marker.
                std::memset(encoder.Plane(1) + y * encoder.Stride(1), 128, kWidth / 2);
                std::memset(encoder.Plane(2) + y * encoder.Stride(2), 128, kWidth / 2);
            }
            // The marker writes the frame number and channel 0 into the planes, so the decoded
            // output can tell which picture it came from.
            DrawFrameMarker(encoder.Plane(0), encoder.Stride(0), encoder.Plane(1), encoder.Plane(2), encoder.Stride(1),
                            kWidth, kHeight, frame, 0);
            encoder.Encode(frame, &out, &error);
        }
        // Flush drains the pictures the encoder still holds, and SetUp then requires exactly one
        // unit per picture.
        encoder.Flush(&out, &error);
        return out;
    }();
    return units;
}

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Units().size(), static_cast<size_t>(kFrames));
        ASSERT_TRUE(decoder.Initialize());
    }
    bool Decode(int channel, int frame)
    {
        const auto& unit = Units()[static_cast<size_t>(frame)];
        // Each call decodes one of the shared units to the fixture's window on the given channel.
        return decoder.DecodeFrame(channel, &window, unit.data(), static_cast<int>(unit.size()));
    }
    // The frame number and flip the window's last picture shows; -1 when unreadable.
    int ShownFrame(int* flip = nullptr)
    {
        // The last picture is read as tightly packed BGR, with a stride of w * 3. It returns -1 if
        // there is no picture or the marker cannot be read.
        std::vector<unsigned char> bgr;
        int w = 0, h = 0, frame = -1, channel = -1, mode = -1;
        if (!window.GetLastPicture(&bgr, &w, &h))
            return -1;
        // The AnyFlip reader also reports how the picture is turned, which the flip tests check.
        if (!ReadFrameMarkerAnyFlip(bgr.data(), w, h, w * 3, &frame, &channel, &mode))
            return -1;
        if (flip)
            *flip = mode;
        return frame;
    }

    CDecoder decoder;
    CMemoryPictureWindow window{640, 360};
};

} // namespace

TEST_F(DecoderTest, EachChunkShowsItsOwnPictureAtTheWindowSize)
{
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_TRUE(Decode(0, frame));
        // Each call returns its own picture at once, so the decoder holds no picture back across
        // calls.
        EXPECT_EQ(ShownFrame(), frame) << "a chunk's picture comes out of the call that decodes it";
    }
    std::vector<unsigned char> bgr;
    int w = 0, h = 0;
    ASSERT_TRUE(window.GetLastPicture(&bgr, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // Exactly one picture reaches the window for each decoded chunk.
    EXPECT_EQ(window.GetPictureCount(), kFrames);
}

TEST_F(DecoderTest, ConversionContextIsMadeOncePerWindowSize)
{
    for (int frame = 0; frame < 4; ++frame)
        ASSERT_TRUE(Decode(0, frame));
    // Four decodes at one window size make a single conversion context. The resize below makes a
    // second one.
    EXPECT_EQ(decoder.GetChannelDecoder(0).GetConversionContextCount(), 1);
    window.SetSize(320, 180);
    for (int frame = 4; frame < 8; ++frame)
        ASSERT_TRUE(Decode(0, frame));
    EXPECT_EQ(decoder.GetChannelDecoder(0).GetConversionContextCount(), 2);
    EXPECT_EQ(ShownFrame(), 7) << "the marker reads at 320x180 too";
}

namespace {

// Three width x height pictures of smooth colour ramps in the given range.
std::vector<std::vector<std::uint8_t>> RampUnits(int width, int height, bool fullRange)
{
    // The three pictures have a horizontal luma ramp of 20 plus x * 200 / width, plus 10 per
    // frame. At width 1280 this runs from 20 to 219 on the first picture and up to 239 on the
    // third. Cb rises down the picture and Cr falls across it.
    std::vector<std::vector<std::uint8_t>> out;
    CH264Encoder encoder;
    std::string error;
    // Quality 18 is finer than the 28 of the marker pictures.
    if (!OpenEncoder(&encoder, width, height, 18, fullRange))
        return out;
    for (int frame = 0; frame < 3; ++frame) {
        encoder.BeginPicture(&error);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                encoder.Plane(0)[y * encoder.Stride(0) + x] = static_cast<std::uint8_t>(20 + x * 200 / width + frame * 10);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                encoder.Plane(1)[y * encoder.Stride(1) + x] = static_cast<std::uint8_t>(y * 255 / (height / 2));
                encoder.Plane(2)[y * encoder.Stride(2) + x] = static_cast<std::uint8_t>(255 - x * 255 / (width / 2));
            }
        encoder.Encode(frame, &out, &error);
    }
    encoder.Flush(&out, &error);
    return out;
}

// The last of units as libswscale draws it in one pass with exact rounding straight from the
// decoded picture, with the given brightness and contrast (16.16 fixed point); empty on failure.
std::vector<unsigned char> OnePassReference(const std::vector<std::vector<std::uint8_t>>& units, int width, int height,
                                            int pixelBytes, int brightness, int contrast)
{
    std::vector<unsigned char> out;
    // The reference uses its own libavcodec decoder, separate from the one under test.
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool decoded = false;
    if (context && frame && packet && avcodec_open2(context, context->codec, nullptr) >= 0) {
        for (const auto& unit : units) {
            std::vector<std::uint8_t> padded(unit);
            // libavcodec reads input buffers in padded blocks, so zero padding is added, while the
            // packet's size leaves it out.
            padded.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = static_cast<int>(unit.size());
            if (avcodec_send_packet(context, packet) >= 0)
                decoded = avcodec_receive_frame(context, frame) >= 0 || decoded;
        }
    }
    // The destination format is BGRA for 4 bytes a pixel and BGR24 otherwise, with accurate
    // rounding.
    SwsContext* sws = decoded ? sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                              height, pixelBytes == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                                              SWS_FAST_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr)
                              : nullptr;
    if (sws) {
        int *inv = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
        // The current ranges are read first so that only the coefficients, brightness and contrast
        // are replaced. Saturation is set to 1 << 16, which is 1.0 in 16.16.
        sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &b, &c, &s);
        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), srcRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 dstRange, brightness, contrast, 1 << 16);
        // The output is tightly packed: width * pixelBytes bytes a row with no padding.
        out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(pixelBytes));
        uint8_t* planes[1] = {out.data()};
        const int strides[1] = {width * pixelBytes};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(sws);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

} // namespace

// Whatever way the decoder takes to the window's size, every pixel of the window's buffer is
// drawn, nothing past it, and the picture is the one libswscale draws in one pass: same
// colours, same range, same brightness and contrast.
TEST(DecoderConversionTest, PictureAtAnySizeFillsTheBufferExactlyAndMatchesAOnePassConversion)
{
    struct SCase {
        int sourceWidth, sourceHeight;
        bool fullRange;
        int width, height, pixelBytes, rowPadding;
        float brightness, contrast;
    };
    // The cases cover downscaling, upscaling, odd sizes (641x361, 643x360), a changed aspect ratio
    // (1366x768), the same size, full-range sources, a small 200x120 source, 12 bytes of row
    // padding, and brightness or contrast away from neutral.
    const SCase cases[] = {
        {1280, 720, false, 640, 360, 4, 0, 0.0f, 1.0f},     {1280, 720, false, 320, 180, 3, 12, 0.3f, 1.5f},
        {1280, 720, false, 1920, 1080, 4, 0, 0.0f, 1.0f},   {1280, 720, false, 641, 361, 3, 0, 0.0f, 1.0f},
        {1280, 720, false, 1366, 768, 4, 12, -0.2f, 1.0f},  {1280, 720, false, 643, 360, 3, 0, 0.0f, 1.0f},
        {1280, 720, false, 1280, 720, 4, 0, 0.0f, 1.0f},    {1280, 720, true, 640, 360, 4, 0, 0.0f, 1.0f},
        {1280, 720, true, 1366, 768, 3, 12, 0.3f, 0.5f},    {200, 120, false, 200, 120, 3, 0, 0.0f, 1.0f},
        {200, 120, false, 200, 120, 4, 12, 0.0f, 1.0f},     {200, 120, false, 400, 240, 4, 0, 0.0f, 1.0f},
    };
    // The guard bytes after the last row catch any write past the buffer.
    constexpr size_t kGuard = 256;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << (c.fullRange ? " full" : " limited")
                                        << " range to " << c.width << "x" << c.height << ", " << c.pixelBytes
                                        << " bytes a pixel, rows padded by " << c.rowPadding << ", brightness "
                                        << c.brightness << ", contrast " << c.contrast);
        const auto units = RampUnits(c.sourceWidth, c.sourceHeight, c.fullRange);
        ASSERT_GE(units.size(), 3u);
        CFFMH264_Decoder decoder;
        ASSERT_TRUE(decoder.Initialize());
        decoder.SetBrightness(c.brightness);
        decoder.SetContrast(c.contrast);
        // Every unit is decoded, and Convert then draws the last picture decoded.
        for (const auto& unit : units)
            decoder.Decode(unit.data(), static_cast<int>(unit.size()));
        // Drawn twice, over two fillings: a byte that keeps its filling was never drawn.
        const int stride = c.width * c.pixelBytes + c.rowPadding;
        const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(c.height);
        // Two fillings are used, 0x5A and 0xA5. A byte the conversion writes gets the same value
        // in both buffers, so any byte that differs was never drawn.
        std::vector<unsigned char> first(size + kGuard, 0x5A), second(size + kGuard, 0xA5);
        ASSERT_TRUE(decoder.Convert(first.data(), stride, c.width, c.height, c.pixelBytes));
        ASSERT_TRUE(decoder.Convert(second.data(), stride, c.width, c.height, c.pixelBytes));
        // Only the first buffer's guard is checked. Its filling must survive whole.
        EXPECT_TRUE(std::all_of(first.begin() + static_cast<std::ptrdiff_t>(size), first.end(), [](unsigned char v) { return v == 0x5A; }))
            << "written past the last row";
        // The settings are passed to the reference in 16.16 fixed point. For example, 0.3 becomes
        // 19660 (19660.8 truncated) and 1.5 becomes 98304.
        const auto reference = OnePassReference(units, c.width, c.height, c.pixelBytes,
                                                static_cast<int>(c.brightness * 65536.0f),
                                                static_cast<int>(c.contrast * 65536.0f));
        ASSERT_EQ(reference.size(), static_cast<size_t>(c.width * c.height * c.pixelBytes));
        double sum = 0;
        size_t far = 0, undrawn = 0;
        // row counts only the picture's bytes, so the padding bytes at the end of each row are not
        // compared.
        const size_t row = static_cast<size_t>(c.width * c.pixelBytes);
        for (size_t y = 0; y < static_cast<size_t>(c.height); ++y)
            for (size_t x = 0; x < row; ++x) {
                const size_t at = y * static_cast<size_t>(stride) + x;
                undrawn += first[at] != second[at] ? 1 : 0;
                // Each colour byte of the padded output is compared with the same byte of the
                // tightly packed reference.
                const int d = std::abs(first[at] - reference[y * row + x]);
                sum += d;
                far += d > 16 ? 1 : 0;
            }
        const double count = static_cast<double>(row) * c.height;
        EXPECT_EQ(undrawn, 0u) << "colours never drawn";
        // The conversion may differ slightly from the one-pass reference: the mean difference must
        // stay under 1.5, and fewer than 0.2% of the bytes may differ by more than 16.
        EXPECT_LT(sum / count, 1.5) << "mean difference per colour";
        EXPECT_LT(static_cast<double>(far) / count, 0.002) << "share of colours more than 16 apart";
    }
}

TEST_F(DecoderTest, ZeroSizedWindowOrUnknownChannelDrawsNothing)
{
    // A zero-sized window, channels 2 and -1, and a null window are each refused, and no window
    // counts a picture. DecodeFrame refuses an out-of-range channel rather than clamping it the
    // way SetFlipMode does below.
    CMemoryPictureWindow empty(0, 0);
    const auto& unit = Units()[0];
    EXPECT_FALSE(decoder.DecodeFrame(0, &empty, unit.data(), static_cast<int>(unit.size())));
    EXPECT_FALSE(decoder.DecodeFrame(2, &window, unit.data(), static_cast<int>(unit.size())));
    EXPECT_FALSE(decoder.DecodeFrame(-1, &window, unit.data(), static_cast<int>(unit.size())));
    EXPECT_FALSE(decoder.DecodeFrame(0, nullptr, unit.data(), static_cast<int>(unit.size())));
    EXPECT_EQ(empty.GetPictureCount(), 0);
    EXPECT_EQ(window.GetPictureCount(), 0);
}

TEST_F(DecoderTest, JpegPayloadIsNotDecodedButTheWindowIsRedrawn)
{
    ASSERT_TRUE(Decode(0, 0));
    // The bytes begin with the JPEG start-of-image and JFIF APP0 markers.
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    // The call succeeds, and the window counts a second picture, which is picture 0 again.
    EXPECT_TRUE(decoder.DecodeFrame(0, &window, jpeg, sizeof jpeg));
    EXPECT_EQ(window.GetPictureCount(), 2);
    EXPECT_EQ(ShownFrame(), 0) << "the last picture is shown again";
    // Picture 1 is not a key picture, so decoding it shows the decoder still holds picture 0 as
    // its reference after the JPEG.
    ASSERT_TRUE(Decode(0, 1)) << "the decoder was not disturbed";
    EXPECT_EQ(ShownFrame(), 1);
}

TEST_F(DecoderTest, FlipModesTurnThePicture)
{
    struct SCase {
        int channelArg;
        int mode;
        int expectedFlip;
    };
    // Modes 1 upside down, 2 half turn, 3 mirror; anything else unflipped. Channels clamp to 0..1.
    const SCase cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 0}, {-3, 1, 1}, {5, 3, 3}, {1, 2, 2}};
    int frame = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetFlipMode(" << c.channelArg << ", " << c.mode << ")");
        // Both channels are reset each time, so a mode from an earlier case cannot carry over.
        decoder.SetFlipMode(0, 0);
        decoder.SetFlipMode(1, 0);
        decoder.SetFlipMode(c.channelArg, c.mode);
        // This mirrors the decoder's clamping: 5 gives channel 1 and -3 gives channel 0.
        const int channel = c.channelArg > 1 ? 1 : (c.channelArg < 0 ? 0 : c.channelArg);
        EXPECT_EQ(decoder.GetFlipMode(channel), c.mode);
        EXPECT_EQ(decoder.GetFlipMode(1 - channel), 0);
        if (channel == 1)
            continue; // the rear decoder has seen no key picture here
        // frame only advances on channel 0 cases, so channel 0 decodes pictures 0, 1, 2 and so on
        // in order, and each has its reference.
        ASSERT_TRUE(Decode(0, frame % kFrames));
        int flip = -1;
        EXPECT_EQ(ShownFrame(&flip), frame % kFrames);
        EXPECT_EQ(flip, c.expectedFlip);
        ++frame;
    }
}

TEST_F(DecoderTest, ContrastAndBrightnessReachTheConversion)
{
    // Both channels decode a picture first, so each has a conversion context whose details can be
    // read.
    ASSERT_TRUE(Decode(0, 0));
    ASSERT_TRUE(Decode(1, 0));
    struct SCase {
        int value;
        float contrast;
    };
    // Settings map to contrasts: 0 gives 1.0, 5 gives 1.5 and 20 gives 2.0. The extremes -100 and
    // 1000 land on the ends, 0.01 and 2.0.
    const SCase contrasts[] = {{-100, 0.01f}, {20, 2.0f}, {5, 1.5f}, {0, 1.0f}, {1000, 2.0f}};
    for (const SCase& c : contrasts) {
        decoder.SetContrast(0, c.value);
        EXPECT_FLOAT_EQ(decoder.GetChannelDecoder(0).GetContrast(), c.contrast) << c.value;
        int b = 0, contrast = 0, s = 0;
        ASSERT_TRUE(decoder.GetChannelDecoder(0).GetColourDetails(&b, &contrast, &s));
        // The context's contrast is the float in 16.16, for example 1.5 gives 98304. Saturation
        // stays at 65536, which is 1.0.
        EXPECT_EQ(contrast, static_cast<int>(c.contrast * 65536.0f)) << c.value;
        EXPECT_EQ(s, 65536);
    }

    decoder.SetBrightness(5, 3); // channel 5 is the rear channel
    // A setting of 3 gives 0.3 on the rear channel and leaves the front channel at 0.
    EXPECT_FLOAT_EQ(decoder.GetChannelDecoder(1).GetBrightness(), 0.3f);
    EXPECT_FLOAT_EQ(decoder.GetChannelDecoder(0).GetBrightness(), 0.0f);
    int brightness = 0;
    ASSERT_TRUE(decoder.GetChannelDecoder(1).GetColourDetails(&brightness, nullptr, nullptr));
    // 19660 is 0.3 * 65536, which is 19660.8, truncated.
    EXPECT_EQ(brightness, 19660);

    // A new conversion context (another window size) keeps the setting.
    window.SetSize(320, 180);
    // Decoding on channel 1 at the new size makes a fresh context, which must carry the same
    // brightness.
    ASSERT_TRUE(Decode(1, 1));
    ASSERT_TRUE(decoder.GetChannelDecoder(1).GetColourDetails(&brightness, nullptr, nullptr));
    EXPECT_EQ(brightness, 19660);
}

TEST_F(DecoderTest, BrighterSettingGivesABrighterPicture)
{
    // This is the mean of every colour byte of the last picture, and 0 when there is none.
    auto meanOfLastPicture = [&] {
        std::vector<unsigned char> bgr;
        int w = 0, h = 0;
        window.GetLastPicture(&bgr, &w, &h);
        double sum = 0;
        for (unsigned char v : bgr)
            sum += v;
        return bgr.empty() ? 0.0 : sum / static_cast<double>(bgr.size());
    };
    ASSERT_TRUE(Decode(0, 0));
    const double plain = meanOfLastPicture();
    decoder.SetBrightness(0, 2);
    // A new picture is decoded after the change, and its mean must rise by more than 10 levels.
    ASSERT_TRUE(Decode(0, 1));
    EXPECT_GT(meanOfLastPicture(), plain + 10.0);
}

TEST_F(DecoderTest, SnapshotIsAtTheRecordedSizeAndUnflipped)
{
    const std::string path = TestDataDir() + "/decoder-snapshot.jpg";
    // The old file is removed so the refused first save and the later read cannot see a leftover.
    std::filesystem::remove(path);
    EXPECT_FALSE(decoder.SaveSnapshot(0, path.c_str())) << "nothing decoded yet";
    decoder.SetFlipMode(0, 2);
    ASSERT_TRUE(Decode(0, 0));
    ASSERT_TRUE(Decode(0, 1));
    ASSERT_TRUE(decoder.SaveSnapshot(0, path.c_str()));
    // The snapshot is read with the plain marker reader, so it must be unflipped even though flip
    // mode 2 is set. It must also be at 1280x720, the recorded size, not the window's.
    const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.cols, kWidth);
    EXPECT_EQ(picture.rows, kHeight);
    int frame = -1, channel = -1;
    ASSERT_TRUE(ReadFrameMarker(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step[0]), &frame, &channel));
    // The snapshot is of the latest picture decoded.
    EXPECT_EQ(frame, 1);

    // The next picture goes back to the window size.
    ASSERT_TRUE(Decode(0, 2));
    int flip = -1;
    EXPECT_EQ(ShownFrame(&flip), 2);
    // The window's pictures are still turned by the flip mode after a snapshot.
    EXPECT_EQ(flip, 2);

    // A missing folder, a name without an extension and a channel that has decoded nothing are all
    // refused.
    EXPECT_FALSE(decoder.SaveSnapshot(0, "/nonexistent-folder/x.jpg"));
    EXPECT_FALSE(decoder.SaveSnapshot(0, (TestDataDir() + "/no-extension").c_str()));
    EXPECT_FALSE(decoder.SaveSnapshot(1, path.c_str())) << "the rear channel decoded nothing";
}

// Pictures decoded ahead come out one by one in their order, each as the window's picture and
// the snapshot's, never the newest one decoded; a chunk that gave no picture keeps its place; a
// picture whose window is hidden by its time is passed over; dropped pictures are never shown.
TEST_F(DecoderTest, PicturesDecodedAheadAreShownInOrderAndOnlyWhenTheirTurnComes)
{
    const std::string path = TestDataDir() + "/decoder-ahead.jpg";
    // Returns the frame in a saved snapshot, or -1 if the save fails or the marker cannot be read.
    auto snapshotFrame = [&] {
        int frame = -1, channel = -1;
        const cv::Mat picture = decoder.SaveSnapshot(0, path.c_str()) ? cv::imread(path, cv::IMREAD_COLOR) : cv::Mat();
        if (picture.empty() || !ReadFrameMarker(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step[0]), &frame, &channel))
            return -1;
        return frame;
    };
    // DecodeAhead queues a decoded picture without drawing it; ShowAhead later draws the next one
    // in the queue.
    auto ahead = [&](int frame) {
        const auto& unit = Units()[static_cast<size_t>(frame)];
        return decoder.DecodeAhead(0, unit.data(), static_cast<int>(unit.size()));
    };
    ASSERT_TRUE(Decode(0, 0));
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    ASSERT_TRUE(ahead(1));
    // The JPEG takes a place in the queue without a picture. This is why the second ShowAhead
    // below shows picture 1 again.
    ASSERT_TRUE(decoder.DecodeAhead(0, jpeg, sizeof jpeg));
    ASSERT_TRUE(ahead(2));
    ASSERT_TRUE(ahead(3));
    // One 4:2:0 picture at 1280x720 is 1280 * 720 * 3 / 2 = 1382400 bytes, so three are 4147200.
    // The minus one makes the greater-than check accept exactly that.
    EXPECT_GT(decoder.GetAheadBytes(), static_cast<size_t>(kWidth * kHeight * 3 / 2 * 3) - 1) << "three pictures held";
    // Queuing draws nothing: the window and the snapshot still show picture 0.
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(snapshotFrame(), 0) << "the snapshot is of the picture on screen";

    CMemoryPictureWindow hidden(0, 0);
    const int expected[] = {1, 1, 2};
    for (int frame : expected) {
        ASSERT_TRUE(decoder.ShowAhead(0, &window));
        EXPECT_EQ(ShownFrame(), frame);
        EXPECT_EQ(snapshotFrame(), frame);
    }
    // A zero-sized window makes ShowAhead return false and pass over picture 3, which leaves the
    // queue empty.
    EXPECT_FALSE(decoder.ShowAhead(0, &hidden)) << "picture 3 passed over";
    EXPECT_EQ(decoder.GetAheadBytes(), 0u);
    EXPECT_FALSE(decoder.ShowAhead(0, &window)) << "nothing left";
    EXPECT_EQ(ShownFrame(), 2);

    ASSERT_TRUE(ahead(4));
    ASSERT_TRUE(ahead(5));
    // DropAhead empties the queue of pictures 4 and 5.
    decoder.DropAhead();
    EXPECT_EQ(decoder.GetAheadBytes(), 0u);
    EXPECT_FALSE(decoder.ShowAhead(0, &window));
    ASSERT_TRUE(ahead(10)); // the next key picture
    ASSERT_TRUE(decoder.ShowAhead(0, &window));
    EXPECT_EQ(ShownFrame(), 10) << "nothing dropped comes back";
    // Five pictures: 0, then 1, 1 again, 2, and 10. The hidden window's turn added none.
    EXPECT_EQ(window.GetPictureCount(), 5);
}

TEST_F(DecoderTest, DamagedPayloadsNeverCrash)
{
    std::vector<std::vector<std::uint8_t>> payloads;
    const auto& key = Units()[0];
    // The first third of the key picture's unit.
    payloads.push_back(std::vector<std::uint8_t>(key.begin(), key.begin() + static_cast<long>(key.size() / 3))); // truncated
    std::vector<std::uint8_t> flipped = Units()[1];
    // Every seventh byte from byte 8 onward is flipped, so the first bytes of the unit stay
    // intact.
    for (size_t i = 8; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5A;
    payloads.push_back(flipped);
    // A bare start code, then a start code followed only by the header byte of an IDR slice.
    payloads.push_back({0, 0, 0, 1});
    payloads.push_back({0, 0, 0, 1, 0x65});
    std::vector<std::uint8_t> noise(50000);
    unsigned state = 12345;
    for (auto& b : noise) {
        // A fixed linear congruential sequence gives the same noise on every run. Each byte takes
        // bits 16 to 23 of the state.
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    payloads.push_back(noise);
    payloads.push_back({});
    for (const auto& p : payloads)
        decoder.DecodeFrame(0, &window, p.empty() ? nullptr : p.data(), static_cast<int>(p.size()));
    // And it still decodes a good stream afterwards.
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(Decode(0, frame));
    EXPECT_EQ(ShownFrame(), 2);
}

namespace {

// A window keeping pictures in buffers of its own, as the viewer's panes do; with refuse set it
// offers none and takes its pictures through ShowPicture.
class CBufferWindow : public VPictureWindow {
public:
    // The decoder can draw into the buffer BeginPicture hands out. When refuse is set,
    // BeginPicture returns null and pictures must arrive through ShowPicture instead.
    CBufferWindow(int pixelBytes, bool refuse) : m_nPixelBytes(pixelBytes), m_bRefuse(refuse) {}
    // Both windows report the same 640x360, so their pictures can be compared byte for byte.
    void GetSize(int* width, int* height) override
    {
        *width = 640;
        *height = 360;
    }
    int GetPixelBytes() override { return m_nPixelBytes; }
    void ShowPicture(const unsigned char* pixels, int width, int height, int stride) override
    {
        ++copied;
        Keep(pixels, width, height, stride);
    }
    unsigned char* BeginPicture(int width, int height, int* stride) override
    {
        ++begun;
        if (m_bRefuse)
            return nullptr;
        *stride = width * m_nPixelBytes + 40; // rows padded, as an image's may be
        m_nWidth = width;
        m_nHeight = height;
        // The buffer is refilled with 0x5A for each picture, so bytes the decoder skips would show
        // up in the comparison.
        m_drawing.assign(static_cast<size_t>(*stride) * static_cast<size_t>(height), 0x5A);
        return m_drawing.data();
    }
    void EndPicture(bool show) override
    {
        ++ended;
        // The drawn buffer becomes the shown picture only when show is true. The stride is
        // recomputed exactly as in BeginPicture.
        if (show)
            Keep(m_drawing.data(), m_nWidth, m_nHeight, m_nWidth * m_nPixelBytes + 40);
    }

    std::vector<unsigned char> shown; // the picture on screen, tightly packed rows
    int copied = 0;
    int begun = 0;
    int ended = 0;

private:
    // Keep packs the rows and drops the padding, so windows with different strides give comparable
    // pictures.
    void Keep(const unsigned char* pixels, int width, int height, int stride)
    {
        const size_t row = static_cast<size_t>(width) * static_cast<size_t>(m_nPixelBytes);
        shown.resize(row * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(shown.data() + row * static_cast<size_t>(y), pixels + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
    }

    int m_nPixelBytes;
    bool m_bRefuse;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<unsigned char> m_drawing;
};

} // namespace

TEST(DecoderBufferTest, PicturesDrawnIntoTheWindowsBufferMatchTheCopiedOnes)
{
    ASSERT_EQ(Units().size(), static_cast<size_t>(kFrames));
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    for (int pixelBytes : {3, 4}) {
        for (int flip : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << pixelBytes << " bytes a pixel, flip mode " << flip);
            CDecoder direct, copying;
            ASSERT_TRUE(direct.Initialize());
            ASSERT_TRUE(copying.Initialize());
            direct.SetFlipMode(0, flip);
            copying.SetFlipMode(0, flip);
            CBufferWindow buffered(pixelBytes, false), refusing(pixelBytes, true);
            for (int frame = 0; frame < 3; ++frame) {
                const auto& unit = Units()[static_cast<size_t>(frame)];
                ASSERT_TRUE(direct.DecodeFrame(0, &buffered, unit.data(), static_cast<int>(unit.size())));
                ASSERT_TRUE(copying.DecodeFrame(0, &refusing, unit.data(), static_cast<int>(unit.size())));
                ASSERT_FALSE(buffered.shown.empty());
                // A picture drawn straight into the window's buffer must be byte-identical to the
                // one copied through ShowPicture.
                EXPECT_TRUE(buffered.shown == refusing.shown) << "frame " << frame;
            }
            // The buffered window never goes through ShowPicture, and every BeginPicture is
            // matched by an EndPicture. The refusing window gets all three pictures by copy.
            EXPECT_EQ(buffered.copied, 0) << "nothing copied on the way";
            EXPECT_EQ(buffered.ended, buffered.begun);
            EXPECT_EQ(refusing.copied, 3) << "a window without buffers gets every picture";
            // The marker is read only for 3 bytes a pixel, since the reader is given a BGR stride
            // of 640 * 3.
            if (pixelBytes == 3) {
                int frame = -1, channel = -1, mode = -1;
                ASSERT_TRUE(ReadFrameMarkerAnyFlip(buffered.shown.data(), 640, 360, 640 * 3, &frame, &channel, &mode));
                EXPECT_EQ(frame, 2);
                EXPECT_EQ(mode, flip);
            }

            // A chunk without a picture leaves the last one up, untouched.
            const std::vector<unsigned char> last = buffered.shown;
            const int begun = buffered.begun;
            // With the JPEG, the buffering path begins no new picture and leaves what is shown as
            // it was.
            EXPECT_TRUE(direct.DecodeFrame(0, &buffered, jpeg, sizeof jpeg));
            EXPECT_EQ(buffered.begun, begun);
            EXPECT_EQ(buffered.copied, 0);
            EXPECT_TRUE(buffered.shown == last);
            const std::vector<unsigned char> copiedLast = refusing.shown;
            // The copying path redraws the last picture through ShowPicture, the fourth copy, and
            // the flip is not applied a second time.
            EXPECT_TRUE(copying.DecodeFrame(0, &refusing, jpeg, sizeof jpeg));
            EXPECT_EQ(refusing.copied, 4) << "redrawn from the decoder's own copy";
            EXPECT_TRUE(refusing.shown == copiedLast) << "redrawn as it was, not turned again";
        }
    }
}

namespace {

// A still comes back as the colours it was given (BGR order kept: JPEG within its loss, BMP
// exactly), a failed write keeps the file already there, and names or pictures that cannot be
// written are refused.
TEST(PictureFile, KeepsColoursAndTheOldFileOnFailure)
{
    // Four 64x64 blocks side by side make a 256x64 picture: blue, green, red and a mix, stored in
    // BGR order.
    struct CBlock { unsigned char b, g, r; } blocks[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {40, 120, 200}};
    constexpr int kSide = 64;
    std::vector<unsigned char> bgr(static_cast<std::size_t>(kSide) * 4 * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * 4; ++x) {
            const CBlock& block = blocks[x / kSide];
            unsigned char* pixel = &bgr[(static_cast<std::size_t>(y) * kSide * 4 + x) * 3];
            pixel[0] = block.b, pixel[1] = block.g, pixel[2] = block.r;
        }
    const struct {
        const char* name;
        int tolerance;
    } kinds[] = {{"picture-file-colours.jpg", 6}, {"picture-file-colours.JPEG", 6}, {"picture-file-colours.bmp", 0}};
    for (const auto& kind : kinds) {
        const std::string path = TestDataDir() + "/" + kind.name;
        // The stride is 256 * 3 = 768 bytes, with no padding.
        ASSERT_TRUE(WritePictureFile(path.c_str(), bgr.data(), kSide * 4 * 3, kSide * 4, kSide, 95)) << kind.name;
        const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_EQ(picture.cols, kSide * 4) << kind.name;
        ASSERT_EQ(picture.rows, kSide) << kind.name;
        for (int i = 0; i < 4; ++i) {
            // Each block is sampled at its centre, away from the blur JPEG leaves at the edges
            // between blocks.
            const cv::Vec3b centre = picture.at<cv::Vec3b>(kSide / 2, i * kSide + kSide / 2);
            EXPECT_NEAR(centre[0], blocks[i].b, kind.tolerance) << kind.name << " block " << i;
            EXPECT_NEAR(centre[1], blocks[i].g, kind.tolerance) << kind.name << " block " << i;
            EXPECT_NEAR(centre[2], blocks[i].r, kind.tolerance) << kind.name << " block " << i;
        }
    }
    const std::string path = TestDataDir() + "/" + kinds[0].name;
    // The size of the JPEG written in the loop, which the refused writes below must leave
    // unchanged.
    const auto size = std::filesystem::file_size(path);
    // A stride of 191 is shorter than 64 * 3 = 192 bytes, and a width of 0 is refused too.
    EXPECT_FALSE(WritePictureFile(path.c_str(), bgr.data(), kSide * 3 - 1, kSide, kSide, 95)) << "rows shorter than the picture";
    EXPECT_FALSE(WritePictureFile(path.c_str(), bgr.data(), kSide * 3, 0, kSide, 95));
    EXPECT_FALSE(WritePictureFile((TestDataDir() + "/no-such-folder/x.jpg").c_str(), bgr.data(), kSide * 3, kSide, kSide, 95));
    // A .png name, a name without an extension and a path under a folder named picture-file.jpg.d
    // are each refused.
    for (const char* name : {"/picture-file.png", "/picture-file", "/picture-file.jpg.d/x"})
        EXPECT_FALSE(WritePictureFile((TestDataDir() + name).c_str(), bgr.data(), kSide * 3, kSide, kSide, 95)) << name;
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // Every write, including the refused ones, leaves no file named after the target with a suffix
    // added.
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir()))
        EXPECT_EQ(entry.path().filename().string().rfind("picture-file-colours.jpg.", 0), std::string::npos) << "left behind";
}

} // namespace
