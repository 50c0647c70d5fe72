// The main window's panes: where the front picture, the rear picture and the map go (the rules
// are in PaneLayout), the map's child window in its pane, the normal and full-screen layouts of
// the controls, and the zoom window.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "library/ResString.h"
#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"
#include "views/MapView.h"
#include "views/ZoomDlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <cstdio>

void CSamplePlayerDlg::MovePicture(CPictureStatic& picture, const QRect& rc)
{
    picture.setGeometry(rc.x(), rc.y(), 0, 0);
    picture.setGeometry(rc);
    picture.show();
}

// The two below only say where the map belongs; PlaceMapView puts it there once the panes are
// arranged, so that the browser is not hidden and shown again within one arrangement.
void CSamplePlayerDlg::HideMapView()
{
    m_rcMapPane = QRect();
}

void CSamplePlayerDlg::MoveMapView(const QRect& rc)
{
    m_rcMapPane = rc;
}

void CSamplePlayerDlg::PlaceMapView()
{
    if (!m_rcMapPane.isEmpty())
        CreateMapView();
    if (!m_pMapView || !m_pMapWindow)
        return;
    // The map's window is a child window of this one: its place is in this window's own
    // coordinates, and it moves, hides and shows with this window by itself.
    AttachMapWindow();
    if (m_rcMapPane.isEmpty()) {
        m_pMapWindow->hide();
        m_pMapView->setGeometry(QRect(kSmallPaneRect.topLeft(), QSize(0, 0)));
        return;
    }
    if (m_pMapWindow->geometry() != m_rcMapPane)
        m_pMapWindow->setGeometry(m_rcMapPane);
    if (m_pMapView->geometry() != QRect(QPoint(0, 0), m_rcMapPane.size()))
        m_pMapView->setGeometry(QRect(QPoint(0, 0), m_rcMapPane.size()));
    if (!m_pMapWindow->isVisible())
        m_pMapWindow->show();
}

void CSamplePlayerDlg::AttachMapWindow()
{
    // Qt makes a widget window anew when the browser's OpenGL widget first joins it (once the
    // page starts to draw); the new window starts as a top-level window.
    QWindow* pMap = m_pMapWindow ? m_pMapWindow->windowHandle() : nullptr;
    if (!pMap || !windowHandle() || pMap->parent() == windowHandle())
        return;
    pMap->setParent(windowHandle());
    pMap->setGeometry(m_pMapWindow->geometry());
}

bool CSamplePlayerDlg::IsOwnWidget(const QWidget* pWidget) const
{
    return pWidget == this || isAncestorOf(pWidget) || (m_pMapWindow && pWidget->window() == m_pMapWindow);
}

bool CSamplePlayerDlg::IsMapShown() const
{
    return m_pMapWindow && m_pMapWindow->isVisible() && isVisible() && !isMinimized();
}

void CSamplePlayerDlg::TrackPointer(QObject* pWatched, QMouseEvent* pEvent)
{
    // Read from the windows' own events: a Wayland session tells a program the pointer's place
    // only over its own windows, in their coordinates.
    if (pWatched == windowHandle())
        m_ptPointer = pEvent->position().toPoint();
    else if (m_pMapWindow && pWatched == m_pMapWindow->windowHandle())
        m_ptPointer = m_pMapWindow->geometry().topLeft() + pEvent->position().toPoint();
}

void CSamplePlayerDlg::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (!m_bInitialised || m_bDestroyed)
        return;
    // Full screen is laid out from the size the display server gives, whenever it gives one.
    if (m_nViewMode == 2) {
        LayoutControls(2);
        ArrangeViews();
    } else if (m_bRestorePending && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        FinishRestore();
    }
}

