#pragma once
// The map's browser: a browser view showing the map page and driving it through the page's three
// script functions. This library holds all that uses the browser engine, so that the viewer loads
// the engine (and its OpenGL) only when the map is first shown; views/MapView loads it.

#include "views/MapView.h"
#include "platform/Connectivity.h"

#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMapPage;
class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;

class CMapBrowser : public QWebEngineView, public VMapBrowser {
    Q_OBJECT
public:
    // Registers the built-in page's scheme and gives the browser engine the shared OpenGL context
    // it needs; runs once, before the first browser is made.
    static void PrepareEngine();

    explicit CMapBrowser(QWidget* pParent = nullptr);
    ~CMapBrowser() override;

    QWidget* Widget() override { return this; }
    QWebEnginePage* Page() override { return page(); }
    QUrl CurrentUrl() const override { return url(); }

    // The "map_host" setting: empty selects the built-in page; otherwise a host name or address
    // with an optional port. Anything else is rejected with a diagnostic line, and the map then
    // stays blank. Returns false when rejected.
    bool SetMapHost(const QString& strHost) override;
    // The page address for the current setting; empty when the setting was rejected.
    QUrl MapUrl() const override;

    // The browser shows no dialogs or console output of its own (script errors, alerts).
    void SetSilent(bool bSilent) override;

    // Requests the map page once: when bMapNavigated is 0 and the page's server can be reached
    // (the built-in page always can), sets bMapNavigated to 1 and starts loading. Meant for
    // start-up only; there is no later retry.
    void NavigateMap(int& bMapNavigated) override;

    // Attaches the three functions. The page is asked asynchronously whether they exist; the
    // answer decides the result of the next call, so a page still loading fails now and is
    // tried again on the next tick.
    bool BindScript() override;
    void ResetScript() override;

    void SetCenter(float fLatitude, float fLongitude) override;
    void ShowPosition(float fLatitude, float fLongitude) override;
    // A whole trail at once (latitude, longitude pairs), for pages with "setTrail_wgs84"; while it
    // shows, the car's positions move on it without drawing. Empty: back to the trail of positions.
    void ShowTrail(const std::vector<std::pair<float, float>>& points) override;

private:
    enum class EHost { BuiltIn, Server, Rejected };

    void AskForFunctions();
    void RunScript(const std::string& strScript);

    QWebEngineProfile* m_pProfile = nullptr;
    CMapPage* m_pPage = nullptr;
    QWebEngineUrlSchemeHandler* m_pSchemeHandler = nullptr;

    EHost m_eHost = EHost::BuiltIn;
    CMapHost m_host;
    bool m_bRequested = false;

    bool m_bSetCenterBound = false;
    bool m_bAddPoiBound = false;
    bool m_bRemovePoiBound = false;
    int m_nPoiId = 0;

    // The page's last answer: which of the functions it defines.
    bool m_bQuestionPending = false;
    int m_nTicksPending = 0;
    bool m_bAnswerReady = false;
    bool m_bHasAddPoi = false;
    bool m_bHasRemovePoi = false;
    bool m_bHasSetCenter = false;

    // Answers can arrive while the view is being torn down; they check this first.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
