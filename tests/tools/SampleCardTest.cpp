// The sample card's folders, names, settings file and recording layout, read byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "tests/tools/AviBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tools/SampleContent.h"
#include "tools/SampleRecording.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace avibytes;
namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder m_dir, and m_written, which WriteSampleCard fills with the
// paths of the files it wrote.
class SampleCard : public ::testing::Test {
protected:
    // Lowers libav logging to errors once for the suite, before any encoding starts.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

    // A small card: 320x180 front, 256x144 rear, 10 fps, 2.5 s, two recordings per folder.
    bool MakeCard(CSampleCardOptions* options = nullptr)
    {
        CSampleCardOptions o;
        o.recordingsPerFolder = 2;
        o.recording.seconds = 2.5;
        o.recording.framesPerSecond = 10;
        o.recording.frontWidth = 320;
        o.recording.frontHeight = 180;
        o.recording.rearWidth = 256;
        o.recording.rearHeight = 144;
        o.recording.frontKbps = 300;
        // Gives the caller the exact options used, so a test can work out the expected counts from
        // them.
        if (options)
            *options = o;
        std::string error;
        // Here m_written receives eight recordings: two in each of four folders.
        const bool ok = WriteSampleCard(m_dir.Path().string(), o, &error, &m_written);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    CScratchFolder m_dir;
    std::vector<std::string> m_written;
};

// What a chunk is, and its time in seconds as the camera would have written it.
struct Timed {
    std::string id;
    // Seconds from the recording's start, worked out from the chunk's place among the chunks with
    // its id.
    double time;
};

} // namespace

TEST_F(SampleCard, FoldersNamesAndTimes)
{
    ASSERT_TRUE(MakeCard());
    std::map<std::string, std::vector<std::string>> names;
    // Groups the file names by the name of their parent folder.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
        if (entry.is_regular_file())
            names[entry.path().parent_path().filename().string()].push_back(entry.path().filename().string());
    }
    for (auto& [folder, files] : names)
        std::sort(files.begin(), files.end());
    using V = std::vector<std::string>;
    // Driving recordings follow each other every 3 s (2.5 s rounded up); event and user recordings
    // fall inside the drive; parking ten minutes after it ends, front camera only.
    EXPECT_EQ(names["DRIVING"], (V{"REC_20240309_070503_D.AVI", "REC_20240309_070506_D.AVI"}));
    // In each folder the second name is 3 s after the first, the same step as in DRIVING.
    EXPECT_EQ(names["EVENT"], (V{"EVENT_20240309_070504_D.AVI", "EVENT_20240309_070507_D.AVI"}));
    EXPECT_EQ(names["USER"], (V{"USER_20240309_070505_D.AVI", "USER_20240309_070508_D.AVI"}));
    // The second driving recording runs from 07:05:06 to 07:05:09, and ten minutes later is
    // 07:15:09. The _F ending marks front-only recordings; _D marks both cameras.
    EXPECT_EQ(names["PARKING"], (V{"PARKING_20240309_071509_F.AVI", "PARKING_20240309_071512_F.AVI"}));
    EXPECT_EQ(names["SETTING"], (V{"blackbox.cfg"}));
    // Four folders × two recordings. The settings file is not in the list.
    EXPECT_EQ(m_written.size(), 8u);
}

