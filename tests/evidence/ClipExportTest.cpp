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
#include "evidence/ClipExportShare.h"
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
        EXPECT_EQ(out.Names(), (std::vector<std::string>{"clip.gpx", "clip.kml", "clip.mp4", "clip.sha256.txt",
                                                         "clip.sources.sha256.txt"}));
        // Ready for the web: the index first, the cameras named, the front shown first.
        const std::vector<std::string> boxes = TopBoxes(request.m_strOutPath);
        ASSERT_EQ(boxes.size(), 4u); // ftyp, moov, free, mdat
        EXPECT_EQ(boxes[1], "moov");
        EXPECT_EQ(boxes.back(), "mdat");
        EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=index:stream_tags=handler_name:stream_disposition=default -of csv=p=0 "
                        + Quote(request.m_strOutPath)),
                  "0,1,Front camera\n1,0,Rear camera\n2,1,SoundHandler\n");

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

TEST_F(ClipExportTest, ChecksumFilesAreWhatSha256sumSaysOfTheFilesAndTheSources)
{
    CScratchFolder out("sha");
    CClipRequest request;
    request.m_arrSources = {Source(kFirst), Source(kSecond)};
    request.m_llFromMs = 1000;
    request.m_llToMs = 5000;
    request.m_strOutPath = out / "clip.MP4";
    request.m_bKml = true;
    CClipResult result;
    ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
    // The files written, by name, checked in their own folder.
    const std::string written = Shell("cd " + Quote(out.Path().string()) + " && sha256sum clip.MP4 clip.gpx clip.kml");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(ReadText(out / "clip.sha256.txt"), written);
    int status = -1;
    Shell("cd " + Quote(out.Path().string()) + " && sha256sum --quiet -c clip.sha256.txt", &status);
    EXPECT_EQ(status, 0);
    // The recordings by the paths they were read from, checkable from any folder.
    const std::string sources = Shell("sha256sum " + Quote(Source(kFirst)) + " " + Quote(Source(kSecond)));
    EXPECT_EQ(ReadText(out / "clip.sources.sha256.txt"), sources);
    Shell("cd / && sha256sum --quiet -c " + Quote(out / "clip.sources.sha256.txt"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result.m_arrWritten.size(), 5u);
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
        {"recordings in the wrong order", "clip.mp4", {second, first}, 0, 8000, -1, CLIP_EXPORT_NOT_CONSECUTIVE},
        {"one recording twice", "clip.mp4", {first, first}, 0, 8000, -1, CLIP_EXPORT_NOT_CONSECUTIVE},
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

// A recording that is cut short or taken away while it is exported: a failure that names it, where
// and why, and leaves nothing; or, when asked, the clip of what was read, which says where it ends.
TEST(ClipExportSourceLost, FailsOrKeepsWhatWasReadAndSaysWhere)
{
    constexpr int kSeconds = 8, kFrames = kSeconds * kFps;
    const char* const names[2] = {"REC_20240309_100000_D.AVI", "REC_20240309_100008_D.AVI"};
    CScratchFolder made("lost-made");
    // Large enough that the reader cannot hold a recording in its buffers when the file changes.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 8 --front 640x360 --rear 320x180 --crf 20"
                               " --grain 20 --preset ultrafast --start " + (i ? "20240309_100008" : "20240309_100000")
                               + " --recording " + Quote(made / names[i])).c_str()), 0);
    const std::vector<std::string> frontMd5s = PictureMd5s(made / names[0], 0);
    ASSERT_EQ(frontMd5s.size(), static_cast<std::size_t>(kFrames));
    struct CCase {
        const char* name;
        int recordings;
        int damaged;    // which recording
        bool remove;    // taken away; else cut to half its size
        bool keep;
        EClipExportResult expected;
        const char* says;
    };
    const CCase cases[] = {
        {"cut short", 1, 0, false, false, CLIP_EXPORT_NOT_OPENED, "the file now ends at byte"},
        {"first of two cut short", 2, 0, false, false, CLIP_EXPORT_NOT_OPENED, "the file now ends at byte"},
        {"second of two taken away", 2, 1, true, false, CLIP_EXPORT_NOT_OPENED, "cannot be reached any more"},
        {"cut short, kept", 1, 0, false, true, CLIP_EXPORT_PARTIAL, "the file now ends at byte"},
        {"first of two cut short, kept", 2, 0, false, true, CLIP_EXPORT_PARTIAL, "the file now ends at byte"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder sources("lost-sources"), out("lost-out");
        CClipRequest request;
        for (int i = 0; i < c.recordings; ++i) {
            std::filesystem::copy_file(made / names[i], sources / names[i]);
            request.m_arrSources.push_back(sources / names[i]);
        }
        request.m_llToMs = LLONG_MAX;
        request.m_strOutPath = out / "clip.mp4";
        request.m_bKeepRead = c.keep;
        const std::string damaged = request.m_arrSources[static_cast<std::size_t>(c.damaged)];
        bool done = false;
        auto progress = [&](double share) {
            if (done || share < 0.1)
                return;
            done = true;
            if (c.remove)
                std::filesystem::remove(damaged);
            else
                std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
        };
        CClipResult result;
        ASSERT_EQ(CClipExporter().Export(request, &result, progress), c.expected) << result.m_strError;
        EXPECT_NE(result.m_strError.find(damaged + ": the recording stops at "), std::string::npos) << result.m_strError;
        EXPECT_NE(result.m_strError.find(c.says), std::string::npos) << result.m_strError;
        if (!c.keep) {
            EXPECT_TRUE(out.Names().empty());
            continue;
        }
        // What ffmpeg still finds in the cut recording (with the picture the cut went through).
        const std::size_t left = PictureMd5s(damaged, 0).size();
        ASSERT_GT(left, 30u);
        EXPECT_GE(result.m_llEndFrame + 1, static_cast<std::int64_t>(left));
        EXPECT_LE(result.m_llEndFrame, static_cast<std::int64_t>(left));
        EXPECT_EQ(result.m_llEndMs, result.m_llEndFrame * 1000 / kFps);
        EXPECT_EQ(PictureMd5s(request.m_strOutPath, 0),
                  std::vector<std::string>(frontMd5s.begin(), frontMd5s.begin() + result.m_llEndFrame));
        int fixes = 0; // one a second, at the picture of that second
        for (int second = 0; second * kFps < result.m_llEndFrame; ++second)
            ++fixes;
        EXPECT_EQ(result.m_nFixes, fixes);
        const CProbe probe = Probe(request.m_strOutPath);
        for (double duration : probe.durations)
            EXPECT_NEAR(duration, static_cast<double>(result.m_llEndFrame) / kFps, 0.05);
    }
}

