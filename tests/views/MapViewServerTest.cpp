// The map view against a map page server named by the host setting: a local server whose page
// records every call of its three functions.
#include "tests/support/QtTestMain.h"
#include "tests/views/MapTestServer.h"
#include "tests/views/MapTestWindow.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

const QByteArray kPageTarget = "/ViewerMap.aspx?Level=2&poi=show";

QByteArray RecordingPage(bool bWithRemovePoi)
{
    QByteArray page = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
window.calls = [];
function record(name, args) {
  var list = Array.prototype.slice.call(args);
  calls.push({ f: name, a: list, t: list.map(function (v) { return typeof v; }) });
}
function setCenter_wgs84(x, y) { record('setCenter_wgs84', arguments); }
function addPoi_wgs84(id, x, y, name, a, b, kind) { record('addPoi_wgs84', arguments); }
)";
    if (bWithRemovePoi)
        page += "function removePoi(id) { record('removePoi', arguments); }\n";
    page += "</script></body></html>\n";
    return page;
}

QJsonArray RecordedCalls(CMapView& view)
{
    QVariant v = RunPageScript(view.page(), QStringLiteral("JSON.stringify(window.calls)"));
    return QJsonDocument::fromJson(v.toString().toUtf8()).array();
}

// One expected call: name and arguments; numbers compare exactly.
void ExpectCall(const QJsonValue& call, const QString& strName, const QJsonArray& args)
{
    QJsonObject o = call.toObject();
    EXPECT_EQ(o["f"].toString(), strName);
    QJsonArray got = o["a"].toArray();
    QJsonArray types = o["t"].toArray();
    ASSERT_EQ(got.size(), args.size()) << strName.toStdString();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].isString()) {
            EXPECT_EQ(types[i].toString(), "string") << strName.toStdString() << " argument " << i;
            EXPECT_EQ(got[i].toString(), args[i].toString()) << strName.toStdString() << " argument " << i;
        } else {
            EXPECT_EQ(types[i].toString(), "number") << strName.toStdString() << " argument " << i;
            EXPECT_EQ(got[i].toDouble(), args[i].toDouble()) << strName.toStdString() << " argument " << i;
        }
    }
}

TEST(MapViewServer, BindsOnALaterTickAndCallsInTheContractOrder)
{
    QT350_NEED_DISPLAY();
    CMapTestServer server;
    ASSERT_TRUE(server.Listen());
    server.Serve(kPageTarget, "text/html; charset=utf-8", RecordingPage(true));

    CMapTestWindow window(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    ASSERT_TRUE(window.m_bHostAccepted);
    EXPECT_EQ(window.m_view.MapUrl().toString(),
              QStringLiteral("http://127.0.0.1:%1/ViewerMap.aspx?Level=2&poi=show").arg(server.Port()));
    window.Start();
    EXPECT_EQ(window.m_bMapNavigated, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.m_bMapBound == 1; }, 20000)) << "never bound";
    EXPECT_GE(window.m_nBoundAtTick, 2) << "bound before the page could answer";
    EXPECT_EQ(RecordedCalls(window.m_view).size(), 0);

    const float fLat1 = 37.56605f, fLon1 = 126.97793f;
    const float fLat2 = 37.57f, fLon2 = 126.98f;
    window.m_view.ShowPosition(fLat1, fLon1);
    window.m_view.ShowPosition(std::numeric_limits<float>::quiet_NaN(), fLon1); // skipped whole
    window.m_view.ShowPosition(fLat2, fLon2);
    window.m_view.ShowPosition(fLat2, std::numeric_limits<float>::infinity()); // skipped whole
    window.m_view.SetCenter(fLat1, fLon1);

    // x is the longitude and y the latitude, each exactly the single-precision value.
    const double x1 = fLon1, y1 = fLat1, x2 = fLon2, y2 = fLat2;
    ASSERT_NE(x1, 126.97793);
    QJsonArray calls = RecordedCalls(window.m_view);
    ASSERT_EQ(calls.size(), 8) << QJsonDocument(calls).toJson().toStdString();
    ExpectCall(calls[0], "setCenter_wgs84", {x1, y1});
    ExpectCall(calls[1], "addPoi_wgs84", {1, x1, y1, "", 0, 0, "gpspos"});
    ExpectCall(calls[2], "setCenter_wgs84", {x1, y1});
    ExpectCall(calls[3], "setCenter_wgs84", {x2, y2});
    ExpectCall(calls[4], "removePoi", {1});
    ExpectCall(calls[5], "addPoi_wgs84", {1, x2, y2, "", 0, 0, "gpspos"});
    ExpectCall(calls[6], "setCenter_wgs84", {x2, y2});
    ExpectCall(calls[7], "setCenter_wgs84", {x1, y1});

    // A few more ticks: bound stays bound and the page was asked for once only.
    int nTicks = window.m_nTicks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.m_nTicks >= nTicks + 2; }, 5000));
    EXPECT_EQ(window.m_bMapBound, 1);
    EXPECT_EQ(server.Requests(kPageTarget), 1);
}

