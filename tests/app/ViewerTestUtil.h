#pragma once
// Shared pieces of the viewer window tests: a private preferences folder and language per test,
// sample cards from the card maker, and a window started without a modal loop.

#include "app/SamplePlayerDlg.h"
#include "controls/CtrlMessage.h"
#include "tests/app/WindowTestView.h"
#include "evidence/Track.h"
#include "resources/WindowControls.h"
#include "views/MapView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace viewer_test {

namespace fs = std::filesystem;

// The built-in map page's own account of what it shows.
inline QJsonObject MapState(CMapView& view)
{
    auto pAnswer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    view.page()->runJavaScript(QStringLiteral("JSON.stringify(ViewerMap.state())"),
                               [pAnswer](const QVariant& v) { *pAnswer = {true, v}; });
    if (!QTest::qWaitFor([&] { return pAnswer->first; }, 10000))
        return {};
    return QJsonDocument::fromJson(pAnswer->second.toString().toUtf8()).object();
}

// The trail's points in the map page's state (the page keeps a count for each stretch).
inline int TrailCount(const QJsonObject& state)
{
    int nTrail = 0;
    for (const QJsonValue& v : state.value(QStringLiteral("trail")).toArray())
        nTrail += v.toInt();
    return nTrail;
}

// Every fix of the recordings as the map page keeps them (one of a repeated point).
inline std::size_t TrailPoints(const std::vector<std::string>& paths)
{
    std::size_t nFixes = 0;
    std::pair<float, float> last{1000, 1000};
    for (const std::string& path : paths) {
        CTrackSegment segment;
        std::string strError;
        EXPECT_TRUE(ReadRecordingTrack(path, &segment, &strError)) << strError;
        for (const CGPSData& fix : segment.m_arrFixes) {
            const std::pair<float, float> point{static_cast<float>(fix.GetLatitude()), static_cast<float>(fix.GetLongitude())};
            nFixes += point != last ? 1 : 0;
            last = point;
        }
    }
    return nFixes;
}

// The window's controls, found by their ids in the control table (each control's object name).
template <class T>
T& ControlOf(CSamplePlayerDlg& dlg, int nId)
{
    T* pControl = dynamic_cast<T*>(dlg.findChild<QWidget*>(QString::number(nId)));
    if (!pControl)
        throw std::runtime_error("no control " + std::to_string(nId));
    return *pControl;
}
inline CRecordingListCtrl& List(CSamplePlayerDlg& dlg) { return ControlOf<CRecordingListCtrl>(dlg, IDC_LIST_FILENAME); }
inline CPictureStatic& FrontPane(CSamplePlayerDlg& dlg) { return ControlOf<CPictureStatic>(dlg, IDC_PICTURE_FRONT); }
inline CPictureStatic& RearPane(CSamplePlayerDlg& dlg) { return ControlOf<CPictureStatic>(dlg, IDC_PICTURE_REAR); }
inline CBitmapSlider& Slider(CSamplePlayerDlg& dlg, int nId) { return ControlOf<CBitmapSlider>(dlg, nId); }
inline QLabel& Label(CSamplePlayerDlg& dlg, int nId) { return ControlOf<QLabel>(dlg, nId); }
inline QAbstractButton& Button(CSamplePlayerDlg& dlg, int nId) { return ControlOf<QAbstractButton>(dlg, nId); }
// The buttons that keep a pressed state (mute, rear flip, the map and video tabs).
inline CxSkinButton& SkinButton(CSamplePlayerDlg& dlg, int nId) { return ControlOf<CxSkinButton>(dlg, nId); }
inline CGraphStatic& Graph(CSamplePlayerDlg& dlg) { return ControlOf<CGraphStatic>(dlg, IDC_GRAPH); }

// A click on button nId, as the user clicks it.
inline void Click(CSamplePlayerDlg& dlg, int nId) { Button(dlg, nId).click(); }
// A double click on list row nRow (a row out of the list's range is a click on no row).
inline void PlayRow(CSamplePlayerDlg& dlg, int nRow)
{
    CRecordingListCtrl& list = List(dlg);
    emit list.itemDoubleClicked(list.topLevelItem(nRow), 0);
}
// Slider nId moved to nPosition and let go: the slider tells the window as on its release.
inline void MoveSlider(CSamplePlayerDlg& dlg, int nId, int nPosition)
{
    CBitmapSlider& slider = Slider(dlg, nId);
    slider.SetSliderPos(nPosition);
    CCtrlMessage released(WM_SLIDER_CHANGED, nId, slider.GetSliderPos());
    QApplication::sendEvent(&dlg, &released);
}

inline fs::path TestRoot()
{
    return fs::path(QT350_TEST_DATA_DIR) / ("viewer-" + std::to_string(getpid()));
}

// Makes a sample card once per program run (the card maker's output is fixed for its options).
inline fs::path SampleCard(const std::string& name, const std::string& options)
{
    const fs::path card = TestRoot() / name;
    if (!fs::exists(card / "DRIVING")) {
        const std::string command = std::string(QT350_BIN_DIR) + "/qt350-make-card '" + card.string() + "' " +
                                    options + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return card;
}

inline void WriteFile(const fs::path& path, std::size_t bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (bytes > 0) {
        out.seekp(static_cast<std::streamoff>(bytes - 1));
        out.put('\0');
    }
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = TestRoot() / ("config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_config);
        fs::create_directories(m_config);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        SetLanguage("C");
        // Every dialog is answered through its seam: one shown for real is a fault, closed here
        // so that the test fails instead of waiting for a person.
        m_pGuard = new QTimer;
        QObject::connect(m_pGuard, &QTimer::timeout, [] {
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog was shown: " << pModal->windowTitle().toStdString();
                pModal->close();
            }
        });
        m_pGuard->start(500);
    }
    void TearDown() override
    {
        delete m_pGuard;
        m_pGuard = nullptr;
        m_pDlg.reset();
        fs::remove_all(m_config);
    }

    static void TearDownTestSuite() { fs::remove_all(TestRoot()); }

    static void SetLanguage(const char* pszLang)
    {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", pszLang, 1);
    }

    fs::path ConfigFile() const { return m_config / "qt350-viewer" / "config.cfg"; }

    CSamplePlayerDlg& Start()
    {
        m_pDlg = std::make_unique<CSamplePlayerDlg>();
        // Short waits after commanding the player: the tests wait for what they need.
        TestView::ShortenWaits(*m_pDlg);
        EXPECT_TRUE(m_pDlg->Create());
        return *m_pDlg;
    }
    // The window started with the card chosen and its driving recordings listed.
    CSamplePlayerDlg& StartOn(const fs::path& card)
    {
        CSamplePlayerDlg& dlg = Start();
        TestView::SetCard(dlg, card.string());
        Click(dlg, IDC_BUTTON_DRIVING);
        return dlg;
    }
    static fs::path TwoCameraCard() { return SampleCard("two", "--seconds 14 --recordings 3 --front 640x360 --rear 320x180"); }

    fs::path m_config;
    QTimer* m_pGuard = nullptr;
    std::unique_ptr<CSamplePlayerDlg> m_pDlg;
};

} // namespace viewer_test
