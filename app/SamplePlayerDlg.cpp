// The main window's core: construction, start-up, preferences, painting, timers and the end.
// The other rooms of the same class: SamplePlayerDlgList.cpp (recording list and drive),
// SamplePlayerDlgPlayback.cpp (playback and the tick), SamplePlayerDlgPanes.cpp (panes, full
// screen, map window), SamplePlayerDlgKeys.cpp (keys), SamplePlayerDlgCapture.cpp (capture).

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "config/ViewerFolder.h"
#include "controls/CtrlMessage.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"
#include "views/MapView.h"
#include "views/ZoomDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

namespace {

constexpr int MB_USERICON = 0x80;

// The class of each kind in the control table, so that a row whose member is of another class
// does not compile (the skinning casts by kind).
template <WindowControlKind> struct ControlClass;
template <> struct ControlClass<WindowControlKind::TransButton> { using type = CBitmapButtonTrans; };
template <> struct ControlClass<WindowControlKind::SkinButton> { using type = CxSkinButton; };
template <> struct ControlClass<WindowControlKind::Slider> { using type = CBitmapSlider; };
template <> struct ControlClass<WindowControlKind::Label> { using type = QLabel; };
template <> struct ControlClass<WindowControlKind::List> { using type = CRecordingListCtrl; };
template <> struct ControlClass<WindowControlKind::Graph> { using type = CGraphStatic; };
template <> struct ControlClass<WindowControlKind::Picture> { using type = CPictureStatic; };

} // namespace

CSamplePlayerDlg::CSamplePlayerDlg(QWidget* pParent, const char* pszSoundDevice)
    : QDialog(pParent, Qt::Window | Qt::FramelessWindowHint),
      m_btnPause(this), m_waveBox(pszSoundDevice), m_staticFront(this), m_staticRear(this),
      m_sliderPos(this), m_sliderVolume(this), m_sliderBright(this), m_staticTotal(this),
      m_staticCurrent(this), m_btnSetting(this), m_btnCapture(this), m_btnZoom(this),
      m_btnFullScreen(this), m_btnMinimize(this), m_btnClose(this), m_btnPrev(this), m_btnPlay(this),
      m_btnStop(this), m_btnNext(this), m_btnOpen(this), m_btnBrightIcon(this), m_listFilename(this),
      m_btnRestore(this), m_btnMute(this), m_btnFrontRear(this), m_btnMapTab(this), m_btnVideoTab(this),
      m_btnRearFlip(this), m_btnForward(this), m_btnBackward(this), m_btnMapSize(this), m_btnDriving(this),
      m_btnEvent(this), m_btnParking(this), m_btnManual(this), m_btnAll(this), m_graph(this),
      m_staticSpeed(this)
{
    m_hIcon = LoadSkinBitmap(IDI_APP_ICON);
    m_nViewMode = 1;
    m_nCurIndex = -1;
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Control ids as object names, so that every control can be found by its id.
    for (const WindowControl& control : WindowControls()) {
        QWidget* pWidget = ControlWidget(control.nId);
        pWidget->setObjectName(QString::number(control.nId));
        // Keys go to the window's key table, never to a control: nothing takes focus by click.
        if (pWidget != &m_listFilename)
            pWidget->setFocusPolicy(Qt::NoFocus);
    }

    m_staticCurrent.setText(QStringLiteral("00:00:00"));
    m_staticTotal.setText(QStringLiteral("00:00:00"));
    m_staticTotal.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_staticSpeed.setText(SpeedUnitText());
    for (QLabel* pLabel : {&m_staticCurrent, &m_staticTotal, &m_staticSpeed}) {
        QFont font = pLabel->font();
        font.setPixelSize(11);
        pLabel->setFont(font);
        UpdateLabelStyle(*pLabel);
    }
    m_btnZoom.hide();
    m_btnBrightIcon.setEnabled(false);
    m_strMapSizeText = MapSizeText(false);

    // The ranges are in place before the preferences are read, so that they clamp the values.
    m_sliderVolume.SetPageStep(25);
    m_sliderVolume.SetSliderRange(0, 99, false);
    m_sliderBright.SetSliderRange(-5, 5, false);

    // The graph's geometry is fixed when it is attached.
    m_graph.setGeometry(FindWindowControl(IDC_GRAPH)->rcNormal);
    m_graph.PreSubclassWindow();

    m_btnMute.PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    m_btnMapTab.PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    m_btnVideoTab.PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    m_btnRearFlip.PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);

    connect(&m_btnMinimize, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonMinimize(); });
    connect(&m_btnClose, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonClose(); });
    connect(&m_btnPrev, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonPrev(); });
    connect(&m_btnPlay, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonPlay(); });
    connect(&m_btnStop, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonStop(); });
    connect(&m_btnNext, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonNext(); });
    connect(&m_btnBackward, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonBackward(); });
    connect(&m_btnForward, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonForward(); });
    connect(&m_btnPause, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonPause(); });
    connect(&m_btnMute, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonMute(); });
    connect(&m_btnRearFlip, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonRearFlip(); });
    connect(&m_btnCapture, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonCapture(); });
    connect(&m_btnFullScreen, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonFullScreen(); });
    connect(&m_btnRestore, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonRestore(); });
    connect(&m_btnFrontRear, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonChangeView(); });
    connect(&m_btnMapTab, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonMapTab(); });
    connect(&m_btnVideoTab, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonVideoTab(); });
    connect(&m_btnMapSize, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonMapSize(); });
    connect(&m_btnZoom, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonZoom(); });
    connect(&m_btnOpen, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonOpen(); });
    connect(&m_btnSetting, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonSetting(); });
    connect(&m_btnEvent, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonEvent(); });
    connect(&m_btnParking, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonParking(); });
    connect(&m_btnDriving, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonDriving(); });
    connect(&m_btnManual, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonManual(); });
    connect(&m_btnAll, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonAll(); });
    connect(&m_listFilename, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* pItem, int) {
        OnNMDblclkList(m_listFilename.indexOfTopLevelItem(pItem));
    });

    m_timerPlayback.setInterval(100);
    m_timerMap.setInterval(1000);
    connect(&m_timerPlayback, &QTimer::timeout, this, [this] { OnTimer(kTimerPlayback); });
    connect(&m_timerMap, &QTimer::timeout, this, [this] { OnTimer(kTimerMap); });
}

