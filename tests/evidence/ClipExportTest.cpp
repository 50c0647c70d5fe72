// Clip export end to end: sample recordings in, an MP4 out, checked with ffprobe and ffmpeg's
// decoded pictures against the source's, the frame markers of the first pictures, gpsbabel and
// sha256sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <memory>

#include "evidence/ClipExport.h"
#include "tests/evidence/EvidenceTestUtil.h"
#include "tools/FrameMarker.h"

using namespace EvidenceTest;

namespace {

constexpr int kFps = 30;
constexpr int kSecondsPerRecording = 4;
constexpr int kFramesPerRecording = kFps * kSecondsPerRecording;
constexpr int kWidth = 320, kHeight = 180; // the smallest size whose frame markers read back

const char* const kFirst = "REC_20240309_070503_D.AVI";
const char* const kSecond = "REC_20240309_070507_D.AVI"; // follows the first

// The frame marker of the first picture of a video stream: {frame number, channel}, or {-1, -1}.
std::pair<int, int> FirstMarker(const std::string& file, int stream)
{
    const std::string bgr = Shell("ffmpeg -v error -i " + Quote(file) + " -map 0:v:" + std::to_string(stream)
                                + " -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
    int frame = -1, channel = -1;
    if (bgr.size() == static_cast<std::size_t>(kWidth * kHeight * 3))
        ReadFrameMarker(reinterpret_cast<const unsigned char*>(bgr.data()), kWidth, kHeight, kWidth * 3, &frame, &channel);
    return {frame, channel};
}

class ClipExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pFolder = std::make_unique<CScratchFolder>("sources");
        const std::string maker = std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds "
                                  + std::to_string(kSecondsPerRecording) + " --front 320x180 --rear 320x180 --crf 30 --preset ultrafast";
        ASSERT_EQ(std::system((maker + " --recording " + Quote(*s_pFolder / kFirst) + " --start 20240309_070503").c_str()), 0);
        ASSERT_EQ(std::system((maker + " --recording " + Quote(*s_pFolder / kSecond) + " --start 20240309_070507").c_str()), 0);
        // Decoded from each recording's start, so that every picture is exact.
        for (const char* name : {kFirst, kSecond}) {
            for (int stream : {0, 1}) {
                const auto md5s = PictureMd5s(*s_pFolder / name, stream);
                ASSERT_EQ(md5s.size(), static_cast<std::size_t>(kFramesPerRecording)) << name;
                auto& joined = s_arrSourceMd5s[stream];
                joined.insert(joined.end(), md5s.begin(), md5s.end());
            }
        }
    }
    static void TearDownTestSuite() { s_pFolder.reset(); }

    static std::string Source(const char* name) { return *s_pFolder / name; }

    static std::unique_ptr<CScratchFolder> s_pFolder;
    static std::vector<std::string> s_arrSourceMd5s[2]; // front, rear: both recordings end to end
};

std::unique_ptr<CScratchFolder> ClipExportTest::s_pFolder;
std::vector<std::string> ClipExportTest::s_arrSourceMd5s[2];

