#include "browser/MapBrowser.h"

#include "views/MapScript.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QOpenGLContext>

#include <cstdio>
#include <mutex>

// Qt's hook for the OpenGL context shared by all; exported by Qt GUI for its browser module.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* pContext);

static void InitMapResources()
{
    // The page and Leaflet live in a static library: their resources must be pulled in by name.
    static std::once_flag once;
    std::call_once(once, [] {
        Q_INIT_RESOURCE(map);
        Q_INIT_RESOURCE(leaflet);
    });
}

namespace {

constexpr const char* kPagePath = "/ViewerMap.aspx";
constexpr const char* kPageQuery = "Level=2&poi=show";
constexpr const char* kBuiltInHost = "viewer";
// A question the page has not answered in this many ticks is asked again.
constexpr int kMaxTicksPending = 5;

} // namespace

// A page that can be told to keep quiet, as the browser's silent mode does.
class CMapPage : public QWebEnginePage {
public:
    CMapPage(QWebEngineProfile* pProfile, QObject* pParent) : QWebEnginePage(pProfile, pParent) {}
    void SetSilent(bool bSilent) { m_bSilent = bSilent; }

protected:
    void javaScriptAlert(const QUrl& url, const QString& msg) override
    {
        if (!m_bSilent)
            QWebEnginePage::javaScriptAlert(url, msg);
    }
    bool javaScriptConfirm(const QUrl& url, const QString& msg) override
    {
        return m_bSilent ? false : QWebEnginePage::javaScriptConfirm(url, msg);
    }
    bool javaScriptPrompt(const QUrl& url, const QString& msg, const QString& def, QString* result) override
    {
        return m_bSilent ? false : QWebEnginePage::javaScriptPrompt(url, msg, def, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& msg, int line,
                                  const QString& source) override
    {
        if (!m_bSilent)
            QWebEnginePage::javaScriptConsoleMessage(level, msg, line, source);
    }
    // A link on the built-in page (the map attribution) opens in the user's browser: followed
    // here it would replace the map and its functions.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override
    {
        if (type == NavigationTypeLinkClicked && bMainFrame
            && this->url().scheme() == QLatin1String(CMapView::kBuiltInScheme)) {
            if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
                QDesktopServices::openUrl(url);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, bMainFrame);
    }

private:
    bool m_bSilent = false;
};

namespace {

// Serves the built-in page and its scripts, styles and pictures from the program's resources.
class CMapSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* pJob) override
    {
        if (pJob->requestMethod() != "GET") {
            pJob->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QString strPath = pJob->requestUrl().path();
        QString strResource = ResourceFor(strPath);
        QFile file(strResource);
        if (strResource.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            pJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* pBuffer = new QBuffer(pJob);
        pBuffer->setData(file.readAll());
        pJob->reply(MimeFor(strResource), pBuffer);
    }

private:
    static QString ResourceFor(const QString& strPath)
    {
        if (strPath == QLatin1String(kPagePath))
            return QStringLiteral(":/map/ViewerMap.html");
        // Plain relative names only: letters, digits, '.', '-', '_' and single '/'.
        if (!strPath.startsWith('/') || strPath.contains(QLatin1String("..")) || strPath.contains(QLatin1String("//")))
            return {};
        for (QChar c : strPath)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != '_' && c != '/')
                return {};
        if (strPath.startsWith(QLatin1String("/leaflet/")))
            return ':' + strPath;
        return QStringLiteral(":/map") + strPath;
    }

    static QByteArray MimeFor(const QString& strResource)
    {
        if (strResource.endsWith(QLatin1String(".html")))
            return "text/html";
        if (strResource.endsWith(QLatin1String(".js")))
            return "text/javascript";
        if (strResource.endsWith(QLatin1String(".css")))
            return "text/css";
        if (strResource.endsWith(QLatin1String(".png")))
            return "image/png";
        if (strResource.endsWith(QLatin1String(".svg")))
            return "image/svg+xml";
        return "application/octet-stream";
    }
};

} // namespace