TEST_F(SampleCard, SettingsFileHasEveryKeyTheDialogReads)
{
    ASSERT_TRUE(MakeCard());
    // Binary mode keeps the \r that the loop checks on every line.
    std::ifstream in(m_dir / "SETTING/blackbox.cfg", std::ios::binary);
    std::string line, section;
    std::map<std::string, std::string> values;
    bool comment = false;
    int capacity = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << "Windows line ends";
        line.pop_back();
        // A line starting with ';' is a comment and one starting with '[' opens a section. Any
        // other line is key=value and is stored as section/key.
        if (line[0] == ';') {
            comment = true;
        } else if (line[0] == '[') {
            // Drops the brackets, so "[time]" becomes "time".
            section = line.substr(1, line.size() - 2);
        } else {
            const auto eq = line.find('=');
            ASSERT_NE(eq, std::string::npos) << line;
            values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
            // Adds up the capacity values, which must total 95.
            if (section == "capacity")
                capacity += std::stoi(line.substr(eq + 1));
        }
    }
    EXPECT_TRUE(comment);
    for (const char* key : {"capacity/const", "capacity/event", "capacity/manual", "capacity/park",
                            "blackbox/power_off_vlt", "blackbox/mic_in", "blackbox/mic_volume", "blackbox/voice_out",
                            "blackbox/voice_volume", "blackbox/acc_level", "blackbox/motion_level",
                            "blackbox/brightness", "blackbox/contrast", "blackbox/version", "blackbox/model"}) {
        ASSERT_TRUE(values.count(key)) << key;
        // No value may be longer than nine characters.
        EXPECT_LE(values[key].size(), 9u) << key;
    }
    EXPECT_EQ(capacity, 95);
    // Every key the viewer knows. The file must hold at least one key outside this set.
    const std::set<std::string> known = {"capacity/const", "capacity/event", "capacity/manual", "capacity/park",
        "blackbox/power_off_vlt", "blackbox/mic_in", "blackbox/mic_volume", "blackbox/voice_out",
        "blackbox/voice_volume", "blackbox/acc_level", "blackbox/motion_level", "blackbox/brightness",
        "blackbox/contrast", "blackbox/version", "blackbox/model", "time/set", "time/year", "time/month",
        "time/day", "time/hour", "time/min", "time/sec"};
    const bool unknown = std::any_of(values.begin(), values.end(), [&](const auto& kv) { return !known.count(kv.first); });
    EXPECT_TRUE(unknown) << "the file keeps a key the viewer does not know";
}