// The cases where no binding may happen: a page lacking one function, a host where nothing
// listens at start-up (even when a server appears later), and a setting that is not a host.
// They share one browser start and run side by side.
TEST(MapViewServer, NeverBindsWithoutAllFunctionsOrAServerAtStartUp)
{
    QT350_NEED_DISPLAY();
    CMapTestServer partial;
    ASSERT_TRUE(partial.Listen());
    partial.Serve(kPageTarget, "text/html; charset=utf-8", RecordingPage(false));

    CMapTestServer late;
    ASSERT_TRUE(late.Listen());
    const quint16 nLatePort = late.Port();
    late.Close();
    late.Serve(kPageTarget, "text/html; charset=utf-8", RecordingPage(true));

    CMapTestServer bystander;
    ASSERT_TRUE(bystander.Listen());
    bystander.Serve(kPageTarget, "text/html; charset=utf-8", RecordingPage(true));

    CMapTestWindow missing(QStringLiteral("127.0.0.1:%1").arg(partial.Port()));
    CMapTestWindow offline(QStringLiteral("127.0.0.1:%1").arg(nLatePort));
    CMapTestWindow rejected(QStringLiteral("http://127.0.0.1:%1/").arg(bystander.Port()));
    EXPECT_TRUE(missing.m_bHostAccepted);
    EXPECT_TRUE(offline.m_bHostAccepted);
    EXPECT_FALSE(rejected.m_bHostAccepted);
    EXPECT_TRUE(rejected.m_view.MapUrl().isEmpty());

    missing.Start();
    offline.Start();
    rejected.Start();
    EXPECT_EQ(missing.m_bMapNavigated, 1);
    EXPECT_EQ(offline.m_bMapNavigated, 0);
    EXPECT_EQ(rejected.m_bMapNavigated, 0);
    ASSERT_TRUE(late.Listen(nLatePort)); // online after start-up

    // Wait until the partial page has loaded, then give the binding several more ticks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RunPageScript(missing.m_view.page(), QStringLiteral("typeof addPoi_wgs84"), 2000).toString()
                   == "function";
        },
        15000));
    int nTicks = missing.m_nTicks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return missing.m_nTicks >= nTicks + 4; }, 10000));

    EXPECT_EQ(missing.m_bMapBound, 0);
    EXPECT_EQ(partial.Requests(kPageTarget), 1);
    missing.m_view.ShowPosition(37.5f, 127.0f); // unbound: must not reach the page
    EXPECT_EQ(RecordedCalls(missing.m_view).size(), 0);

    EXPECT_EQ(offline.m_bMapNavigated, 0);
    EXPECT_EQ(offline.m_bMapBound, 0);
    EXPECT_TRUE(offline.m_view.url().isEmpty());
    EXPECT_EQ(late.Connections(), 0);

    EXPECT_EQ(rejected.m_bMapNavigated, 0);
    EXPECT_EQ(rejected.m_bMapBound, 0);
    EXPECT_EQ(bystander.Connections(), 0);
}

} // namespace