void CMapBrowser::PrepareEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QWebEngineUrlScheme::schemeByName(CMapView::kBuiltInScheme).name().isEmpty()) {
            QWebEngineUrlScheme scheme(CMapView::kBuiltInScheme);
            scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            // Secure, so that the page may fetch https map tiles without mixed-content blocking.
            scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
        // The browser engine composes its pictures in an OpenGL context shared with the widgets'.
        // A program that links the engine gets one made at start-up; the viewer loads the engine
        // late, so the context is made here, before the first browser, through Qt's own hook.
        if (!qt_gl_global_share_context()) {
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            auto* pContext = new QOpenGLContext(QCoreApplication::instance());
            if (pContext->create())
                qt_gl_set_global_share_context(pContext);
            else
                delete pContext;
        }
    });
}

CMapBrowser::CMapBrowser(QWidget* pParent) : QWebEngineView(pParent)
{
    PrepareEngine();
    InitMapResources();
    // A private profile without storage: nothing of the map page is read from a disk cache,
    // and the built-in scheme belongs to this view alone.
    m_pProfile = new QWebEngineProfile(this);
    m_pSchemeHandler = new CMapSchemeHandler(m_pProfile);
    m_pProfile->installUrlSchemeHandler(CMapView::kBuiltInScheme, m_pSchemeHandler);
    m_pPage = new CMapPage(m_pProfile, this);
    m_pPage->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    setPage(m_pPage);
}

CMapBrowser::~CMapBrowser()
{
    m_pAlive.reset();
    // The page must go before its profile.
    delete m_pPage;
    m_pPage = nullptr;
    delete m_pProfile;
    m_pProfile = nullptr;
}

bool CMapBrowser::SetMapHost(const QString& strHost)
{
    std::string strText = strHost.toStdString();
    if (strHost.trimmed().isEmpty()) {
        m_eHost = EHost::BuiltIn;
        m_host = CMapHost();
        return true;
    }
    std::string strError;
    if (!ParseMapHost(strText, &m_host, &strError)) {
        for (char& c : strText)
            if (static_cast<unsigned char>(c) < 0x20)
                c = '?'; // the diagnostic stays one line
        std::printf("Map host \"%s\" rejected: %s\n", strText.c_str(), strError.c_str());
        std::fflush(stdout);
        m_eHost = EHost::Rejected;
        m_host = CMapHost();
        return false;
    }
    m_eHost = EHost::Server;
    return true;
}

QUrl CMapBrowser::MapUrl() const
{
    switch (m_eHost) {
    case EHost::BuiltIn:
        return QUrl(QStringLiteral("%1://%2%3?%4")
                        .arg(QLatin1String(CMapView::kBuiltInScheme), QLatin1String(kBuiltInHost), QLatin1String(kPagePath),
                             QLatin1String(kPageQuery)));
    case EHost::Server:
        return QUrl(QStringLiteral("http://%1%2?%3")
                        .arg(QString::fromStdString(m_host.m_strAuthority), QLatin1String(kPagePath),
                             QLatin1String(kPageQuery)));
    case EHost::Rejected:
        break;
    }
    return {};
}

void CMapBrowser::SetSilent(bool bSilent)
{
    m_pPage->SetSilent(bSilent);
}

void CMapBrowser::NavigateMap(int& bMapNavigated)
{
    if (m_eHost == EHost::Rejected || bMapNavigated != 0)
        return;
    if (m_eHost == EHost::Server && !IsHostConnected(m_host, 2000)) {
        std::printf("Map host %s not reachable\n", m_host.m_strAuthority.c_str());
        std::fflush(stdout);
        return;
    }
    if (m_eHost == EHost::BuiltIn && QWebEngineUrlScheme::schemeByName(CMapView::kBuiltInScheme).name().isEmpty()) {
        std::printf("Map page scheme not registered\n");
        std::fflush(stdout);
        return;
    }
    bMapNavigated = 1;
    m_bRequested = true;
    load(MapUrl());
}

