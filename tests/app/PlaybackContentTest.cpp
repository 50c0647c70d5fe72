// What playback in the window shows: the right camera in each pane at advancing frames, and the
// recording's positions reaching the map page.
#include "tests/app/PaneMarker.h"
#include "tests/app/ViewerTestUtil.h"
#include "tests/views/MapTestServer.h"

#include "views/MapView.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

using namespace viewer_test;

namespace {

class PlaybackContentTest : public ViewerTest {};

TEST_F(PlaybackContentTest, DoubleClickShowsFrontBigAndRearSmallAtAdvancingFrames)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.GetItemCount(), 3);
    const QPoint pt = list.visualItemRect(list.topLevelItem(2)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pt);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, pt);
    // Released at once: the tick stands still while the left button is down, in later tests too.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, pt);
    ASSERT_EQ(TestView::PlayingRow(dlg), 2);

    Marker big, small;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            big = ReadPane(FrontPane(dlg));
            small = ReadPane(RearPane(dlg));
            return big.bRead && small.bRead && big.nFrame > 0;
        },
        10000))
        << "no marker readable in the panes";
    EXPECT_EQ(big.nChannel, 0);
    EXPECT_EQ(small.nChannel, 1);
    // Both panes follow the same clock: the cameras' pictures stay within a second of each other.
    EXPECT_LE(std::abs(big.nFrame - small.nFrame), 30) << big.nFrame << " / " << small.nFrame;

    // A second and a half later both panes show later pictures of their own camera.
    QTest::qWait(1500);
    Marker bigLater, smallLater;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bigLater = ReadPane(FrontPane(dlg));
            smallLater = ReadPane(RearPane(dlg));
            return bigLater.bRead && smallLater.bRead;
        },
        5000));
    EXPECT_EQ(bigLater.nChannel, 0);
    EXPECT_EQ(smallLater.nChannel, 1);
    EXPECT_GT(bigLater.nFrame, big.nFrame + 15) << big.nFrame << " -> " << bigLater.nFrame;
    EXPECT_GT(smallLater.nFrame, small.nFrame + 15) << small.nFrame << " -> " << smallLater.nFrame;

    // Swapped, the rear camera fills the big pane.
    Click(dlg, IDC_BUTTON_FRONTREAR);
    Marker swapped;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            swapped = ReadPane(RearPane(dlg));
            return swapped.bRead && RearPane(dlg).width() == 640 && swapped.nFrame > smallLater.nFrame;
        },
        5000));
    EXPECT_EQ(swapped.nChannel, 1);
    EXPECT_EQ(ReadPane(FrontPane(dlg)).nChannel, 0);
}

const QByteArray kPageTarget = "/ViewerMap.aspx?Level=2&poi=show";

// A map page that records every call of the functions the view binds to.
const QByteArray kRecordingPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
window.calls = [];
function record(name, args) { calls.push({ f: name, a: Array.prototype.slice.call(args) }); }
function setCenter_wgs84(x, y) { record('setCenter_wgs84', arguments); }
function addPoi_wgs84(id, x, y, name, a, b, kind) { record('addPoi_wgs84', arguments); }
function removePoi(id) { record('removePoi', arguments); }
</script></body></html>
)";

QJsonArray RecordedCalls(QWebEnginePage* pPage)
{
    auto pAnswer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    pPage->runJavaScript(QStringLiteral("JSON.stringify(window.calls || [])"),
                         [pAnswer](const QVariant& v) { *pAnswer = {true, v}; });
    if (!QTest::qWaitFor([&] { return pAnswer->first; }, 10000))
        return {};
    return QJsonDocument::fromJson(pAnswer->second.toString().toUtf8()).array();
}