// The video to share: both cameras in one picture, each picture with its own time and fix.
TEST_F(ClipExportTest, SharedVideoShowsTheSpanWithBothCamerasAndEachPicturesCaption)
{
    struct CCase {
        const char* name;
        EShareLayout layout;
        int recordings;
        std::int64_t fromMs, toMs;
    };
    const CCase cases[] = {
        {"rear in the corner", SHARE_LAYOUT_PIP, 1, 1500, 2500},
        {"side by side across two recordings", SHARE_LAYOUT_SIDE, 2, 3500, 5500},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder out("share");
        CClipRequest request;
        request.m_arrSources = {Source(kFirst)};
        if (c.recordings == 2)
            request.m_arrSources.push_back(Source(kSecond));
        request.m_llFromMs = c.fromMs;
        request.m_llToMs = c.toMs;
        request.m_strOutPath = out / "shared.mp4";
        request.m_bShare = true;
        request.m_eLayout = c.layout;
        CClipResult result;
        ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
        const std::int64_t first = c.fromMs * kFps / 1000, count = (c.toMs - c.fromMs) * kFps / 1000;
        EXPECT_EQ(result.m_llStartFrame, first);
        EXPECT_EQ(result.m_llEndFrame, first + count);

        const std::string file = request.m_strOutPath;
        EXPECT_EQ(Probe(file).codecs, (std::vector<std::string>{"h264", "aac"}));
        EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=profile,pix_fmt,nb_read_frames -of csv=p=0 "
                        + Quote(file)),
                  "High,yuv420p," + std::to_string(count) + "\n");
        for (double duration : Probe(file).durations)
            EXPECT_NEAR(duration, static_cast<double>(count) / kFps, 0.05);
        EXPECT_EQ(TopBoxes(file)[1], "moov");
        const std::string size = Shell("ffprobe -v error -show_entries stream=width,height -select_streams v -of csv=p=0:s=x " + Quote(file));
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%dx%d", &width, &height), 2) << size;
        const std::size_t bytes = static_cast<std::size_t>(width * height);
        const std::vector<std::string> shared = RawPictures(file, 0, "gray", bytes);
        ASSERT_EQ(shared.size(), static_cast<std::size_t>(count));

        // The caption band along the bottom changes with the second shown and only then: the
        // pictures of one second share their caption (time and fix), the next second's differs.
        auto bandChanges = [&](std::size_t a, std::size_t b) {
            int changed = 0;
            for (std::size_t i = bytes - bytes / 5; i < bytes; ++i) // the bottom fifth
                changed += std::abs(static_cast<int>(static_cast<unsigned char>(shared[a][i])) - static_cast<unsigned char>(shared[b][i])) > 64;
            return changed;
        };
        const std::size_t boundary = static_cast<std::size_t>((first / kFps + 1) * kFps - first); // first picture of the next second
        EXPECT_LT(bandChanges(boundary - 2, boundary - 1), 5);
        EXPECT_LT(bandChanges(boundary, boundary + 1), 5);
        EXPECT_GT(bandChanges(boundary - 1, boundary), 50);
        if (c.layout != SHARE_LAYOUT_PIP)
            continue;

        // Outside the band and the inset, each picture is the source's own picture, encoded again:
        // also beside the inset, whose width (a third of 320) is not a whole number of blocks.
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        const CShareGeometry g = ShareGeometry(kWidth, kHeight, kWidth, kHeight, SHARE_LAYOUT_PIP);
        const auto inInset = [&](int x, int y) {
            return x >= g.m_nRear[0] && x < g.m_nRear[0] + g.m_nRear[2] && y >= g.m_nRear[1] && y < g.m_nRear[1] + g.m_nRear[3];
        };
        const std::vector<std::string> source = RawPictures(Source(kFirst), 0, "gray", bytes);
        std::vector<double> differenceSums(bytes, 0.0); // each pixel's, over the pictures
        for (std::int64_t n = 0; n < count; ++n) {
            double squares = 0;
            int pixels = 0;
            for (int y = 0; y < g.m_nBandTop; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (inInset(x, y))
                        continue;
                    ++pixels;
                    const std::size_t i = static_cast<std::size_t>(y * width + x);
                    const double d = static_cast<unsigned char>(shared[static_cast<std::size_t>(n)][i])
                                     - static_cast<unsigned char>(source[static_cast<std::size_t>(first + n)][i]);
                    squares += d * d;
                    differenceSums[i] += std::fabs(d);
                }
            }
            const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / pixels, 1e-9));
            EXPECT_GE(psnr, 35.0) << "picture " << n;
        }
        // No pixel is drawn over: encoding moves a pixel by a few levels on average, not by tens.
        const auto worst = std::max_element(differenceSums.begin(), differenceSums.end());
        const int at = static_cast<int>(worst - differenceSums.begin());
        EXPECT_LT(*worst / count, 40.0) << "at x " << at % width << ", y " << at / width;
        // The frame marker of the picture shown is the source's.
        const std::vector<std::string> bgr = RawPictures(file, 0, "bgr24", bytes * 3);
        for (std::int64_t n : {std::int64_t(0), count - 1}) {
            int frame = -1, channel = -1;
            ReadFrameMarker(reinterpret_cast<const unsigned char*>(bgr[static_cast<std::size_t>(n)].data()), width, height, width * 3, &frame,
                            &channel);
            EXPECT_EQ(frame, first + n);
            EXPECT_EQ(channel, 0);
        }
    }
}