CSamplePlayerDlg::~CSamplePlayerDlg()
{
    // Child dialogs still open are hidden as the window goes, which moves the focus: the focus
    // frame must not be drawn by a window whose members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    OnDestroy();
}

int CSamplePlayerDlg::DoModal()
{
    if (!m_bInitialised && !OnInitDialog())
        return 0;
    show();
    QTimer::singleShot(0, this, [this] { RunStartActions(); });
    const int nResult = exec();
    OnDestroy();
    return nResult;
}

bool CSamplePlayerDlg::Create()
{
    if (!m_bInitialised && !OnInitDialog())
        return false;
    show();
    return true;
}

void CSamplePlayerDlg::RunStartActions()
{
    namespace fs = std::filesystem;
    if (!m_strStartCard.empty()) {
        m_strDrive = m_strStartCard;
        OnBnClickedButtonDriving();
    }
    if (!m_strStartFile.empty()) {
        std::error_code error;
        const fs::path file = fs::absolute(fs::path(m_strStartFile), error).lexically_normal();
        // A recording in one of a card's folders (as a file manager hands it over) lists that
        // folder of its card, so that the next recordings follow as from the list.
        const fs::path folder = file.parent_path();
        const std::string strFolderName = folder.filename().string();
        static const char* const kFolders[] = {"DRIVING", "EVENT", "PARKING", "USER"};
        for (const char* pszFolder : kFolders) {
            if (m_strStartCard.empty() && strFolderName == pszFolder) {
                m_strDrive = folder.parent_path().string();
                ShowFolderView(pszFolder);
            }
        }
        m_nCurIndex = -1;
        for (int i = 0; i < m_listFilename.GetItemCount(); ++i) {
            const fs::path row = fs::absolute(fs::path(m_listFilename.GetItemPath(i).toStdString()), error);
            if (row.lexically_normal() == file) {
                m_nCurIndex = i;
                m_listFilename.SelectOnly(i);
                break;
            }
        }
        if (!PlayFile(QByteArray::fromStdString(file.string()))) {
            std::printf("Cannot play %s\n", file.c_str());
            ShowMessageBox(this, LoadLangString(IDS_CANNOT_OPEN_KO, IDS_CANNOT_OPEN_EN).arg(QString::fromLocal8Bit(file.string())),
                           LoadResString(IDS_APP_TITLE), MB_OK);
        }
    }
    m_strStartCard.clear();
    m_strStartFile.clear();
    if (!m_strScreenshot.isEmpty()) {
        QTimer::singleShot(m_nScreenshotMs, this, [this] {
            const bool bSaved = GrabWindow().save(m_strScreenshot);
            std::printf("%s %s\n", bSaved ? "Screenshot saved to" : "Cannot save the screenshot to",
                        m_strScreenshot.toLocal8Bit().constData());
            std::fflush(stdout);
            m_player.Close();
            close();
        });
    }
}