TEST_F(SampleCard, RecordingsHaveTheCameraLayout)
{
    CSampleCardOptions o;
    ASSERT_TRUE(MakeCard(&o));
    const int fps = o.recording.framesPerSecond;
    // 2.5 s at 10 fps.
    const int frames = 25;
    for (const std::string& path : m_written) {
        SCOPED_TRACE(path);
        // _D files carry both cameras; _F files carry the front camera only.
        const bool two = path.find("_D.AVI") != std::string::npos;
        const auto b = ReadFile(path);
        const Layout l = Parse(b);
        ASSERT_TRUE(l.ok) << l.why;

        // Streams: front, [rear], sound, text, numbered in that order in the chunk ids.
        ASSERT_EQ(l.streams.size(), two ? 4u : 3u);
        EXPECT_EQ(U32(b, l.avih + 24), l.streams.size());
        EXPECT_EQ(U32(b, l.avih + 16), static_cast<std::uint32_t>(frames));
        // Without a rear stream, sound and text each move down one number.
        const std::string audioId = two ? "02wb" : "01wb", textId = two ? "03tx" : "02tx";
        for (std::size_t s = 0; s < l.streams.size(); ++s) {
            const Stream& st = l.streams[s];
            const bool video = s < (two ? 2u : 1u);
            // Video streams come first, text is last, and any stream between them is sound.
            EXPECT_EQ(st.type, video ? "vids" : (s + 1 == l.streams.size() ? "txts" : "auds"));
            if (video) {
                EXPECT_EQ(U32(b, st.strh + 24), static_cast<std::uint32_t>(fps * 1000));
                EXPECT_EQ(U32(b, st.strh + 20), 1000u);
                EXPECT_EQ(st.strfSize, 40u);
                // Front is 320x180 and rear 256x144, as set in MakeCard.
                EXPECT_EQ(U32(b, st.strf + 4), s == 0 ? 320u : 256u);
                EXPECT_EQ(U32(b, st.strf + 8), s == 0 ? 180u : 144u);
                EXPECT_EQ(Id(b, st.strf + 16), "H264");
            } else if (st.type == "auds") {
                EXPECT_EQ(st.strfSize, 16u);
                EXPECT_EQ(U32(b, st.strf + 4), 8000u);
                EXPECT_EQ(U16(b, st.strf + 14), 16);
            }
        }

        // Every chunk has its index entry, in order; key pictures and all other chunks are flagged.
        ASSERT_TRUE(l.hasIndex);
        // One index entry per chunk, in the same order, with offsets counted from the movi type.
        ASSERT_EQ(l.index.size(), l.chunks.size());
        std::map<std::string, int> count;
        std::vector<Timed> timed;
        for (std::size_t i = 0; i < l.chunks.size(); ++i) {
            const Chunk& c = l.chunks[i];
            EXPECT_EQ(l.index[i].id, c.id);
            EXPECT_EQ(l.index[i].offset, c.pos - l.moviType);
            EXPECT_EQ(l.index[i].length, c.size);
            // n is the chunk's place among chunks with the same id, counting from 0.
            const int n = count[c.id]++;
            double t = 0;
            if (c.id == "00dc" || c.id == "01dc") {
                t = static_cast<double>(n) / fps;
                // One key picture per second: at 10 fps, frames 0, 10 and 20 carry 0x10 and the
                // others carry no flag.
                EXPECT_EQ(l.index[i].flags, n % fps == 0 ? 0x10u : 0u);
            } else if (c.id == audioId) {
                EXPECT_EQ(c.size, 3840u);
                // 3840 bytes are 1920 samples of 16-bit sound at 8000 per second, which is 0.24 s
                // per chunk.
                t = n * 0.24;
                EXPECT_EQ(l.index[i].flags, 0x10u);
            } else if (c.id == textId) {
                ASSERT_GT(c.size, 0u);
                // Text chunks starting with 'G' count whole seconds; the others count tenths, so
                // the third such chunk is at 0.2 s.
                t = c.data[0] == 'G' ? count["G"]++ : count["M"]++ / 10.0;
            } else {
                ADD_FAILURE() << "unexpected chunk " << c.id;
            }
            timed.push_back(Timed{c.id, t});
        }
        EXPECT_EQ(count["00dc"], frames);
        EXPECT_EQ(count["01dc"], two ? frames : 0);
        // 11 × 0.24 = 2.64 s covers 2.5 s, and 10 packets would not.
        EXPECT_EQ(count[audioId], 11) << "whole 240 ms packets covering 2.5 s";
        // G chunks fall at 0, 1 and 2 s, within 2.5 s; M chunks every 0.1 s give 25.
        EXPECT_EQ(count["G"], 3);
        EXPECT_EQ(count["M"], 25);
        // Interleaved in time order, as the camera writes.
        for (std::size_t i = 1; i < timed.size(); ++i)
            EXPECT_LE(timed[i - 1].time, timed[i].time + 1e-9) << timed[i - 1].id << " before " << timed[i].id;
    }
}