void CSamplePlayerDlg::ArrangeViews()
{
    const bool bFullScreen = m_nViewMode != 1;
    const PanePlacement place = (m_study.IsBothLarge() ? ArrangeSideBySide : ArrangePanes)(
        GetPaneState(), m_player.GetChannelCount(), bFullScreen, FullScreenPicture());
    m_btnMapTab.SetCheck(place.bMapTabChecked ? 1 : 0);
    m_btnMapTab.setEnabled(place.bMapTabEnabled);
    m_btnMapSize.setEnabled(place.bMapSizeEnabled);
    m_btnVideoTab.setEnabled(place.bVideoTabEnabled);
    if (place.bFrontRearEnabled)
        m_btnFrontRear.setEnabled(*place.bFrontRearEnabled);
    if (place.bVideoTabChecked)
        m_btnVideoTab.SetCheck(*place.bVideoTabChecked ? 1 : 0);

    if (bFullScreen) {
        for (const auto& [pPicture, picture] : {std::pair{&m_staticFront, place.front}, std::pair{&m_staticRear, place.rear}}) {
            if (pPicture->geometry() != picture.rc)
                pPicture->setGeometry(picture.rc);
            pPicture->setVisible(picture.bShown);
        }
    } else {
        for (const auto& [pPicture, picture] : {std::pair{&m_staticFront, place.front}, std::pair{&m_staticRear, place.rear}}) {
            if (picture.bShown)
                MovePicture(*pPicture, picture.rc);
            else
                pPicture->hide();
        }
        if (place.rcMap == kBigPaneRect) {
            m_btnVideoTab.update();
            m_btnMapTab.update();
        }
        if (place.bMapSmallerText)
            m_strMapSizeText = MapSizeText(*place.bMapSmallerText);
        m_btnMapSize.setText(m_strMapSizeText);
    }
    if (place.rcMap.isEmpty())
        HideMapView();
    else
        MoveMapView(place.rcMap);
    PlaceMapView();
    PlacePlaySpeedLabel();
    update();
    Sleep(m_nSleepAfterArrangeMs);
}

QRect CSamplePlayerDlg::FullScreenPicture() const
{
    return FullScreenPictureRect(width(), height());
}

PaneState CSamplePlayerDlg::GetPaneState() const
{
    return {m_nFrontPane, m_nRearPane, m_nMapPane};
}

void CSamplePlayerDlg::SetPaneState(const PaneState& state)
{
    m_nFrontPane = state.nFront;
    m_nRearPane = state.nRear;
    m_nMapPane = state.nMap;
}

void CSamplePlayerDlg::ShrinkPictures()
{
    // Nothing shows until a recording is arranged into the panes again.
    m_staticFront.setGeometry(QRect(kBigPaneRect.topLeft(), QSize(0, 0)));
    m_staticRear.setGeometry(QRect(kSmallPaneRect.topLeft(), QSize(0, 0)));
}

QString CSamplePlayerDlg::MapSizeText(bool bSmaller)
{
    return QString::fromUtf8(bSmaller ? "지도 작게보기" : "지도 크게보기");
}

void CSamplePlayerDlg::LayoutControls(int nMode)
{
    auto place = [](QWidget& widget, const QRect& rc, bool bShow = true) {
        widget.setGeometry(rc);
        widget.setVisible(bShow);
    };
    if (nMode == 1) {
        for (const WindowControl& control : WindowControls()) {
            QWidget* pWidget = ControlWidget(control.nId);
            switch (control.layout) {
            case WindowControlLayout::Shown: place(*pWidget, control.rcNormal); break;
            case WindowControlLayout::Placed: pWidget->setGeometry(control.rcNormal); break;
            case WindowControlLayout::Hidden: pWidget->hide(); break;
            case WindowControlLayout::Panes: break;
            }
        }
        for (CBitmapSlider* pSlider : {&m_sliderPos, &m_sliderVolume, &m_sliderBright})
            pSlider->update();
    } else {
        const int W = width();
        const int H = height();
        m_graph.hide();
        const QRect rcPicture = FullScreenPicture();
        m_staticFront.setGeometry(rcPicture);
        m_staticRear.setGeometry(rcPicture);
        place(m_btnClose, QRect(W - 45, 10, 25, 25));
        place(m_btnRestore, QRect(W - 72, 10, 25, 25));
        place(m_btnMinimize, QRect(W - 99, 10, 25, 25));
        place(m_btnFrontRear, QRect(W - 300, 10, 161, 24));
        place(m_btnNext, QRect(W - 104, H - 40, 30, 30));
        place(m_btnForward, QRect(W - 158, H - 40, 30, 30));
        m_btnPlay.setGeometry(W - 236, H - 53, 54, 54);
        m_btnPause.setGeometry(W - 236, H - 53, 54, 54);
        place(m_btnBackward, QRect(W - 290, H - 40, 30, 30));
        place(m_btnPrev, QRect(W - 344, H - 40, 30, 30));
        place(m_btnStop, QRect(W - 398, H - 40, 30, 30));
        place(m_sliderPos, QRect(55, H - 50, 390, 16));
        place(m_sliderBright, QRect(W - 165, H - 90, 81, 16));
        place(m_sliderVolume, QRect(W - 306, H - 90, 81, 16));
        place(m_btnBrightIcon, QRect(W - 205, H - 97, 30, 30));
        place(m_btnMute, QRect(W - 366, H - 97, 30, 30));
        place(m_staticCurrent, QRect(55, H - 25, 60, 12));
        place(m_staticTotal, QRect(370, H - 25, 60, 12));
        place(m_staticSpeed, QRect(470, H - 25, 60, 12));
        place(m_btnOpen, QRect(W - 50, H - 40, 30, 30), false);
        for (QWidget* pHidden : std::initializer_list<QWidget*>{
                 &m_listFilename, &m_btnSetting, &m_btnCapture, &m_btnZoom, &m_btnVideoTab, &m_btnMapTab,
                 &m_btnMapSize, &m_btnFullScreen, &m_btnDriving, &m_btnEvent, &m_btnParking, &m_btnManual,
                 &m_btnAll, &m_btnRearFlip})
            pHidden->hide();
    }
    m_btnFrontRear.setEnabled(false);
    m_btnMapSize.setEnabled(false);
    m_btnMapTab.setEnabled(false);
    m_btnVideoTab.setEnabled(false);
    update();
}

