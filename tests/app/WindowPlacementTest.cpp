// Where the window and its parts land on the screen, read back from what the display server
// shows: the map in its pane, full screen and back, the zoom window. The program runs twice,
// on the private X server and on the private Weston (app_placement_tests.wayland.*).
#include "tests/app/PaneMarker.h"
#include "tests/app/ScreenShot.h"
#include "tests/app/ViewerTestUtil.h"
#include "tests/support/QtTestMain.h"
#include "tests/views/MapTestServer.h"

#include "views/MapView.h"
#include "views/ZoomDlg.h"

#include <QCursor>
#include <QWebEnginePage>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <fstream>

using namespace viewer_test;

namespace {

const QRgb kMapColour = qRgb(255, 0, 255);
const QByteArray kPageTarget = "/ViewerMap.aspx?Level=2&poi=show";
// A map page of one colour that no skin picture or recording holds.
const QByteArray kColourPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#ff00ff;overflow:hidden"><script>
function setCenter_wgs84(x, y) {} function addPoi_wgs84(id, x, y, n, a, b, k) {} function removePoi(id) {}
</script></body></html>
)";

class PlacementTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        if (g_bNoDisplay)
            GTEST_SKIP() << "no display server (scripts/services/display.sh, scripts/services/wayland.sh)";
    }

    // The window playing a two-camera recording, paused, with the one-colour map page bound.
    CSamplePlayerDlg& StartPaused()
    {
        EXPECT_TRUE(m_server.Listen());
        m_server.Serve(kPageTarget, "text/html; charset=utf-8", kColourPage);
        fs::create_directories(ConfigFile().parent_path());
        std::ofstream(ConfigFile()) << "[config]\nmap_host=127.0.0.1:" << m_server.Port() << "\n";
        CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Shown once, the map is made; playing hides it again.
        TestView::ShowMapFirst(dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::MapBound(dlg) == 1; }, 20000)) << "the map page never bound";
        // The view's own colour too: on the headless Weston the browser engine draws no page
        // (its view stays blank on the compositor), and what is checked here is where the map's
        // window is, not what the engine draws in it.
        if (TestView::MapView(dlg))
            TestView::MapView(dlg)->page()->setBackgroundColor(QColor::fromRgb(kMapColour));
        PlayRow(dlg, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).nFrame > 5; }, 10000));
        Click(dlg, IDC_BUTTON_PAUSE);
        QTest::qWait(300);
        return dlg;
    }

    // The window's place on the screen: where the window's own unchanging drawing (its skin and
    // buttons, not the panes, the list, the labels or the graph) shows.
    static std::optional<QPoint> FindWindow(const QImage& screen, CSamplePlayerDlg& dlg)
    {
        const QImage own = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<QPoint> points = GridPoints(
            dlg.rect(), 17,
            {kBigPaneRect, kSmallPaneRect, List(dlg).geometry(), Graph(dlg).geometry(), QRect(0, 425, 975, 25)});
        return FindInScreen(screen, dlg.size(), points, [&](QPoint pt) { return own.pixel(pt); });
    }

    // The map shows in rcPane of the window and nowhere else on the screen.
    static void ExpectMapIn(CSamplePlayerDlg& dlg, const QRect& rcPane, const char* pszWhen)
    {
        SCOPED_TRACE(pszWhen);
        QImage screen;
        std::optional<QPoint> at;
        double fInPane = 0, fOnScreen = 0;
        const double fPaneArea = static_cast<double>(rcPane.width()) * rcPane.height();
        // The display server shows a change a moment after it is asked for.
        (void)QTest::qWaitFor(
            [&] {
                screen = ReadScreen();
                at = FindWindow(screen, dlg);
                if (!at)
                    return false;
                fInPane = ShareOf(screen, rcPane.translated(*at).adjusted(2, 2, -2, -2), kMapColour);
                fOnScreen = ShareOf(screen, screen.rect(), kMapColour) * screen.width() * screen.height();
                return fInPane > 0.99 && fOnScreen < fPaneArea * 1.01 + 50;
            },
            5000);
        ASSERT_FALSE(screen.isNull()) << "no screenshot";
        if (!at || fInPane <= 0.99 || fOnScreen >= fPaneArea * 1.01 + 50) {
            KeepScreen(screen, pszWhen);
            KeepScreen(dlg.GrabWindow(), QStringLiteral("%1 as drawn").arg(QLatin1String(pszWhen)));
        }
        ASSERT_TRUE(at) << "the window is not on the screen";
        EXPECT_GT(fInPane, 0.99) << "the pane does not show the map";
        // Nothing of the map outside its pane: the whole screen holds no more of its colour.
        EXPECT_LT(fOnScreen, fPaneArea * 1.01 + 50) << "the map shows outside its pane";
    }

    // A screen that failed a check, kept in the test data folder to look at.
    static void KeepScreen(const QImage& screen, const QString& strWhen)
    {
        const QString strName = QStringLiteral("%1/placement-%2-%3.png")
                                    .arg(QStringLiteral(QT350_TEST_DATA_DIR), OnWayland() ? QStringLiteral("wayland") : QStringLiteral("x11"),
                                         QString(strWhen).replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")));
        screen.save(strName);
        std::printf("screen kept in %s\n", strName.toLocal8Bit().constData());
    }

    CMapTestServer m_server;
};