QImage CSamplePlayerDlg::GrabWindow()
{
    // Drawn by the program itself rather than read from the screen: a Wayland session does not
    // let a program read the screen. The map's child window is drawn in its pane.
    QImage img = grab().toImage();
    if (IsMapShown() && m_pMapView) {
        const QImage map = m_pMapView->GrabMap().toImage();
        QPainter painter(&img);
        painter.drawImage(QRect(m_pMapWindow->geometry().topLeft(), map.size() / map.devicePixelRatio()), map);
    }
    return img;
}

bool CSamplePlayerDlg::OnInitDialog()
{
    m_bInitialised = true;
    InitLanguageValue();
    setWindowIcon(QIcon(QPixmap::fromImage(m_hIcon)));
    setWindowTitle(LoadResString(IDS_APP_TITLE));
    InitControls();
    LayoutControls(m_nViewMode);
    LoadBackground();

    m_graph.SetRange(200, 50);
    m_graph.SetXStep(13);
    m_graph.ShowGrid(true);
    m_pSeriesX = m_graph.AddSeries(MakeColorRef(0, 0, 255), 1);
    m_pSeriesY = m_graph.AddSeries(MakeColorRef(255, 255, 0), 1);
    m_pSeriesZ = m_graph.AddSeries(MakeColorRef(255, 0, 0), 1);
    m_nLastGraphSecond = 0;

    SkinControls();
    ConnectMenus();
    ApplyKeyTips();
    SetTabOrder();

    SetTimer(kTimerMap, 1000);
    qApp->installEventFilter(this);
    return true;
}

