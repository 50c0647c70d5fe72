// The events scan: impacts and hard stops placed by the card maker at known times are found within
// one sample, the plain recordings give none, damaged recordings are read as far as they hold (and past a bad stretch),
// and the rules' edges (threshold, joining, invalid fixes) hold on made-up telemetry.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <regex>

#include "evidence/EventScan.h"
#include "tests/evidence/EvidenceTestUtil.h"
#include "tools/SampleContent.h"
#include "tools/SampleTelemetry.h"

using namespace EvidenceTest;

namespace {

const std::string kSmall = " --front 256x144 --rear 128x64 --fps 10 --crf 35 --preset ultrafast";

std::string Field(const std::string& line, const std::string& name)
{
    std::smatch m;
    const std::regex re("\"" + name + "\":(\"[^\"]*\"|[^,}]*)");
    if (!std::regex_search(line, m, re))
        return "<missing>";
    std::string v = m[1];
    if (!v.empty() && v[0] == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string Events(const std::string& arguments, int* status)
{
    return Shell(std::string(QT350_BIN_DIR) + "/qt350-cli events " + arguments + " 2>/dev/null", status);
}

struct CEventLine {
    std::string kind, file;
    long long timeMs;
    std::string line;
};

std::vector<CEventLine> ParseEvents(const std::string& out)
{
    std::vector<CEventLine> events;
    for (const std::string& line : Lines(out)) {
        const std::string file = Field(line, "file");
        events.push_back({Field(line, "kind"), file.substr(file.find_last_of('/') + 1),
                          std::atoll(Field(line, "timeMs").c_str()), line});
    }
    return events;
}

class EventCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pFolder = std::make_unique<CScratchFolder>("events-card");
        ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card " + Quote(*s_pFolder / "card")
                               + " --seconds 8 --recordings 2 --impact-at 2.3 --hard-stop-at 5" + kSmall + " >/dev/null")
                                  .c_str()),
                  0);
    }
    static void TearDownTestSuite() { s_pFolder.reset(); }
    static std::string Card() { return *s_pFolder / "card"; }
    static std::unique_ptr<CScratchFolder> s_pFolder;
};

std::unique_ptr<CScratchFolder> EventCardTest::s_pFolder;

TEST_F(EventCardTest, PlacedImpactAndStopFoundOnTheirRecordingAndNoneOnPlainDriving)
{
    int status = -1;
    const std::vector<CEventLine> events = ParseEvents(Events(Quote(Card()), &status));
    ASSERT_EQ(status, 0);
    // What the card maker put there: the oldest driving recording has the impact at 2.3 s and the
    // stop from 5 s; each event recording its bump at half its 8 s; the user recordings are saved.
    struct CExpected {
        const char* kind;
        const char* file;
        long long timeMs; // -1: anywhere
    };
    const CExpected expected[] = {
        {"impact", "REC_20240309_070503_D.AVI", 2300},
        {"brake", "REC_20240309_070503_D.AVI", 5000},
        {"impact", "EVENT_20240309_070504_D.AVI", 4000},
        {"event", "EVENT_20240309_070504_D.AVI", 4000},
        {"user", "USER_20240309_070505_D.AVI", -1},
        {"impact", "EVENT_20240309_070512_D.AVI", 4000},
        {"event", "EVENT_20240309_070512_D.AVI", 4000},
        {"user", "USER_20240309_070513_D.AVI", -1},
    };
    ASSERT_EQ(events.size(), std::size(expected)) << Events(Quote(Card()), &status);
    for (const CExpected& e : expected) {
        const auto found = std::find_if(events.begin(), events.end(), [&](const CEventLine& l) {
            return l.kind == e.kind && l.file == e.file && (e.timeMs < 0 || std::llabs(l.timeMs - e.timeMs) <= 100);
        });
        EXPECT_NE(found, events.end()) << e.kind << " " << e.file << " " << e.timeMs;
    }
    // One line per event ordered by the picture's time; the first impact's time from its name.
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(Field(events[i - 1].line, "utc"), Field(events[i].line, "utc"));
    auto find = [&](const char* kind) {
        const auto it = std::find_if(events.begin(), events.end(), [&](const CEventLine& l) {
            return l.kind == kind && l.file == "REC_20240309_070503_D.AVI";
        });
        return it == events.end() ? CEventLine{} : *it;
    };
    const CEventLine impact = find("impact");
    EXPECT_EQ(Field(impact.line, "utc"), "2024-03-08T22:05:05.300Z");
    EXPECT_EQ(Field(impact.line, "local"), "2024-03-09T07:05:05.300+09:00");

    // The stop starts at the route's speed of that second and brakes by the maker's rate.
    const CEventLine brake = find("brake");
    EXPECT_NEAR(std::atof(Field(brake.line, "speedBefore").c_str()), SampleRouteSpeedAt(5), 0.2);
    EXPECT_NEAR(std::atof(Field(brake.line, "peak").c_str()), SampleContent::kHardStopKmhPerSecond, 0.3);
    EXPECT_NEAR(std::atof(Field(brake.line, "latitude").c_str()), SampleRouteAt(5).latitude, 1e-4);
}