TEST_F(PlacementTest, TheMapShowsInItsPaneAfterMapSizeMovesAndMinimising)
{
    CSamplePlayerDlg& dlg = StartPaused();
    struct Step {
        int nButton;
        QRect rcPane;
        const char* pszWhen;
    };
    for (const Step& step : {Step{IDC_BUTTON_MAPTAB, kSmallPaneRect, "map tab: the small pane"},
                             Step{IDC_BUTTON_MAPSIZE, kBigPaneRect, "map size: the big pane"},
                             Step{IDC_BUTTON_MAPSIZE, kSmallPaneRect, "map size again: the small pane"}}) {
        Click(dlg, step.nButton);
        ExpectMapIn(dlg, step.rcPane, step.pszWhen);
    }
    // A Wayland program cannot move its window: the compositor does, when the user drags.
    if (!OnWayland()) {
        dlg.move(dlg.pos() + QPoint(-150, 90));
        ExpectMapIn(dlg, kSmallPaneRect, "after a move");
    }
    dlg.showMinimized();
    QTest::qWait(500);
    if (OnWayland()) {
        // Minimised, nothing of the window shows, the map included; only the user brings it
        // back on Wayland.
        const QImage screen = ReadScreen();
        ASSERT_FALSE(screen.isNull());
        EXPECT_LT(ShareOf(screen, screen.rect(), kMapColour) * screen.width() * screen.height(), 50)
            << "the map floats on the desktop without its window";
    } else {
        dlg.showNormal();
        ExpectMapIn(dlg, kSmallPaneRect, "after a minimise and restore");
    }
}