// Makes two-camera recordings whose lengths are not whole seconds and checks every picture's start
// code and fifth byte. Keys fall on every fps-th frame of each stream.
TEST_F(SampleCard, KeyPicturesAreTheOnlyOnesWhoseFifthByteIsNot0x41)
{
    CScratchFolder dir;
    av_log_set_level(AV_LOG_ERROR);
    struct Case {
        int fps;
        int frames;
    };
    for (const Case& c : {Case{30, 65}, Case{15, 46}}) {
        CSampleRecordingOptions o;
        o.framesPerSecond = c.fps;
        // 65 / 30 s at 30 fps gives exactly 65 frames, and 46 / 15 s at 15 fps gives 46.
        o.seconds = static_cast<double>(c.frames) / c.fps;
        o.frontWidth = 320;
        o.frontHeight = 180;
        o.rearWidth = 160;
        o.rearHeight = 96;
        o.frontKbps = 200;
        const std::string path = dir / ("k" + std::to_string(c.fps) + ".avi");
        std::string error;
        ASSERT_TRUE(WriteSampleRecording(path, o, &error)) << error;
        const auto bytes = ReadFile(path);
        const Layout l = Parse(bytes);
        ASSERT_TRUE(l.ok) << l.why;
        std::map<std::string, int> n;
        int keys = 0;
        for (const Chunk& ch : l.chunks) {
            if (ch.id != "00dc" && ch.id != "01dc")
                continue;
            const int frame = n[ch.id]++;
            ASSERT_GE(ch.size, 5u);
            // Every video chunk starts with a four-byte start code; only the key pictures' fifth
            // byte differs from 0x41.
            EXPECT_TRUE(ch.data[0] == 0 && ch.data[1] == 0 && ch.data[2] == 0 && ch.data[3] == 1)
                << ch.id << " " << frame << ": a four-byte start code";
            const bool key = frame % c.fps == 0;
            keys += key;
            if (key) {
                EXPECT_NE(ch.data[4], 0x41) << ch.id << " key picture " << frame;
            } else {
                EXPECT_EQ(ch.data[4], 0x41) << ch.id << " picture " << frame;
            }
        }
        EXPECT_EQ(n["00dc"], c.frames);
        EXPECT_EQ(n["01dc"], c.frames);
        // Each stream has ceil(frames / fps) keys, and there are two streams: 65 frames at 30 fps
        // give 3 × 2 = 6, and 46 at 15 give 4 × 2 = 8.
        EXPECT_EQ(keys, 2 * ((c.frames + c.fps - 1) / c.fps));
    }
}

TEST_F(SampleCard, OneCameraSilentAndIndexlessRecordings)
{
    CScratchFolder dir;
    av_log_set_level(AV_LOG_ERROR);
    CSampleRecordingOptions o;
    o.seconds = 1;
    o.framesPerSecond = 15;
    o.frontWidth = 320;
    o.frontHeight = 180;
    // rearWidth 0 drops the rear stream, audio false drops sound, and index false drops idx1.
    o.rearWidth = 0;
    o.audio = false;
    o.index = false;
    std::string error;
    ASSERT_TRUE(WriteSampleRecording(dir / "s.avi", o, &error)) << error;
    const auto b = ReadFile(dir / "s.avi");
    const Layout l = Parse(b);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_FALSE(l.hasIndex);
    ASSERT_EQ(l.streams.size(), 2u);
    EXPECT_EQ(l.streams[1].type, "txts");
    std::set<std::string> ids;
    for (const Chunk& c : l.chunks)
        ids.insert(c.id);
    // With no rear and no sound, the text stream becomes 01.
    EXPECT_EQ(ids, (std::set<std::string>{"00dc", "01tx"}));
}

TEST(SampleCardOptions, BadOptionsAreRefused)
{
    CScratchFolder dir;
    struct Case {
        const char* what;
        void (*change)(CSampleRecordingOptions&);
    };
    // Each case starts from valid options and changes one thing that must be refused.
    const Case cases[] = {
        {"odd width", [](CSampleRecordingOptions& o) { o.frontWidth = 321; }},
        {"tiny rear", [](CSampleRecordingOptions& o) { o.rearWidth = 64; o.rearHeight = 32; }},
        {"no frames", [](CSampleRecordingOptions& o) { o.framesPerSecond = 0; }},
        {"no time", [](CSampleRecordingOptions& o) { o.seconds = 0; }},
        {"unknown preset", [](CSampleRecordingOptions& o) { o.preset = "warp-speed"; }},
    };
    for (const Case& c : cases) {
        CSampleRecordingOptions o;
        o.frontWidth = 320;
        o.frontHeight = 180;
        // The valid base: front 320x180, no rear, 0.2 s.
        o.rearWidth = 0;
        o.seconds = 0.2;
        c.change(o);
        std::string error;
        EXPECT_FALSE(WriteSampleRecording(dir / "bad.avi", o, &error)) << c.what;
        // A refusal must come with an error text.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    CSampleRecordingOptions o;
    // Default options written into a missing folder must fail with the folder's name in the error.
    EXPECT_FALSE(WriteSampleRecording((dir / "no-such-folder") + "/x.avi", o, &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}
