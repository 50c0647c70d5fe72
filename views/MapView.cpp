#include "views/MapView.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QResizeEvent>

#include <cstdio>

namespace {

// The browser library, loaded once and kept for the life of the program (the browser engine
// cannot be unloaded). Its place relative to the programs is the same in the build tree and where
// the package installs it.
MapBrowserFactory BrowserFactory()
{
    static MapBrowserFactory factory = [] () -> MapBrowserFactory {
        const QString strPath = QCoreApplication::applicationDirPath() + QStringLiteral("/" QT350_BROWSER_LIBRARY);
        auto* pLibrary = new QLibrary(strPath);
        auto make = reinterpret_cast<MapBrowserFactory>(pLibrary->resolve(QT350_MAP_BROWSER_FACTORY));
        if (!make) {
            std::printf("The map cannot be shown: %s\n", qPrintable(pLibrary->errorString()));
            std::fflush(stdout);
        }
        return make;
    }();
    return factory;
}

} // namespace

CMapView::CMapView(QWidget* pParent) : QWidget(pParent)
{
    if (MapBrowserFactory make = BrowserFactory())
        m_pBrowser = make(this);
    if (m_pBrowser)
        m_pBrowser->Widget()->setGeometry(rect());
}

// The browser is a child widget: Qt deletes it with this one.
CMapView::~CMapView() = default;

QWidget* CMapView::BrowserWidget() const
{
    return m_pBrowser ? m_pBrowser->Widget() : nullptr;
}

QWebEnginePage* CMapView::page() const
{
    return m_pBrowser ? m_pBrowser->Page() : nullptr;
}

QUrl CMapView::url() const
{
    return m_pBrowser ? m_pBrowser->CurrentUrl() : QUrl();
}

QPixmap CMapView::GrabMap()
{
    return m_pBrowser ? m_pBrowser->Widget()->grab() : grab();
}

void CMapView::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (m_pBrowser)
        m_pBrowser->Widget()->setGeometry(QRect(QPoint(0, 0), pEvent->size()));
}

bool CMapView::SetMapHost(const QString& strHost)
{
    return m_pBrowser && m_pBrowser->SetMapHost(strHost);
}

QUrl CMapView::MapUrl() const
{
    return m_pBrowser ? m_pBrowser->MapUrl() : QUrl();
}

void CMapView::SetSilent(bool bSilent)
{
    if (m_pBrowser)
        m_pBrowser->SetSilent(bSilent);
}

void CMapView::NavigateMap(int& bMapNavigated)
{
    if (m_pBrowser)
        m_pBrowser->NavigateMap(bMapNavigated);
}

bool CMapView::BindScript()
{
    return m_pBrowser && m_pBrowser->BindScript();
}

void CMapView::ResetScript()
{
    if (m_pBrowser)
        m_pBrowser->ResetScript();
}

void CMapView::SetCenter(float fLatitude, float fLongitude)
{
    if (m_pBrowser)
        m_pBrowser->SetCenter(fLatitude, fLongitude);
}

void CMapView::ShowPosition(float fLatitude, float fLongitude)
{
    if (m_pBrowser)
        m_pBrowser->ShowPosition(fLatitude, fLongitude);
}

void CMapView::ShowTrail(const std::vector<std::pair<float, float>>& points)
{
    if (m_pBrowser)
        m_pBrowser->ShowTrail(points);
}