TEST_F(PlacementTest, FullScreenShowsThePlaybackRowAndLeavingItKeepsTheWindow)
{
    CSamplePlayerDlg& dlg = StartPaused();
    const QSize normal = dlg.size();
    QTest::keyClick(&List(dlg), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() != normal; }, 5000)) << "never maximised";
    QTest::qWait(500);
    // Each button of the playback row is on the screen, whole, as the window draws it.
    const QImage screen = ReadScreen();
    ASSERT_FALSE(screen.isNull());
    const QImage own = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int nId : {IDC_BUTTON_STOP, IDC_BUTTON_PREV, IDC_BUTTON_BACKWARD, IDC_BUTTON_PLAY, IDC_BUTTON_FORWARD,
                    IDC_BUTTON_NEXT}) {
        QWidget* pButton = &Button(dlg, nId);
        // Inside the window the compositor gave (PLAY is drawn one pixel past the edge), and on
        // the screen as the window draws it.
        const QRect rc = pButton->geometry();
        const QRect rcShown = rc.intersected(dlg.rect());
        EXPECT_TRUE(rcShown.width() == rc.width() && rcShown.height() >= rc.height() - 1)
            << pButton->objectName().toStdString() << " is outside the window";
        if (rcShown.isEmpty())
            continue;
        const QImage picture = own.copy(rcShown);
        EXPECT_TRUE(FindInScreen(screen, picture.size(), GridPoints(picture.rect(), 3),
                                 [&](QPoint pt) { return picture.pixel(pt); }))
            << pButton->objectName().toStdString() << " is not on the screen";
    }
    if (HasFailure())
        KeepScreen(screen, QStringLiteral("full screen"));
    // Back: the window is at its normal size once the compositor has given it, and alive.
    QTest::keyClick(&List(dlg), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == QSize(975, 635); }, 5000)) << "never left full screen";
    EXPECT_EQ(TestView::ViewMode(dlg), 1);
    QTest::qWait(300);
    Click(dlg, IDC_BUTTON_MAPTAB);
    ExpectMapIn(dlg, kSmallPaneRect, "back from full screen");
}

TEST_F(PlacementTest, TheZoomWindowMagnifiesTheViewerAroundThePointer)
{
    CSamplePlayerDlg& dlg = StartPaused();
    Click(dlg, IDC_BUTTON_MAPTAB);
    // What the viewer shows before the zoom window can cover any of it.
    QImage before;
    std::optional<QPoint> at;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            before = ReadScreen();
            at = FindWindow(before, dlg);
            return at.has_value();
        },
        5000))
        << "the window is not on the screen";
    // The pointer over the big picture's middle; on Wayland no program may move it, and the
    // zoom window starts there by itself.
    const QPoint pointer = kBigPaneRect.center();
    if (!OnWayland())
        QCursor::setPos(dlg.mapToGlobal(pointer));
    Click(dlg, IDC_BUTTON_ZOOM);
    ASSERT_NE(TestView::ZoomDialog(dlg), nullptr);
    CZoomDlg& zoom = *TestView::ZoomDialog(dlg);
    if (!OnWayland())
        zoom.MoveWindow(dlg.mapToGlobal(QPoint(0, 0)).x() + 990, 40, 425, 330);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&zoom));
    QTest::qWait(500); // a few refreshes
    // The zoom window shows twice the size of the part around the pointer, as the screen showed it.
    const int w = zoom.width(), h = zoom.height();
    const int sw = w / 2, sh = h / 2;
    const QPoint source = *at + pointer - QPoint(sw / 2, sh / 2);
    std::vector<QPoint> points = GridPoints(QRect(0, 0, w, h).adjusted(2, 2, -2, -2), 11);
    auto expected = [&](QPoint pt) {
        return before.pixel(source.x() + (2 * pt.x() + 1) * sw / (2 * w), source.y() + (2 * pt.y() + 1) * sh / (2 * h));
    };
    std::optional<QPoint> zoomAt;
    (void)QTest::qWaitFor(
        [&] {
            zoomAt = FindInScreen(ReadScreen(), QSize(w, h), points, expected, 90);
            return zoomAt.has_value();
        },
        15000);
    EXPECT_TRUE(zoomAt) << "no magnified picture of the viewer on the screen (the zoom window magnifies "
                        << (zoom.IsMagnifyingContent() ? "the viewer's own content" : "the screen") << ")";
    if (!zoomAt) {
        KeepScreen(zoom.grab().toImage(), QStringLiteral("zoom as drawn"));
        KeepScreen(before, QStringLiteral("zoom before"));
        KeepScreen(ReadScreen(), QStringLiteral("zoom"));
    }
}

} // namespace