void CMapBrowser::AskForFunctions()
{
    m_bQuestionPending = true;
    m_nTicksPending = 0;
    std::weak_ptr<bool> alive = m_pAlive;
    m_pPage->runJavaScript(
        QStringLiteral("[typeof addPoi_wgs84, typeof removePoi, typeof setCenter_wgs84]"
                       ".map(function (t) { return t === 'function'; })"),
        [this, alive](const QVariant& result) {
            if (alive.expired())
                return;
            QVariantList list = result.toList();
            bool bValid = list.size() == 3;
            m_bHasAddPoi = bValid && list[0].toBool();
            m_bHasRemovePoi = bValid && list[1].toBool();
            m_bHasSetCenter = bValid && list[2].toBool();
            m_bQuestionPending = false;
            m_bAnswerReady = true;
        });
}

bool CMapBrowser::BindScript()
{
    if (!m_bRequested) {
        ResetScript();
        return false;
    }
    if (!m_bAnswerReady) {
        ResetScript();
        if (!m_bQuestionPending || ++m_nTicksPending > kMaxTicksPending)
            AskForFunctions();
        return false;
    }
    m_bAnswerReady = false;
    // Attach in the page server's order; a missing one detaches all and asks again.
    if (!m_bHasAddPoi) {
        ResetScript();
        AskForFunctions();
        return false;
    }
    m_bAddPoiBound = true;
    if (!m_bHasRemovePoi) {
        ResetScript();
        AskForFunctions();
        return false;
    }
    m_bRemovePoiBound = true;
    if (!m_bHasSetCenter) {
        ResetScript();
        AskForFunctions();
        return false;
    }
    m_bSetCenterBound = true;
    return true;
}

void CMapBrowser::ResetScript()
{
    m_bSetCenterBound = false;
    m_bAddPoiBound = false;
    m_bRemovePoiBound = false;
}

void CMapBrowser::RunScript(const std::string& strScript)
{
    if (!strScript.empty())
        m_pPage->runJavaScript(QString::fromStdString(strScript));
}

void CMapBrowser::SetCenter(float fLatitude, float fLongitude)
{
    std::string x, y;
    if (!m_bSetCenterBound || !FormatScriptFloat(fLongitude, &x) || !FormatScriptFloat(fLatitude, &y))
        return;
    RunScript(FormatScriptCall("setCenter_wgs84", x + ',' + y));
}

void CMapBrowser::ShowPosition(float fLatitude, float fLongitude)
{
    std::string x, y;
    // A position that cannot be written as a number is not shown at all.
    if (!FormatScriptFloat(fLongitude, &x) || !FormatScriptFloat(fLatitude, &y))
        return;
    // One round trip to the page; each call still runs on its own.
    std::string strScript;
    if (m_bSetCenterBound)
        strScript += FormatScriptCall("setCenter_wgs84", x + ',' + y);
    if (m_bRemovePoiBound && m_nPoiId > 0)
        strScript += FormatScriptCall("removePoi", std::to_string(m_nPoiId));
    if (m_bAddPoiBound) {
        m_nPoiId = 1;
        strScript += FormatScriptCall("addPoi_wgs84", "1," + x + ',' + y + ',' + FormatScriptString("") + ",0,0,"
                                                          + FormatScriptString("gpspos"));
    }
    if (m_bSetCenterBound)
        strScript += FormatScriptCall("setCenter_wgs84", x + ',' + y);
    RunScript(strScript);
}

void CMapBrowser::ShowTrail(const std::vector<std::pair<float, float>>& points)
{
    std::string strPoints = "[";
    for (const auto& [fLatitude, fLongitude] : points) {
        std::string x, y;
        if (!FormatScriptFloat(fLongitude, &x) || !FormatScriptFloat(fLatitude, &y))
            continue;
        if (strPoints.size() > 1)
            strPoints += ',';
        strPoints += '[' + x + ',' + y + ']';
    }
    strPoints += ']';
    // A page of a map server may not know it: nothing happens there.
    RunScript("if (typeof setTrail_wgs84 === 'function') " + FormatScriptCall("setTrail_wgs84", strPoints));
}

extern "C" Q_DECL_EXPORT VMapBrowser* Qt350CreateMapBrowser(QWidget* pParent)
{
    return new CMapBrowser(pParent);
}