TEST_F(EventCardTest, ThresholdsFromTheCommandLine)
{
    struct CCase {
        const char* options;
        int impacts, brakes, saved;
    };
    const CCase cases[] = {
        {"--g-threshold 200", 0, 1, 4},          // above the bumps' 122 counts
        {"--brake 30", 3, 0, 4},                 // above the stop's 25 km/h/s
        {"--g-threshold 5", -1, 1, 4},            // the noise counts
    };
    for (const CCase& c : cases) {
        int status = -1;
        const std::vector<CEventLine> events = ParseEvents(Events(Quote(Card()) + " " + c.options, &status));
        EXPECT_EQ(status, 0) << c.options;
        auto count = [&](const char* kind) {
            return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const CEventLine& l) { return l.kind == kind; }));
        };
        if (c.impacts >= 0) {
            EXPECT_EQ(count("impact"), c.impacts) << c.options;
            EXPECT_EQ(count("brake"), c.brakes) << c.options;
        } else {
            EXPECT_GT(count("impact"), 3) << c.options;
            EXPECT_EQ(count("brake"), c.brakes) << c.options;
        }
        EXPECT_EQ(count("event") + count("user"), c.saved) << c.options;
    }
    const char* bad[] = {"--g-threshold", "--g-threshold -1", "--brake x", "--utc-offset 1000", "--fast"};
    for (const char* options : bad) {
        int status = -1;
        EXPECT_EQ(Events(Quote(Card()) + " " + options, &status), "") << options;
        EXPECT_EQ(status, 1) << options;
    }
    int status = -1;
    Events(Quote(*s_pFolder / "missing.AVI"), &status);
    EXPECT_EQ(status, 2);
}

