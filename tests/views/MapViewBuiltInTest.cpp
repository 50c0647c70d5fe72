// The built-in map page in the real browser engine: its functions, the car marker at the centre,
// the trail, removing the point, and the plain background with a note when tiles are missing.
// Map tiles are redirected to a local server (or refused); nothing leaves this machine.
#include "tests/support/QtTestMain.h"
#include "tests/views/MapTestServer.h"
#include "tests/views/MapTestWindow.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QMutex>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace {

const QColor kTileColour(190, 225, 190);
const QColor kPlainBackground(0xe8, 0xe4, 0xda);

// Lets only the built-in scheme and 127.0.0.1 through; OpenStreetMap tiles either go to the
// local tile server or are refused.
class CLocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    explicit CLocalOnly(quint16 nTilePort) : m_nTilePort(nTilePort) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String(CMapView::kBuiltInScheme) || url.host() == QLatin1String("127.0.0.1"))
            return;
        QMutexLocker lock(&m_mutex);
        m_outside.append(url);
        if (m_nTilePort != 0 && url.host() == QLatin1String("tile.openstreetmap.org")) {
            info.redirect(QUrl(QStringLiteral("http://127.0.0.1:%1/tiles%2").arg(m_nTilePort).arg(url.path())));
            return;
        }
        info.block(true);
    }

    QList<QUrl> Outside()
    {
        QMutexLocker lock(&m_mutex);
        return m_outside;
    }

private:
    quint16 m_nTilePort;
    QMutex m_mutex;
    QList<QUrl> m_outside;
};

// Takes the links the page hands to the user's browser.
class CBrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_opened;
public slots:
    void Open(const QUrl& url) { m_opened.append(url); }
};

QByteArray TilePng()
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(kTileColour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

QJsonObject PageState(CMapView& view)
{
    QVariant v = RunPageScript(view.page(), QStringLiteral("JSON.stringify(ViewerMap.state())"));
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}

bool IsMarkerRed(QRgb p)
{
    return qRed(p) > 170 && qGreen(p) < 80 && qBlue(p) < 80;
}

int CountMarkerRed(const QImage& img, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += IsMarkerRed(img.pixel(x, y));
    return n;
}

bool Near(QRgb p, const QColor& c, int nTolerance = 6)
{
    return std::abs(qRed(p) - c.red()) <= nTolerance && std::abs(qGreen(p) - c.green()) <= nTolerance
           && std::abs(qBlue(p) - c.blue()) <= nTolerance;
}

// What the view shows now, after the browser has had time to draw.
QImage Screenshot(CMapView& view)
{
    QTest::qWait(600);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveForInspection(const QImage& img, const char* szName)
{
    QDir().mkpath(QStringLiteral(QT350_TEST_DATA_DIR));
    img.save(QStringLiteral(QT350_TEST_DATA_DIR "/%1").arg(QLatin1String(szName)));
}

void WaitBound(CMapTestWindow& window)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.m_bMapBound == 1; }, 30000)) << "built-in page never bound";
}

// The built-in page started with no tiles to be had: every request outside it is refused.
struct COfflineMap {
    COfflineMap()
    {
        m_window.m_view.page()->profile()->setUrlRequestInterceptor(&m_guard);
        m_window.Start();
    }
    ~COfflineMap() { m_window.m_view.page()->profile()->setUrlRequestInterceptor(nullptr); }
    CMapTestWindow m_window{QString(), QSize(640, 400)};
    CLocalOnly m_guard{0};
};

