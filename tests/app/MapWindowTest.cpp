// The map's browser engine in the window: none at all until the map is first shown; shown after
// playing, the map gets what it was fed while hidden.
#include "tests/app/ViewerTestUtil.h"

#include "evidence/Track.h"
#include "views/MapView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace viewer_test;

namespace {

class MapWindowTest : public ViewerTest {};

// The browser engine's helper processes below this one, as the system lists them.
int BrowserProcesses()
{
    std::multimap<int, int> children;   // parent -> child
    std::map<int, std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string strPid = entry.path().filename().string();
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string strStat;
        std::getline(stat, strStat);
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const std::size_t nOpen = strStat.find('('), nClose = strStat.rfind(')');
        if (nOpen == std::string::npos || nClose == std::string::npos || nClose + 4 >= strStat.size())
            continue;
        const int nParent = std::atoi(strStat.c_str() + nClose + 4);
        children.emplace(nParent, std::stoi(strPid));
        names[std::stoi(strPid)] = strStat.substr(nOpen + 1, nClose - nOpen - 1);
    }
    int nFound = 0;
    std::vector<int> queue{static_cast<int>(getpid())};
    while (!queue.empty()) {
        const int nPid = queue.back();
        queue.pop_back();
        for (auto [it, end] = children.equal_range(nPid); it != end; ++it) {
            queue.push_back(it->second);
            std::error_code error;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(it->second) + "/exe", error);
            // The kernel cuts a process name to 15 characters.
            if (exe.filename() == "QtWebEngineProcess" || names[it->second] == "QtWebEngineProc")
                ++nFound;
        }
    }
    return nFound;
}

// The page centred on the car at this fix, with the car on it.
bool ShowsCarAt(const QJsonObject& state, const CGPSData& car)
{
    const QJsonArray center = state.value(QStringLiteral("center")).toArray();
    return center.size() == 2 && std::abs(center[0].toDouble() - static_cast<float>(car.GetLatitude())) < 1e-6 &&
           std::abs(center[1].toDouble() - static_cast<float>(car.GetLongitude())) < 1e-6 &&
           state.value(QStringLiteral("pois")).toArray().contains(1);
}

TEST_F(MapWindowTest, BrowserStartsOnFirstShowAndGetsTheCarAndTrailFedWhileHidden)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.GetItemCount(), 3);
    std::vector<std::string> parts;
    for (int nRow = list.GetItemCount() - 1; nRow >= 0; --nRow)
        parts.push_back(list.GetItemPath(nRow).toStdString());
    // The card's three recordings as one trip, played with the pictures in both panes.
    QTest::keyClick(&list, Qt::Key_G);
    ASSERT_EQ(list.GetItemCount(), 1);
    PlayRow(dlg, 0);
    ASSERT_TRUE(dlg.IsPlayerOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.PlaybackPositionMs() >= 3000; }, 15000));
    EXPECT_EQ(dlg.GetPaneState().nMap, 0);
    EXPECT_EQ(TestView::MapView(dlg), nullptr);
    EXPECT_EQ(BrowserProcesses(), 0);

    Click(dlg, IDC_BUTTON_PAUSE);
    QTest::qWait(500);
    CGPSData car;
    ASSERT_TRUE(TestView::TextData(dlg).GetGPSAt(TestView::TextData(dlg).GetGPSCount() - 1, &car));
    ASSERT_TRUE(car.m_bValid);

    // The trail the page must hold: every fix of the trip's recordings, read by the track reader
    // (the page keeps one of a repeated point).
    const std::size_t nFixes = TrailPoints(parts);
    ASSERT_GT(nFixes, 20u);
    CTrackSegment start;
    std::string strError;
    ASSERT_TRUE(ReadRecordingTrack(parts.front(), &start, &strError)) << strError;
    ASSERT_FALSE(start.m_arrFixes.empty());
    const std::pair<float, float> first{static_cast<float>(start.m_arrFixes.front().GetLatitude()),
                                        static_cast<float>(start.m_arrFixes.front().GetLongitude())};
    // The car moved while the map was hidden: its place now is not where the trip began.
    ASSERT_NE(first, std::make_pair(static_cast<float>(car.GetLatitude()), static_cast<float>(car.GetLongitude())));

    Click(dlg, IDC_BUTTON_MAPTAB);
    EXPECT_EQ(dlg.GetPaneState().nMap, 2);
    ASSERT_NE(TestView::MapView(dlg), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::MapBound(dlg) == 1; }, 20000)) << "the map page never bound";
    // The same look finds the engine once it runs.
    EXPECT_GT(BrowserProcesses(), 0);

    QJsonObject state;
    int nTrail = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            state = MapState(*TestView::MapView(dlg));
            nTrail = TrailCount(state);
            return nTrail == static_cast<int>(nFixes) && ShowsCarAt(state, car);
        },
        5000))
        << QJsonDocument(state).toJson().toStdString() << " fixes " << nFixes << " car " << car.GetLatitude() << ","
        << car.GetLongitude();
}

// A recording played to its end with the map hidden: no tick follows the end, and the map shown
// then still gets the car where the recording left it.
TEST_F(MapWindowTest, ShownAfterTheEndTheMapHasTheCarWhereTheRecordingEnded)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    ASSERT_EQ(List(dlg).GetItemCount(), 3);
    const std::string path = List(dlg).GetItemPath(0).toStdString();
    CTrackSegment segment;
    std::string strError;
    ASSERT_TRUE(ReadRecordingTrack(path, &segment, &strError)) << strError;
    ASSERT_GE(segment.m_arrFixes.size(), 2u);

    // The newest recording, at 4x: nothing newer follows it, so playing ends on its last picture.
    QTest::keyClick(&List(dlg), Qt::Key_BracketRight);
    QTest::keyClick(&List(dlg), Qt::Key_BracketRight);
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::PlayingRow(dlg) == -1; }, 20000)) << "the recording never ended";
    EXPECT_EQ(TestView::MapView(dlg), nullptr);
    CGPSData car;
    ASSERT_TRUE(TestView::TextData(dlg).GetGPSAt(TestView::TextData(dlg).GetGPSCount() - 1, &car));
    // Where the window last saw the car is one of the recording's last fixes, as its track says.
    const std::size_t nLast = segment.m_arrFixes.size() - 1;
    EXPECT_TRUE(car.GetLatitude() == segment.m_arrFixes[nLast].GetLatitude() ||
                car.GetLatitude() == segment.m_arrFixes[nLast - 1].GetLatitude());

    Click(dlg, IDC_BUTTON_MAPSIZE);
    ASSERT_NE(TestView::MapView(dlg), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::MapBound(dlg) == 1; }, 20000)) << "the map page never bound";
    QJsonObject state;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            state = MapState(*TestView::MapView(dlg));
            return ShowsCarAt(state, car);
        },
        5000))
        << QJsonDocument(state).toJson().toStdString() << " car " << car.GetLatitude() << "," << car.GetLongitude();
}

} // namespace