TEST(EventScan, DamagedRecordingsScannedAsFarAsTheyHold)
{
    CScratchFolder folder;
    struct CCase {
        const char* options;
        long long impactMs; // -1: none, the impact lies in the part that is gone
        bool middle = false; // 4 KB that are no chunk written half-way (about 4 s in): a bad stretch
    };
    const CCase cases[] = {
        {"--impact-at 6", 6000},
        {"--impact-at 6 --no-index", 6000},
        {"--impact-at 6 --unfinished", 6000},
        {"--impact-at 2 --cut 60", 2000},
        {"--impact-at 7 --cut 60", -1},
        {"--impact-at 2 --cut 60 --unfinished", 2000},
        {"--impact-at 2", 2000, true},
        {"--impact-at 2 --no-index", 2000, true},
        {"--impact-at 6", 6000, true},
        {"--impact-at 6 --no-index", 6000, true},
    };
    std::vector<std::string> paths;
    for (const CCase& c : cases) {
        const std::string path = folder / ("REC_" + std::to_string(paths.size() + 1) + ".AVI");
        ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 8 " + c.options + kSmall
                               + " --recording " + Quote(path)).c_str()), 0);
        if (c.middle) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
            file << std::string(4096, 'Z');
        }
        paths.push_back(path);
    }
    // Each recording read alone, and all of them as a card's scan reads them: in groups, with the
    // headers and text records of those without an index read ahead together.
    std::vector<CRecordingTelemetry> grouped(paths.size());
    std::vector<char> groupedRead(paths.size(), 0); // a byte each: written from several threads
    ReadTelemetryInParallel(paths, [&](std::size_t i, const CRecordingTelemetry* telemetry, const std::string&) {
        if (telemetry) {
            grouped[i] = *telemetry;
            groupedRead[i] = 1;
        }
    });
    for (std::size_t k = 0; k < paths.size() * 2; ++k) {
        const CCase& c = cases[k % paths.size()];
        SCOPED_TRACE(std::string(c.options) + (c.middle ? " damaged half-way" : "") + (k < paths.size() ? "" : ", in a group"));
        CRecordingTelemetry telemetry;
        std::string error;
        if (k < paths.size()) {
            ASSERT_TRUE(ReadRecordingTelemetry(paths[k], &telemetry, &error)) << error;
        } else {
            ASSERT_TRUE(groupedRead[k % paths.size()]);
            telemetry = grouped[k % paths.size()];
        }
        EXPECT_GT(telemetry.m_arrSamples.size(), 20u);
        // Past a bad stretch the rest is read: samples to near the end, the impact after it found,
        // earlier by the pictures lost.
        if (c.middle) {
            EXPECT_GT(telemetry.m_arrSamples.back().m_llTimeMs, 6500);
        }
        const std::vector<CFoundEvent> events = FindEvents(telemetry, CEventThresholds{});
        ASSERT_EQ(events.size(), c.impactMs < 0 ? 0u : 1u);
        if (c.impactMs >= 0) {
            if (c.middle && c.impactMs > 4000)
                EXPECT_TRUE(events[0].m_llTimeMs > 4000 && events[0].m_llTimeMs <= c.impactMs + 100) << events[0].m_llTimeMs;
            else
                EXPECT_NEAR(events[0].m_llTimeMs, c.impactMs, 100);
            EXPECT_EQ(events[0].m_eKind, EVENT_KIND_IMPACT);
        }
    }
    CRecordingTelemetry telemetry;
    std::string error;
    std::ofstream(folder / "REC_junk.AVI") << "RIFF junk";
    EXPECT_FALSE(ReadRecordingTelemetry(folder / "REC_junk.AVI", &telemetry, &error));
    EXPECT_NE(error.find("not a recording"), std::string::npos);
}

// Made-up telemetry: samples every 100 ms at rest, fixes every second at 50 km/h.
CRecordingTelemetry Quiet(int seconds)
{
    CRecordingTelemetry t;
    t.m_strPath = "/card/DRIVING/REC_20240309_070503_D.AVI";
    t.m_nFrameRate = 10;
    for (int i = 0; i < seconds * 10; ++i)
        t.m_arrSamples.push_back(CTimedSample{i * 100, CGSensorData(0x80, 0x80, 0x80)});
    for (int s = 0; s < seconds; ++s) {
        CTimedFix f;
        f.m_llTimeMs = s * 1000;
        f.m_fix.m_bValid = 1;
        f.m_fix.m_dSpeed = 50;
        t.m_arrFixes.push_back(f);
    }
    return t;
}