void CSamplePlayerDlg::LoadBackground()
{
    m_bmpBack = LoadSkinBitmap(IDB_BACKGROUND);
    const QSize size = m_bmpBack.isNull() ? QSize(kWindowWidth, kWindowHeight) : m_bmpBack.size();
    // The normal window is drawn for this one size: larger leaves a margin, smaller cuts controls.
    setFixedSize(size);
    if (QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect rcScreen = pScreen->availableGeometry();
        move(rcScreen.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void CSamplePlayerDlg::OnBnClickedButtonChangeView()
{
    std::printf("OnBnClickedButtonChangeView()\n");
    if (m_player.GetChannelCount() <= 1)
        return;
    SetPaneState(PanesAfterChangeView(GetPaneState()));
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonMapSize()
{
    SetPaneState(PanesAfterMapSize(GetPaneState(), m_player.GetChannelCount()));
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonVideoTab()
{
    if (m_player.GetChannelCount() >= 2) {
        m_btnVideoTab.SetCheck(1);
        m_btnMapTab.SetCheck(0);
    }
    SetPaneState(PanesAfterVideoTab(GetPaneState(), m_player.GetChannelCount()));
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonMapTab()
{
    if (m_player.GetChannelCount() >= 2) {
        m_btnVideoTab.SetCheck(0);
        m_btnMapTab.SetCheck(1);
    }
    SetPaneState(PanesAfterMapTab(GetPaneState(), m_player.GetChannelCount()));
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonFullScreen()
{
    m_bRestorePending = false;
    // The designed size holds in the normal window only.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Without a window manager (a bare X server) nothing maximises the window: it asks for the
    // screen's free area itself. A Wayland compositor chooses the size alone.
    if (!IsWaylandSession())
        if (QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(pScreen->availableGeometry());
    showMaximized();
    m_nViewMode = 2;
    m_bmpBack = QImage();
    if (m_nMapPane == 1)
        OnBnClickedButtonMapSize();
    if (!HasPictureOnScreen()) {
        SetLabelText(m_staticCurrent, QStringLiteral("00:00:00"));
        SetLabelText(m_staticTotal, QStringLiteral("00:00:00"));
    }
    // Laid out again by resizeEvent when the size the display server gives arrives.
    LayoutControls(2);
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonRestore()
{
    showNormal();
    m_nViewMode = 1;
    if (!HasPictureOnScreen()) {
        SetLabelText(m_staticCurrent, QStringLiteral("00:00:00"));
        SetLabelText(m_staticTotal, QStringLiteral("00:00:00"));
    }
    // A Wayland compositor closes the connection of a program that draws at a size it has not
    // configured: the normal size is drawn only once the compositor has given it back.
    m_bRestorePending = true;
    if (!IsWaylandSession())
        FinishRestore();
}

void CSamplePlayerDlg::FinishRestore()
{
    m_bRestorePending = false;
    LayoutControls(1);
    LoadBackground();
    ArrangeViews();
}

bool CSamplePlayerDlg::IsWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void CSamplePlayerDlg::OnBnClickedButtonZoom()
{
    // A tool window of this one, so that the desktop keeps it above this window.
    if (!m_pZoomDlg) {
        m_pZoomDlg = new CZoomDlg(this);
        m_pZoomDlg->SetContentSource([this](QPoint* pPointer) {
            *pPointer = m_ptPointer;
            return GrabWindow();
        });
        m_pZoomDlg->SetNoScreenText(LoadLangString(IDS_ZOOM_NO_SCREEN_KO, IDS_ZOOM_NO_SCREEN_EN));
    }
    m_pZoomDlg->MoveWindow(850, 465, 425, 330);
    m_pZoomDlg->show();
    m_pZoomDlg->update();
}

void CSamplePlayerDlg::SetBothLarge(bool bOn)
{
    // Only a picture on screen can be arranged.
    if (!HasPictureOnScreen())
        return;
    m_study.SetBothLarge(bOn);
    ArrangeViews();
}