TEST_F(ClipExportTest, ClipHoldsTheSourcePicturesFromTheKeyPictureAtOrBeforeTheStart)
{
    struct CCase {
        const char* name;
        int recordings; // 1: the first, 2: both joined
        std::int64_t fromMs, toMs;
        std::int64_t startFrame, endFrame; // joined front frames expected in the clip
    };
    const CCase cases[] = {
        {"start between key pictures", 1, 1500, 2500, 30, 75},
        {"start on a key picture", 1, 2000, 3000, 60, 90},
        {"start one frame before a key picture", 1, 1966, 2100, 30, 63},
        {"whole recording", 1, 0, LLONG_MAX, 0, 120},
        {"end past the recording", 1, 3500, 99999, 90, 120},
        {"across two recordings", 2, 3500, 5500, 90, 165},
        {"start in the second recording", 2, 4100, 6000, 120, 180},
        {"start in the last second of the first", 2, 3999, 4010, 90, 121},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder out("clip");
        CClipRequest request;
        request.m_arrSources = {Source(kFirst)};
        if (c.recordings == 2)
            request.m_arrSources.push_back(Source(kSecond));
        request.m_llFromMs = c.fromMs;
        request.m_llToMs = c.toMs;
        request.m_strOutPath = out / "clip.mp4";
        request.m_bKml = true;
        CClipResult result;
        ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
        EXPECT_EQ(result.m_llStartFrame, c.startFrame);
        EXPECT_EQ(result.m_llEndFrame, c.endFrame);
        EXPECT_EQ(result.m_llStartMs, c.startFrame * 1000 / kFps);
        EXPECT_EQ(out.Names(), (std::vector<std::string>{"clip.gpx", "clip.kml", "clip.mp4", "clip.sha256.txt"}));

        const double seconds = static_cast<double>(c.endFrame - c.startFrame) / kFps;
        const CProbe probe = Probe(request.m_strOutPath);
        ASSERT_EQ(probe.codecs, (std::vector<std::string>{"h264", "h264", "aac"}));
        for (double duration : probe.durations)
            EXPECT_NEAR(duration, seconds, 0.002);

        for (int stream : {0, 1}) {
            const auto& all = s_arrSourceMd5s[stream];
            const std::vector<std::string> expected(all.begin() + c.startFrame, all.begin() + c.endFrame);
            EXPECT_EQ(PictureMd5s(request.m_strOutPath, stream), expected) << "stream " << stream;
            // The camera's own frame number in the first picture, counted in its recording.
            EXPECT_EQ(FirstMarker(request.m_strOutPath, stream),
                      std::make_pair(static_cast<int>(c.startFrame % kFramesPerRecording), stream));
        }

        // The first picture's camera time, 07:05:03 or 07:05:07 Korean time plus whole seconds in.
        const int startSecond = static_cast<int>(c.startFrame / kFps); // on the joined timeline
        char utc[64];
        std::snprintf(utc, sizeof utc, "2024-03-08T22:05:%02d.000000Z", 3 + startSecond);
        EXPECT_EQ(probe.creationTime, utc);

        // One fix a second, at the picture of that second.
        int fixes = 0;
        for (int second = 0; second < c.recordings * kSecondsPerRecording; ++second)
            fixes += second * kFps >= c.startFrame && second * kFps < c.endFrame;
        EXPECT_EQ(result.m_nFixes, fixes);
        for (const char* format : {"gpx", "kml"}) {
            int status = -1;
            const std::string csv = Shell(std::string("gpsbabel -i ") + format + " -f " + Quote(out / ("clip." + std::string(format)))
                                        + " -o csv -F - 2>&1", &status);
            EXPECT_EQ(status, 0) << csv;
            EXPECT_EQ(Lines(csv).size(), static_cast<std::size_t>(fixes)) << format << ":\n" << csv;
        }
    }
}

TEST_F(ClipExportTest, ChecksumFileIsWhatSha256sumSaysOfTheSources)
{
    CScratchFolder out("sha");
    CClipRequest request;
    request.m_arrSources = {Source(kFirst), Source(kSecond)};
    request.m_llFromMs = 1000;
    request.m_llToMs = 5000;
    request.m_strOutPath = out / "clip.MP4";
    CClipResult result;
    ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
    const std::string expected = Shell("cd " + Quote(s_pFolder->Path().string()) + " && sha256sum " + kFirst + " " + kSecond);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadText(out / "clip.sha256.txt"), expected);
    int status = -1;
    Shell("cd " + Quote(s_pFolder->Path().string()) + " && sha256sum --quiet -c " + Quote(out / "clip.sha256.txt"), &status);
    EXPECT_EQ(status, 0);
}