TEST(EventScan, RulesAtTheirEdges)
{
    struct CCase {
        const char* name;
        std::vector<std::pair<int, int>> xAt;    // sample index, raw X byte
        std::vector<std::pair<int, double>> speedAt; // fix index, km/h (negative: an invalid fix)
        std::vector<std::pair<EEventKind, long long>> expected;
    };
    const CCase cases[] = {
        {"change just at the threshold is none", {{30, 0x80 - 50}, {31, 0x80 - 50}}, {}, {}},
        {"one count past it is one", {{30, 0x80 - 51}, {31, 0x80 - 51}}, {}, {{EVENT_KIND_IMPACT, 3000}}},
        {"bumps 1.5 s apart are one", {{30, 0}, {45, 0}}, {}, {{EVENT_KIND_IMPACT, 3000}}},
        {"bumps 3 s apart are two", {{30, 0}, {60, 0}}, {}, {{EVENT_KIND_IMPACT, 3000}, {EVENT_KIND_IMPACT, 6000}}},
        {"the strongest change of a bump is its time", {{30, 0x80 - 60}, {31, 0x80 + 60}}, {}, {{EVENT_KIND_IMPACT, 3100}}},
        {"slowing at the threshold is none", {}, {{4, 38}}, {}},
        {"a stop is one from where it starts", {}, {{4, 30}, {5, 10}, {6, 0}, {7, 0}}, {{EVENT_KIND_BRAKE, 3000}}},
        {"an invalid fix between is skipped", {}, {{4, -1}, {5, 45}}, {}},
        {"the last fix braking ends a stop", {}, {{9, 20}}, {{EVENT_KIND_BRAKE, 8000}}},
    };
    for (const CCase& c : cases) {
        CRecordingTelemetry t = Quiet(10);
        for (auto [i, x] : c.xAt)
            t.m_arrSamples[static_cast<std::size_t>(i)].m_sample = CGSensorData(static_cast<std::uint8_t>(x), 0x80, 0x80);
        for (auto [i, v] : c.speedAt) {
            t.m_arrFixes[static_cast<std::size_t>(i)].m_fix.m_bValid = v >= 0;
            t.m_arrFixes[static_cast<std::size_t>(i)].m_fix.m_dSpeed = v >= 0 ? v : 0;
        }
        const std::vector<CFoundEvent> events = FindEvents(t, CEventThresholds{});
        ASSERT_EQ(events.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < events.size(); ++k) {
            EXPECT_EQ(events[k].m_eKind, c.expected[k].first) << c.name;
            EXPECT_EQ(events[k].m_llTimeMs, c.expected[k].second) << c.name;
        }
    }
    // A stop's speeds are those where it starts and ends.
    CRecordingTelemetry t = Quiet(10);
    for (auto [i, v] : std::vector<std::pair<int, double>>{{4, 30}, {5, 10}, {6, 0}})
        t.m_arrFixes[static_cast<std::size_t>(i)].m_fix.m_dSpeed = v;
    const std::vector<CFoundEvent> stop = FindEvents(t, CEventThresholds{});
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].m_dSpeedBefore, 50);
    EXPECT_EQ(stop[0].m_dSpeedAfter, 0);
    EXPECT_EQ(stop[0].m_dPeak, 20);
}

// The card's recordings are shared out among threads: each is read once, none is left out, and
// once the scan is asked to stop no new one is begun.
TEST(EventScan, RecordingsSharedOutOnceEachAndNoneBegunAfterAStop)
{
    for (std::size_t group : {1u, 3u}) {
        for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
            std::vector<std::atomic<int>> seen(count);
            ForEachRecordingGroupInParallel(count, group, [&](std::size_t first, std::size_t end) {
                for (std::size_t i = first; i < end; ++i)
                    ++seen[i];
            });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(seen[i].load(), 1) << "recording " << i << " of " << count << " in groups of " << group;
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<int> begunAfterStop{0}, begun{0};
    ForEachRecordingGroupInParallel(1000, 1, [&](std::size_t, std::size_t) {
        if (stop)
            ++begunAfterStop;
        if (++begun == 10)
            stop = true;
    }, &stop);
    EXPECT_GE(begun.load(), 10);
    // Those in hand when it was set (one per thread at most) finish; none begins after.
    EXPECT_LE(begunAfterStop.load(), 3);
    EXPECT_LT(begun.load(), 1000);
}

} // namespace