TEST(MapViewBuiltIn, ShowsTheCarAtTheCentreWithItsTrail)
{
    QT350_NEED_DISPLAY();
    CMapTestServer tiles;
    ASSERT_TRUE(tiles.Listen());
    tiles.ServePrefix("/tiles/", "image/png", TilePng());

    CMapTestWindow window(QString(), QSize(640, 400));
    ASSERT_TRUE(window.m_bHostAccepted);
    EXPECT_EQ(window.m_view.MapUrl().toString(), QStringLiteral("qt350map://viewer/ViewerMap.aspx?Level=2&poi=show"));
    CLocalOnly guard(tiles.Port());
    window.m_view.page()->profile()->setUrlRequestInterceptor(&guard);
    window.Start();
    EXPECT_EQ(window.m_bMapNavigated, 1);
    WaitBound(window);

    QVariant types = RunPageScript(window.m_view.page(),
                                   QStringLiteral("[typeof setCenter_wgs84, typeof addPoi_wgs84, typeof removePoi].join()"));
    EXPECT_EQ(types.toString(), "function,function,function");
    QVariant attribution = RunPageScript(
        window.m_view.page(), QStringLiteral("document.querySelector('.leaflet-control-attribution').textContent"));
    EXPECT_TRUE(attribution.toString().contains("OpenStreetMap")) << attribution.toString().toStdString();

    // Seoul City Hall, then a short drive east, a stop, and a jump of several kilometres.
    window.m_view.ShowPosition(37.56605f, 126.97793f);
    QImage shot = Screenshot(window.m_view);
    SaveForInspection(shot, "map-page-position.png");
    const QPoint centre(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(CountMarkerRed(shot, QRect(centre - QPoint(12, 12), QSize(25, 25))), 80) << "no car at the centre";
    EXPECT_EQ(CountMarkerRed(shot, shot.rect()), CountMarkerRed(shot, QRect(centre - QPoint(20, 20), QSize(41, 41))))
        << "marker colour away from the centre";
    EXPECT_TRUE(Near(shot.pixel(30, shot.height() - 60), kTileColour)) << "tiles not drawn";

    QJsonObject state = PageState(window.m_view);
    EXPECT_NEAR(state["center"].toArray()[0].toDouble(), 37.56605, 1e-5);
    EXPECT_NEAR(state["center"].toArray()[1].toDouble(), 126.97793, 1e-5);
    EXPECT_EQ(state["pois"].toArray(), QJsonArray({1}));
    EXPECT_EQ(state["trail"].toArray(), QJsonArray({1}));
    EXPECT_FALSE(state["note"].toBool());

    window.m_view.ShowPosition(37.56605f, 126.97893f);
    window.m_view.ShowPosition(37.56605f, 126.97993f);
    window.m_view.ShowPosition(37.56605f, 126.97993f); // standing still adds nothing
    state = PageState(window.m_view);
    EXPECT_EQ(state["trail"].toArray(), QJsonArray({3}));
    EXPECT_EQ(state["pois"].toArray(), QJsonArray({1}));
    shot = Screenshot(window.m_view);
    SaveForInspection(shot, "map-page-trail.png");
    // The car is at the centre again; the trail runs west of it (drawn in blue).
    EXPECT_GT(CountMarkerRed(shot, QRect(centre - QPoint(12, 12), QSize(25, 25))), 80);
    int nTrailBlue = 0;
    for (int x = centre.x() - 150; x < centre.x() - 25; ++x) {
        QRgb p = shot.pixel(x, centre.y());
        nTrailBlue += qBlue(p) > 150 && qRed(p) < 120;
    }
    EXPECT_GT(nTrailBlue, 40) << "no trail west of the car";

    window.m_view.ShowPosition(37.60f, 126.97993f); // about 3.8 km north: a new trail piece
    state = PageState(window.m_view);
    EXPECT_EQ(state["trail"].toArray(), QJsonArray({3, 1}));

    // The attribution link goes to the user's browser; the map stays.
    CBrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
    RunPageScript(window.m_view.page(),
                  QStringLiteral("document.querySelector('.leaflet-control-attribution a[href*=openstreetmap]').click()"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.m_opened.isEmpty(); }, 5000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.m_opened.value(0).host(), "www.openstreetmap.org");
    EXPECT_EQ(window.m_view.url().scheme(), CMapView::kBuiltInScheme);
    EXPECT_EQ(PageState(window.m_view)["pois"].toArray(), QJsonArray({1}));

    RunPageScript(window.m_view.page(), QStringLiteral("removePoi(1); true"));
    state = PageState(window.m_view);
    EXPECT_EQ(state["pois"].toArray(), QJsonArray());
    shot = Screenshot(window.m_view);
    EXPECT_EQ(CountMarkerRed(shot, shot.rect()), 0) << "marker still shown after removePoi";

    for (const QUrl& url : guard.Outside())
        EXPECT_EQ(url.host(), "tile.openstreetmap.org") << url.toString().toStdString();
    window.m_view.page()->profile()->setUrlRequestInterceptor(nullptr);
}

TEST(MapViewBuiltIn, WithoutTilesShowsCarAndTrailOnAPlainBackground)
{
    QT350_NEED_DISPLAY();
    COfflineMap offline;
    CMapTestWindow& window = offline.m_window;
    WaitBound(window);

    window.m_view.ShowPosition(37.56605f, 126.97793f);
    window.m_view.ShowPosition(37.56605f, 126.97893f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageState(window.m_view)["note"].toBool(); }, 10000)) << "no note";
    QImage shot = Screenshot(window.m_view);
    SaveForInspection(shot, "map-page-offline.png");
    const QPoint centre(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(CountMarkerRed(shot, QRect(centre - QPoint(12, 12), QSize(25, 25))), 80);
    EXPECT_TRUE(Near(shot.pixel(shot.width() - 40, 40), kPlainBackground));
    EXPECT_EQ(PageState(window.m_view)["trail"].toArray(), QJsonArray({2}));
}