QWidget* CSamplePlayerDlg::ControlWidget(int nId)
{
#define WINDOW_CONTROL(member, idName, id, kind, ...) \
    static_assert(std::is_same_v<decltype(member), ControlClass<WindowControlKind::kind>::type>, #member " is not a " #kind);
#include "resources/WindowControls.def"
    switch (nId) {
#define WINDOW_CONTROL(member, idName, ...) \
    case idName: return &member;
#include "resources/WindowControls.def"
    default: return nullptr;
    }
}

void CSamplePlayerDlg::SkinControls()
{
    const QPalette skin = SkinPalette();
    for (const WindowControl& control : WindowControls()) {
        QWidget* pWidget = ControlWidget(control.nId);
        if (control.kind == WindowControlKind::TransButton) {
            auto* pButton = static_cast<CBitmapButtonTrans*>(pWidget);
            pButton->SetDlgCtrlID(control.nId);
            pButton->SetKeyColor(MakeColorRef(0, 0, 0));
            pButton->LoadBitmaps(control.nNormal, control.nSelected, control.nFocus, control.nDisabled);
            pButton->SizeToContent();
        } else if (control.kind == WindowControlKind::SkinButton) {
            auto* pButton = static_cast<CxSkinButton*>(pWidget);
            pButton->LoadSkin(control.nNormal, control.nSelected, control.nFocus, control.nDisabled, 0, 0, 0,
                              static_cast<short>(control.nBorder), 0);
            pButton->setPalette(skin);
        } else if (control.kind == WindowControlKind::Slider) {
            auto* pSlider = static_cast<CBitmapSlider*>(pWidget);
            const QPoint pt = pSlider->pos();
            pSlider->SetChannelImages(control.nNormal, control.nSelected, true, SLIDER_KEY_FROM_PIXEL, 0, 0);
            pSlider->SetThumbImages(control.nFocus, control.nFocus, true, SLIDER_KEY_FROM_PIXEL, 0, 0);
            pSlider->ShowFocusRect(false, false);
            pSlider->move(pt);
            pSlider->SetDlgCtrlID(control.nId);
        }
    }
    // PLAY and Pause share one spot; one of them is visible at a time.
    m_btnPlay.setGeometry(FindWindowControl(IDC_BUTTON_PLAY)->rcNormal);
    m_btnPause.setGeometry(FindWindowControl(IDC_BUTTON_PAUSE)->rcNormal);
    m_btnPlay.show();
    m_btnPause.hide();
}

void CSamplePlayerDlg::InitControls()
{
    m_bMapNavigated = 0;
    m_bMapBound = 0;
    ShrinkPictures();

    m_player.m_pDecoder = &m_decoder;
    m_player.m_pParser = &m_aviExtractor;
    m_player.m_pAudio = &m_waveBox;
    m_player.Start(&m_staticFront, &m_staticRear);
    m_player.m_pTextCallbackUser = this;
    m_player.m_pfnTextCallback = &CSamplePlayerDlg::TextDataCallback;

    m_nViewMode = 1;
    m_nFrontPane = m_nRearPane = m_nMapPane = 0;

    char szHost[256] = {};
    const std::string path = ConfigPath();
    GetPrivateProfileString("config", "map_host", "", szHost, sizeof szHost, path.c_str());
    m_strMapHost = QString::fromUtf8(szHost);
    winId();

    m_listFilename.setGeometry(FindWindowControl(IDC_LIST_FILENAME)->rcNormal);
    m_listFilename.CreateColumns(IsKoreanLanguage());
    InitConfig();
    InitStudy();
}

void CSamplePlayerDlg::CreateMapView()
{
    // Made when the map is first shown: the browser engine costs a process and much memory,
    // which a user who never looks at the map should not pay.
    if (m_pMapWindow || m_bDestroyed)
        return;
    // The map lives in a window of its own: the browser draws with OpenGL, and a widget window
    // that holds it is composed with OpenGL throughout, again for every picture of either pane.
    // That window is made a child window of this one, so that the display server places, clips,
    // moves and hides it with this window (a subsurface on Wayland, where a program cannot place
    // a top-level window, a child window on X11); this window itself stays raster drawn.
    m_pMapWindow = new QWidget(this, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_pMapWindow->setGeometry(QRect(kSmallPaneRect.topLeft(), QSize(1, 1)));
    m_pMapView = new CMapView(m_pMapWindow);
    m_pMapWindow->winId();
    AttachMapWindow();
    m_pMapView->setObjectName(QStringLiteral("100000"));
    m_pMapView->SetMapHost(m_strMapHost);
    m_pMapView->SetSilent(true);
    m_pMapView->setGeometry(kSmallPaneRect);
    m_pMapView->setGeometry(QRect(kSmallPaneRect.topLeft(), QSize(0, 0)));
    m_pMapView->NavigateMap(m_bMapNavigated);
    // Cleared when the view goes away, so the window never calls into a freed view.
    connect(m_pMapView, &QObject::destroyed, this, [this] { m_pMapView = nullptr; });
}

void CSamplePlayerDlg::HandOverToMap()
{
    // What was fed while the map was hidden or its page still loading: the car's last position
    // now; a trip's trail follows from the next tick, which finds the page ready.
    if (m_bMapPositionKept && !m_bMapPositionSent && m_pMapView) {
        m_pMapView->ShowPosition(m_fMapLatitude, m_fMapLongitude);
        m_bMapPositionSent = true;
    }
}

std::string CSamplePlayerDlg::ConfigPath()
{
    const std::string folder = ViewerConfigFolder();
    return folder.empty() ? std::string() : folder + "config.cfg";
}

void CSamplePlayerDlg::InitConfig()
{
    std::printf("InitConfig\n");
    const std::string path = ConfigPath();
    if (!path.empty()) {
        if (FILE* pFile = std::fopen(path.c_str(), "r"))
            std::fclose(pFile);
        else if (FILE* pNew = std::fopen(path.c_str(), "w"))
            std::fclose(pNew);
    }
    char szValue[10] = {};
    GetPrivateProfileString("config", "brightness", "-200", szValue, sizeof szValue, path.c_str());
    int nBrightness = std::atoi(szValue);
    std::printf("Brightness => %d\n", nBrightness);
    m_sliderBright.SetSliderPos(nBrightness == -200 ? 0 : nBrightness);
    GetPrivateProfileString("config", "volume", "-200", szValue, sizeof szValue, path.c_str());
    int nVolume = std::atoi(szValue);
    std::printf("Volume => %d\n", nVolume);
    m_sliderVolume.SetSliderPos(nVolume == -200 ? 50 : nVolume);
    // The sound level and brightness live in the program, not in the system: the remembered
    // positions take effect now, as if each slider had been let go there.
    OnSliderChanged(IDC_SLIDER_VOLUME, 0);
    OnSliderChanged(IDC_SLIDER_BRIGHTNESS, 0);
}

void CSamplePlayerDlg::SaveConfig()
{
    std::printf("SaveConfig\n");
    const std::string path = ConfigPath();
    const int nBrightness = m_sliderBright.GetSliderPos();
    WritePrivateProfileString("config", "brightness", std::to_string(nBrightness).c_str(), path.c_str());
    std::printf("Brightness => %d\n", nBrightness);
    const int nVolume = m_sliderVolume.GetSliderPos();
    WritePrivateProfileString("config", "volume", std::to_string(nVolume).c_str(), path.c_str());
    std::printf("Volume => %d\n", nVolume);
}

// Painting, labels, dragging.

void CSamplePlayerDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_bmpBack.isNull())
        painter.drawImage(QPoint(0, 0), m_bmpBack);
}