// A recording renamed by hand has no time in its name: its first GPS fix gives the time.
TEST_F(ClipExportTest, RenamedRecordingTakesItsTimeFromItsFirstFix)
{
    CScratchFolder out("renamed");
    const std::string renamed = out / "evidence.avi";
    std::filesystem::copy_file(Source(kFirst), renamed);
    const std::pair<std::int64_t, const char*> cases[] = {{0, "2024-03-08T22:05:03.000000Z"}, {1500, "2024-03-08T22:05:04.000000Z"}};
    for (const auto& [fromMs, utc] : cases) {
        CClipRequest request;
        request.m_arrSources = {renamed};
        request.m_llFromMs = fromMs;
        request.m_llToMs = fromMs + 1000;
        request.m_strOutPath = out / "clip.mp4";
        CClipResult result;
        ASSERT_EQ(CClipExporter().Export(request, &result), CLIP_EXPORT_OK) << result.m_strError;
        EXPECT_EQ(Probe(request.m_strOutPath).creationTime, utc) << fromMs;
    }
}

// The shared video's caption shows the picture's time in the window's zone and the speed in its unit.
TEST(SharedCaption, TimeZoneSpeedUnitAndNoFix)
{
    CGPSData fix("G$GPRMC,220508.000,A,3733.9900,N,12658.6800,W,45.5,90.0,080324,,,A*00");
    ASSERT_TRUE(fix.m_bValid);
    const std::int64_t utcMs = 1709935503LL * 1000 + 1500; // 2024-03-08T22:05:04.5Z
    struct CCase {
        int offset;
        bool mph;
        const CGPSData* fix;
        const char* time;
        const char* second;
    };
    const CCase cases[] = {
        // 45.5 knots: 84.3 km/h, 52.4 mph, whole units cut.
        {540, false, &fix, "2024.03.09 07:05:04 UTC+09:00", "84Km/h   37.566500 N  126.978000 W"},
        {0, true, &fix, "2024.03.08 22:05:04 UTC+00:00", "52mph   37.566500 N  126.978000 W"},
        {-300, false, nullptr, "2024.03.08 17:05:04 UTC-05:00", "No GPS fix"},
        {330, false, nullptr, "2024.03.09 03:35:04 UTC+05:30", "No GPS fix"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(ShareCaptionLines(true, utcMs, "x.avi", c.fix, c.offset, c.mph), (std::vector<std::string>{c.time, c.second}));
    EXPECT_EQ(ShareCaptionLines(false, 0, "evidence.avi", nullptr, 540, false), (std::vector<std::string>{"evidence.avi", "No GPS fix"}));
}

TEST(ClipExportNames, BesideFiles)
{
    EXPECT_EQ(CClipExporter::BesidePath("/a/clip.mp4", ".gpx"), "/a/clip.gpx");
    EXPECT_EQ(CClipExporter::BesidePath("/a/clip.MP4", ".kml"), "/a/clip.kml");
    EXPECT_EQ(CClipExporter::BesidePath("/a.b/clip", ".gpx"), "/a.b/clip.gpx");
    EXPECT_EQ(CClipExporter::BesidePath("/a/.mp4", ".gpx"), "/a/.mp4.gpx");
}

} // namespace