TEST_F(PlaybackContentTest, PlayingSendsTheRecordingsPositionsToTheMapPage)
{
    CMapTestServer server;
    ASSERT_TRUE(server.Listen());
    server.Serve(kPageTarget, "text/html; charset=utf-8", kRecordingPage);
    fs::create_directories(ConfigFile().parent_path());
    std::ofstream(ConfigFile()) << "[config]\nmap_host=127.0.0.1:" << server.Port() << "\n";

    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    // Shown once, the map is made and its page requested.
    TestView::ShowMapFirst(dlg);
    ASSERT_NE(TestView::MapView(dlg), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::MapBound(dlg) == 1; }, 20000)) << "the map page never bound";
    EXPECT_EQ(server.Requests(kPageTarget), 1);
    EXPECT_EQ(RecordedCalls(TestView::MapView(dlg)->page()).size(), 0);

    // Played with the pictures in both panes: the map is fed whether it is shown or not.
    PlayRow(dlg, 0);
    EXPECT_EQ(dlg.GetPaneState().nMap, 0);
    QJsonArray calls;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            calls = RecordedCalls(TestView::MapView(dlg)->page());
            return calls.size() >= 4;
        },
        10000))
        << QJsonDocument(calls).toJson().toStdString() << " fixes " << TestView::TextData(dlg).GetGPSCount() << " open "
        << dlg.IsPlayerOpen() << " bound " << TestView::MapBound(dlg) << " speed " << Label(dlg, IDC_STATIC_SPEED).text().toStdString();

    // Every position is one of the recording's fixes, longitude as x and latitude as y, as the
    // single-precision values the tick hands over.
    const std::size_t nFixes = TestView::TextData(dlg).GetGPSCount();
    ASSERT_GT(nFixes, 0u);
    auto isFix = [&](double x, double y) {
        for (std::size_t i = 0; i < nFixes; ++i) {
            CGPSData gps;
            if (TestView::TextData(dlg).GetGPSAt(i, &gps) && gps.m_bValid &&
                static_cast<float>(x) == static_cast<float>(gps.GetLongitude()) &&
                static_cast<float>(y) == static_cast<float>(gps.GetLatitude()))
                return true;
        }
        return false;
    };
    int nCenters = 0, nPois = 0;
    for (const QJsonValue& value : calls) {
        const QJsonObject call = value.toObject();
        const QString strName = call["f"].toString();
        const QJsonArray args = call["a"].toArray();
        SCOPED_TRACE(QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
        if (strName == QLatin1String("setCenter_wgs84")) {
            ++nCenters;
            ASSERT_EQ(args.size(), 2);
            EXPECT_TRUE(isFix(args[0].toDouble(), args[1].toDouble()));
        } else if (strName == QLatin1String("addPoi_wgs84")) {
            ++nPois;
            ASSERT_EQ(args.size(), 7);
            EXPECT_EQ(args[0].toInt(), 1);
            EXPECT_TRUE(isFix(args[1].toDouble(), args[2].toDouble()));
            EXPECT_EQ(args[6].toString(), QStringLiteral("gpspos"));
        } else {
            EXPECT_EQ(strName, QStringLiteral("removePoi"));
        }
    }
    EXPECT_GE(nCenters, 2);
    EXPECT_GE(nPois, 1);
    // Sanity of the fixes themselves: a place on the earth, not zeros.
    CGPSData first;
    ASSERT_TRUE(TestView::TextData(dlg).GetGPSAt(0, &first));
    EXPECT_NE(first.GetLatitude(), 0.0);
    EXPECT_NE(first.GetLongitude(), 0.0);
}

// The loudest sample the test sink's monitor hears while the window plays two seconds at
// the volume slider's position (a negative position leaves the slider as it is); -1 when the
// private sound server is not there.
int PeakWhilePlaying(CSamplePlayerDlg& dlg, int nVolumePos)
{
    const char* pszMonitor = std::getenv("QT350_SOUND_MONITOR");
    if (!std::getenv("PULSE_SERVER") || !pszMonitor)
        return -1;
    Click(dlg, IDC_BUTTON_STOP);
    if (nVolumePos >= 0) {
        MoveSlider(dlg, IDC_SLIDER_VOLUME, nVolumePos);
    }
    QProcess recorder;
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("-d"), QString::fromUtf8(pszMonitor),
                                             QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=10")});
    if (!recorder.waitForStarted(5000))
        return -1;
    PlayRow(dlg, 0);
    QTest::qWait(2000);
    Click(dlg, IDC_BUTTON_STOP);
    // The sound already queued plays out after a stop (up to about 0.7 s); it belongs to this
    // recording, not to the next one's.
    QTest::qWait(1200);
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray raw = recorder.readAllStandardOutput();
    int nPeak = 0;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
        std::int16_t s;
        std::memcpy(&s, raw.constData() + i, sizeof s);
        nPeak = std::max(nPeak, std::abs(static_cast<int>(s)));
    }
    // Less than a second of sound means the recorder missed the playback.
    return raw.size() >= 8000 * 2 ? nPeak : -2;
}

TEST_F(PlaybackContentTest, TheVolumeSliderReachesTheSoundServer)
{
    if (!std::getenv("PULSE_SERVER") || !std::getenv("QT350_SOUND_MONITOR"))
        GTEST_SKIP() << "no private sound server (scripts/services/sound.sh)";
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    // Muted the tone and the second clicks stay silent; at full volume the clicks come through
    // near their recorded height.
    const int nMuted = PeakWhilePlaying(dlg, 0);
    EXPECT_GE(nMuted, 0);
    EXPECT_LT(nMuted, 200);
    const int nLoud = PeakWhilePlaying(dlg, 99);
    EXPECT_GT(nLoud, 20000);
    const int nHalf = PeakWhilePlaying(dlg, 50);
    EXPECT_GT(nHalf, 10000);
    EXPECT_LT(nHalf, nLoud * 2 / 3);
}

// Mean grey of the big pane as painted.
double MeanGrey(QWidget& pane)
{
    const QImage img = pane.grab().toImage();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4, ++n)
            sum += qGray(img.pixel(x, y));
    return n ? sum / n : 0;
}

// The remembered volume 0 and brightness -5 apply from the start, before any slider is touched:
// silence at the sound server and a darker picture.
TEST_F(PlaybackContentTest, RememberedLevelsApplyAtStart)
{
    fs::create_directories(ConfigFile().parent_path());
    std::ofstream(ConfigFile()) << "[config]\nbrightness=-5\nvolume=0\n";
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), 0);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 1);
    if (std::getenv("PULSE_SERVER") && std::getenv("QT350_SOUND_MONITOR")) {
        const int nPeak = PeakWhilePlaying(dlg, -1);
        EXPECT_GE(nPeak, 0);
        EXPECT_LT(nPeak, 200);
    }
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).bRead; }, 10000));
    const double dDark = MeanGrey(FrontPane(dlg));
    MoveSlider(dlg, IDC_SLIDER_BRIGHTNESS, 0);
    QTest::qWait(500);
    const double dNormal = MeanGrey(FrontPane(dlg));
    EXPECT_LT(dDark + 20, dNormal) << dDark << " / " << dNormal;
}

} // namespace
