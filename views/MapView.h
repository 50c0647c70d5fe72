#pragma once
// The map pane: a browser view showing the map page and driving it through the page's three
// script functions "setCenter_wgs84", "addPoi_wgs84" and "removePoi" (x = longitude,
// y = latitude). The page comes from the map page server named by the "map_host" setting, or,
// with no host set, from the viewer's own built-in page.
//
// The main window's part: call CMapView::RegisterScheme() in main before the QApplication; when
// the map is first shown create the view (in a window of its own, made a child window of the
// main window in the pane, so that the browser's OpenGL composition stays out of the main
// window; the browser engine starts with the first view), SetMapHost(the "map_host" setting),
// SetSilent(true) and NavigateMap(m_bMapNavigated); on each one-second tick, if m_bMapNavigated
// is 1, m_bMapBound is 0 and BindScript() returns true, set m_bMapBound to 1 and hand over what
// was kept meanwhile; while bound, ShowPosition each fix.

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

class CMapView : public QWebEngineView {
    Q_OBJECT
public:
    // The scheme that serves the built-in page. RegisterScheme must run before the
    // QApplication is created (the browser engine reads scheme registrations only then).
    static constexpr const char* kBuiltInScheme = "qt350map";
    static void RegisterScheme();

    explicit CMapView(QWidget* pParent = nullptr);
    ~CMapView() override;

    // The "map_host" setting: empty selects the built-in page; otherwise a host name or address
    // with an optional port. Anything else is rejected with a diagnostic line, and the map then
    // stays blank. Returns false when rejected.
    bool SetMapHost(const QString& strHost);
    // The page address for the current setting; empty when the setting was rejected.
    QUrl MapUrl() const;

    // The browser shows no dialogs or console output of its own (script errors, alerts).
    void SetSilent(bool bSilent);

    // Requests the map page once: when bMapNavigated is 0 and the page's server can be reached
    // (the built-in page always can), sets bMapNavigated to 1 and starts loading. Meant for
    // start-up only; there is no later retry.
    void NavigateMap(int& bMapNavigated);

    // Attaches the three functions. The page is asked asynchronously whether they exist; the
    // answer decides the result of the next call, so a page still loading fails now and is
    // tried again on the next tick.
    bool BindScript();
    void ResetScript();

    void SetCenter(float fLatitude, float fLongitude);
    void ShowPosition(float fLatitude, float fLongitude);
    // A whole trail at once (latitude, longitude pairs), for pages with "setTrail_wgs84"; while it
    // shows, the car's positions move on it without drawing. Empty: back to the trail of positions.
    void ShowTrail(const std::vector<std::pair<float, float>>& points);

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
