#pragma once
// The main window's share of the map, as the tests drive it: the two flags, the start-up request
// and the one-second binding tick (timer 101).

#include "views/MapView.h"

#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QtTest/QTest>

#include <memory>
#include <utility>

class CMapTestWindow : public QObject {
public:
    explicit CMapTestWindow(const QString& strHost, QSize size = QSize(320, 180))
    {
        m_view.resize(size);
        m_view.show();
        m_view.SetSilent(true);
        m_bHostAccepted = m_view.SetMapHost(strHost);
    }

    // Start-up: request the page, then tick every second.
    void Start()
    {
        m_view.NavigateMap(m_bMapNavigated);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer101(); });
        m_timer.start(1000);
    }

    void OnTimer101()
    {
        ++m_nTicks;
        if (m_bMapNavigated == 1 && m_bMapBound == 0 && m_view.BindScript()) {
            m_bMapBound = 1;
            m_nBoundAtTick = m_nTicks;
        }
    }

    CMapView m_view;
    QTimer m_timer;
    bool m_bHostAccepted = false;
    int m_bMapNavigated = 0;
    int m_bMapBound = 0;
    int m_nTicks = 0;
    int m_nBoundAtTick = 0;
};

// Runs a script in the page's main world and waits for its result (invalid after a timeout).
inline QVariant RunPageScript(QWebEnginePage* pPage, const QString& strScript, int nTimeoutMs = 10000)
{
    // Shared, so that an answer arriving after the timeout has somewhere to go.
    auto pAnswer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    pPage->runJavaScript(strScript, [pAnswer](const QVariant& v) { *pAnswer = {true, v}; });
    if (!QTest::qWaitFor([&] { return pAnswer->first; }, nTimeoutMs))
        return {};
    return pAnswer->second;
}