// A failed or cancelled export leaves the target folder as it was, and never touches a source.
TEST_F(ClipExportTest, FailedOrCancelledExportLeavesNothingBehind)
{
    struct CCase {
        const char* name;
        const char* out;          // in the scratch folder
        std::vector<std::string> sources;
        std::int64_t fromMs, toMs;
        double cancelAt;          // cancel once progress reaches this share; below 0: never
        EClipExportResult expected;
    };
    const std::string first = Source(kFirst), second = Source(kSecond);
    CScratchFolder junk("junk");
    std::ofstream(junk / "REC_20240309_090000_D.AVI") << "RIFF but not really";
    const CCase cases[] = {
        {"cancelled at once", "clip.mp4", {first}, 0, 4000, 0, CLIP_EXPORT_CANCELLED},
        {"cancelled half way", "clip.mp4", {first, second}, 0, 8000, 0.5, CLIP_EXPORT_CANCELLED},
        {"cancelled at the end", "clip.mp4", {first, second}, 0, 8000, 1.0, CLIP_EXPORT_CANCELLED},
        {"target folder missing", "missing/clip.mp4", {first}, 0, 1000, -1, CLIP_EXPORT_WRITE_FAILED},
        {"source missing", "clip.mp4", {first, s_pFolder->Path().string() + "/REC_gone.AVI"}, 0, 1000, -1, CLIP_EXPORT_NOT_OPENED},
        {"source is a folder", "clip.mp4", {s_pFolder->Path().string()}, 0, 1000, -1, CLIP_EXPORT_NOT_OPENED},
        {"source is not a recording", "clip.mp4", {junk / "REC_20240309_090000_D.AVI"}, 0, 1000, -1, CLIP_EXPORT_NOT_OPENED},
        {"span starts past the end", "clip.mp4", {first}, 4000, 5000, -1, CLIP_EXPORT_BAD_SPAN},
        {"empty span", "clip.mp4", {first}, 2000, 2000, -1, CLIP_EXPORT_BAD_SPAN},
        {"target is the source", "", {first}, 0, 1000, -1, CLIP_EXPORT_WRITE_FAILED},
    };
    const std::string sourceSums = Shell("sha256sum " + Quote(first) + " " + Quote(second));
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder out("failed");
        std::ofstream(out / "keep.txt") << "was here";
        CClipRequest request;
        request.m_arrSources = c.sources;
        request.m_llFromMs = c.fromMs;
        request.m_llToMs = c.toMs;
        request.m_strOutPath = *c.out ? out / c.out : first;
        request.m_bKml = true;
        std::atomic<bool> cancel{c.cancelAt == 0};
        double last = 0;
        auto progress = [&](double done) {
            EXPECT_GE(done, last);
            last = done;
            if (c.cancelAt > 0 && done >= c.cancelAt)
                cancel = true;
        };
        CClipResult result;
        EXPECT_EQ(CClipExporter().Export(request, &result, progress, &cancel), c.expected) << result.m_strError;
        EXPECT_FALSE(result.m_strError.empty());
        EXPECT_EQ(out.Names(), std::vector<std::string>{"keep.txt"});
    }
    EXPECT_EQ(Shell("sha256sum " + Quote(first) + " " + Quote(second)), sourceSums);
    EXPECT_EQ(s_pFolder->Names(), (std::vector<std::string>{kFirst, kSecond}));
}

// A recording cut short (the camera lost power) exports up to its last whole picture.
TEST_F(ClipExportTest, CutRecordingExportsToItsLastWholePicture)
{
    CScratchFolder out("cut");
    const std::string cut = out / "REC_20240309_080000_D.AVI";
    ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 4 --front 320x180 --rear 320x180 --crf 30"
                           " --preset ultrafast --cut 60 --start 20240309_080000 --recording " + Quote(cut)).c_str()), 0);
    CClipRequest request;
    request.m_arrSources = {cut};
    request.m_llToMs = LLONG_MAX;
    request.m_strOutPath = out / "clip.mp4";
    CClipResult result;
    ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
    const auto source = PictureMd5s(cut, 0);
    ASSERT_GT(source.size(), 30u);
    // ffmpeg also decodes what is left of the picture the cut went through; the clip ends before it.
    ASSERT_GE(result.m_llEndFrame, static_cast<std::int64_t>(source.size()) - 1);
    ASSERT_LE(result.m_llEndFrame, static_cast<std::int64_t>(source.size()));
    EXPECT_EQ(PictureMd5s(request.m_strOutPath, 0),
              std::vector<std::string>(source.begin(), source.begin() + result.m_llEndFrame));
    EXPECT_EQ(Probe(request.m_strOutPath).creationTime, "2024-03-08T23:00:00.000000Z");
}

TEST(ClipExportNames, BesideFilesAndCameraTime)
{
    EXPECT_EQ(CClipExporter::BesidePath("/a/clip.mp4", ".gpx"), "/a/clip.gpx");
    EXPECT_EQ(CClipExporter::BesidePath("/a/clip.MP4", ".kml"), "/a/clip.kml");
    EXPECT_EQ(CClipExporter::BesidePath("/a.b/clip", ".gpx"), "/a.b/clip.gpx");
    EXPECT_EQ(CClipExporter::BesidePath("/a/.mp4", ".gpx"), "/a/.mp4.gpx");
    struct CCase {
        const char* name;
        bool valid;
        const char* utc;
    };
    const CCase cases[] = {
        {"/card/DRIVING/REC_20240309_070503_D.AVI", true, "2024-03-08T22:05:03"},
        {"EVENT_20240101_050000_F.AVI", true, "2023-12-31T20:00:00"},
        {"REC_20240230_070503_D.AVI", false, ""}, // no 30 February
        {"REC_20240309_250503_D.AVI", false, ""},
        {"clip.avi", false, ""},
    };
    for (const CCase& c : cases) {
        std::int64_t seconds = 0;
        ASSERT_EQ(CClipExporter::NameTimeUtc(c.name, &seconds), c.valid) << c.name;
        if (!c.valid)
            continue;
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
        EXPECT_STREQ(text, c.utc) << c.name;
    }
}

} // namespace