void CSamplePlayerDlg::SetLabelText(QLabel& label, const QString& strText)
{
    label.setText(strText);
    UpdateLabelStyle(label);
}

void CSamplePlayerDlg::UpdateLabelStyle(QLabel& label)
{
    // Non-empty labels sit on a slate plate, empty ones on black; the speed is red.
    const bool bSpeed = &label == &m_staticSpeed;
    if (label.text().isEmpty())
        label.setStyleSheet(QStringLiteral("QLabel { background: black; }"));
    else
        label.setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                                .arg(SkinPalette().color(QPalette::Base).name(), bSpeed ? QStringLiteral("#ff0000") : QStringLiteral("white")));
}

void CSamplePlayerDlg::mousePressEvent(QMouseEvent* pEvent)
{
    // The borderless window is dragged by any background point in the normal window. The
    // window manager or compositor moves it where it can (on Wayland nothing else may); a bare
    // X server has none, and the window moves itself.
    if (pEvent->button() == Qt::LeftButton && m_nViewMode == 1) {
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        m_bDragging = true;
        m_ptDragOffset = pEvent->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void CSamplePlayerDlg::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (m_bDragging && (pEvent->buttons() & Qt::LeftButton))
        move(pEvent->globalPosition().toPoint() - m_ptDragOffset);
}

void CSamplePlayerDlg::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        m_bDragging = false;
}

bool CSamplePlayerDlg::event(QEvent* pEvent)
{
    if (pEvent->type() == static_cast<QEvent::Type>(WM_SLIDER_CHANGED)) {
        auto* pMessage = static_cast<CCtrlMessage*>(pEvent);
        OnSliderChanged(pMessage->WParam(), pMessage->LParam());
        return true;
    }
    return QDialog::event(pEvent);
}

// Timers.

void CSamplePlayerDlg::SetTimer(int nId, int nMs)
{
    if (nId == kTimerPlayback) {
        m_timerPlayback.start(nMs);
    } else if (nId == kTimerMap) {
        m_timerMap.start(nMs);
    }
}

void CSamplePlayerDlg::KillTimer(int nId)
{
    if (nId == kTimerPlayback)
        m_timerPlayback.stop();
    else if (nId == kTimerMap)
        m_timerMap.stop();
}

bool CSamplePlayerDlg::IsTimerRunning(int nId) const
{
    if (nId == kTimerPlayback)
        return m_timerPlayback.isActive();
    if (nId == kTimerMap)
        return m_timerMap.isActive();
    return false;
}

void CSamplePlayerDlg::OnTimer(int nId)
{
    if (nId == kTimerPlayback) {
        // The position display must not fight a slider being dragged.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            UpdatePlayback();
    } else if (nId == kTimerMap) {
        if (m_bMapNavigated == 1 && m_bMapBound == 0 && m_pMapView && m_pMapView->BindScript()) {
            m_bMapBound = 1;
            HandOverToMap();
        }
    }
}

// Quit and teardown.

void CSamplePlayerDlg::OnBnClickedButtonMinimize()
{
    showMinimized();
}

void CSamplePlayerDlg::OnBnClickedButtonClose()
{
    SaveConfig();
    // Asked before anything stops: after No the recording goes on as the window shows it.
    const int nAnswer = ShowMessageBox(this, LoadLangString(IDS_QUIT_QUESTION_KO, IDS_QUIT_QUESTION_EN), LoadLangString(IDS_SELECT_KO, IDS_SELECT_EN), MB_YESNO | MB_USERICON);
    if (nAnswer != IDYES)
        return;
    m_player.Close();
    KillTimer(kTimerPlayback);
    close();
}

void CSamplePlayerDlg::done(int nResult)
{
    OnDestroy();
    QDialog::done(nResult);
}

void CSamplePlayerDlg::OnDestroy()
{
    if (m_bDestroyed || !m_bInitialised)
        return;
    m_bDestroyed = true;
    qApp->removeEventFilter(this);
    m_study.CancelTrailRead();
    if (m_pZoomDlg)
        delete m_pZoomDlg.data();
    if (m_pMapView) {
        CMapView* pView = m_pMapView;
        m_pMapView = nullptr;
        delete pView;
    }
    delete m_pMapWindow.data();
    KillTimer(kTimerMap);
    KillTimer(kTimerPlayback);
    m_player.Stop();
}