// Centred on every tick at the same place, the map and the car keep still; moved by the user, the
// next tick brings the car back to the centre.
TEST(MapViewBuiltIn, TheUsersMoveIsUndoneByTheNextTick)
{
    QT350_NEED_DISPLAY();
    COfflineMap offline;
    CMapTestWindow& window = offline.m_window;
    WaitBound(window);
    const auto centre = [&] {
        const QJsonArray c = PageState(window.m_view)["center"].toArray();
        return std::make_pair(c[0].toDouble(), c[1].toDouble());
    };
    window.m_view.ShowPosition(37.56605f, 126.97793f);
    // The car standing still keeps its marker: the page's element is the same one after the tick.
    RunPageScript(window.m_view.page(), QStringLiteral("document.querySelector('.car-marker').dataset.seen = 'yes'; true"));
    window.m_view.ShowPosition(37.56605f, 126.97793f);
    EXPECT_EQ(RunPageScript(window.m_view.page(),
                            QStringLiteral("[...document.querySelectorAll('.car-marker')].map(e => e.dataset.seen).join()"))
                  .toString(),
              QStringLiteral("yes"));
    EXPECT_NEAR(centre().second, 126.97793, 1e-5);
    EXPECT_EQ(PageState(window.m_view)["pois"].toArray(), QJsonArray({1}));

    // A drag with the mouse through the display server, as a user moves the map to look around.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool to drag the map";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.m_view.window()));
    const QPoint from = window.m_view.mapToGlobal(QPoint(480, 120));
    QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 10; ++step)
        drag << QStringLiteral("mousemove") << QString::number(from.x() - 20 * step) << QString::number(from.y() + 5 * step)
             << QStringLiteral("sleep") << QStringLiteral("0.03");
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), drag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(centre().second - 126.97793) > 1e-4; }, 5000))
        << "the drag did not move the map";

    window.m_view.ShowPosition(37.56605f, 126.97793f);
    EXPECT_NEAR(centre().first, 37.56605, 1e-5);
    EXPECT_NEAR(centre().second, 126.97793, 1e-5) << "the car was not brought back to the centre";
}

} // namespace

#include "MapViewBuiltInTest.moc"
