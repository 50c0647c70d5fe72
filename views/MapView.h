#pragma once
// The map pane: a browser view showing the map page and driving it through the page's three
// script functions "setCenter_wgs84", "addPoi_wgs84" and "removePoi" (x = longitude,
// y = latitude). The page comes from the map page server named by the "map_host" setting, or,
// with no host set, from the viewer's own built-in page.
//
// The browser engine costs the viewer some 60 MB and a slower start, so it lives in a library of
// its own (libqt350_browser.so, in the program's private library folder) that the first CMapView
// loads. A CMapView is a plain widget holding that browser; without the library the pane stays
// empty and says why once on the standard output.
//
// The main window's part: when the map is first shown create the view (in a window of its own,
// made a child window of the main window in the pane, so that the browser's OpenGL composition
// stays out of the main window), SetMapHost(the "map_host" setting), SetSilent(true) and
// NavigateMap(m_bMapNavigated); on each one-second tick, if m_bMapNavigated is 1, m_bMapBound is 0
// and BindScript() returns true, set m_bMapBound to 1 and hand over what was kept meanwhile;
// while bound, ShowPosition each fix.

#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <utility>
#include <vector>

class QWebEnginePage;

// What the browser library's map does (CMapBrowser); see CMapView for each call.
class VMapBrowser {
public:
    virtual ~VMapBrowser() = default;
    virtual QWidget* Widget() = 0;
    virtual QWebEnginePage* Page() = 0;
    virtual QUrl CurrentUrl() const = 0;
    virtual bool SetMapHost(const QString& strHost) = 0;
    virtual QUrl MapUrl() const = 0;
    virtual void SetSilent(bool bSilent) = 0;
    virtual void NavigateMap(int& bMapNavigated) = 0;
    virtual bool BindScript() = 0;
    virtual void ResetScript() = 0;
    virtual void SetCenter(float fLatitude, float fLongitude) = 0;
    virtual void ShowPosition(float fLatitude, float fLongitude) = 0;
    virtual void ShowTrail(const std::vector<std::pair<float, float>>& points) = 0;
};

// The browser library's one entry point: makes a map browser as a child of pParent.
#define QT350_MAP_BROWSER_FACTORY "Qt350CreateMapBrowser"
using MapBrowserFactory = VMapBrowser* (*)(QWidget* pParent);

class CMapView : public QWidget {
    Q_OBJECT
public:
    // The scheme that serves the built-in page.
    static constexpr const char* kBuiltInScheme = "qt350map";

    explicit CMapView(QWidget* pParent = nullptr);
    ~CMapView() override;

    // Whether the browser could be made (the library found and loaded).
    bool HasBrowser() const { return m_pBrowser != nullptr; }
    // The browser's own view and page, for pictures of the map and for tests; null without one.
    QWidget* BrowserWidget() const;
    QWebEnginePage* page() const;
    // The address the browser shows now (empty before the first load).
    QUrl url() const;
    // A picture of the map as shown.
    QPixmap GrabMap();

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

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    VMapBrowser* m_pBrowser = nullptr;
};
