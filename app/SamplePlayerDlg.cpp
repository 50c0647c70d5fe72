#include "app/SamplePlayerDlg.h"

#include "app/SaveFileDialog.h"
#include "app/SelectDriveDlg.h"
#include "config/OpenSettings.h"
#include "config/ViewerFolder.h"
#include "controls/CtrlMessage.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/VolumeList.h"
#include "resources/SkinBitmaps.h"
#include "views/MapView.h"
#include "views/ZoomDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Virtual-key codes of the keys the window knows.
constexpr int VK_RETURN = 13;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_DELETE = 46;
constexpr int VK_F1 = 112;
constexpr int VK_F2 = 113;
constexpr int VK_F3 = 114;
constexpr int VK_TAB = 9;
constexpr int VK_BACK = 8;
constexpr int VK_NUMPAD0 = 96;

constexpr int MB_USERICON = 0x80;

const QRect kBigPane(4, 64, 640, 360);
const QRect kSmallPane(650, 268, 320, 180);

const char* const kMapBigger = "지도 크게보기";
const char* const kMapSmaller = "지도 작게보기";

QString TimeText(std::int64_t nSeconds)
{
    return QString::asprintf("%02d:%02d:%02d", static_cast<int>(nSeconds / 3600),
                             static_cast<int>(nSeconds % 3600 / 60), static_cast<int>(nSeconds % 3600 % 60));
}

void SkinTrans(CBitmapButtonTrans& button, int nId, int nNormal, int nSelected, int nFocus, int nDisabled)
{
    button.SetDlgCtrlID(nId);
    button.SetKeyColor(MakeColorRef(0, 0, 0));
    button.LoadBitmaps(nNormal, nSelected, nFocus, nDisabled);
    button.SizeToContent();
}

} // namespace

// The virtual-key code of a Qt key, for the key table and its diagnostic line.
static int VirtualKeyOf(const QKeyEvent* pKey)
{
    const int nKey = pKey->key();
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    default: break;
    }
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return VK_F1 + (nKey - Qt::Key_F1);
    // Keypad digits have codes of their own (NumLock on), which the key table does not use.
    if ((pKey->modifiers() & Qt::KeypadModifier) && nKey >= Qt::Key_0 && nKey <= Qt::Key_9)
        return VK_NUMPAD0 + (nKey - Qt::Key_0);
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return nKey;   // letters and digits share their codes
    // Every other key (modifiers, media keys, punctuation, dead keys) has a code of its own that
    // matches nothing in the table; its low byte must never be taken for a table key.
    return 0;
}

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
    struct Named {
        QWidget* pWidget;
        int nId;
    };
    const Named named[] = {
        {&m_btnMinimize, 1000}, {&m_btnClose, 1001}, {&m_sliderPos, 1002}, {&m_sliderVolume, 1004},
        {&m_btnPrev, 1005}, {&m_btnPlay, 1006}, {&m_btnStop, 1007}, {&m_btnNext, 1008},
        {&m_btnBackward, 1009}, {&m_btnForward, 1010}, {&m_btnOpen, 1012}, {&m_listFilename, 1013},
        {&m_staticCurrent, 1014}, {&m_staticTotal, 1015}, {&m_btnSetting, 1016}, {&m_btnCapture, 1017},
        {&m_btnFullScreen, 1018}, {&m_btnMute, 1023}, {&m_btnRestore, 1025}, {&m_btnFrontRear, 1097},
        {&m_btnMapTab, 1099}, {&m_btnVideoTab, 1100}, {&m_btnMapSize, 1101}, {&m_sliderBright, 1112},
        {&m_btnPause, 1120}, {&m_btnZoom, 1121}, {&m_btnEvent, 1150}, {&m_btnParking, 1151},
        {&m_btnDriving, 1152}, {&m_btnManual, 1153}, {&m_btnAll, 1154}, {&m_graph, 1156},
        {&m_btnRearFlip, 1236}, {&m_btnBrightIcon, 1237}, {&m_staticFront, 1238}, {&m_staticRear, 1239},
        {&m_staticSpeed, 1240},
    };
    for (const Named& item : named) {
        item.pWidget->setObjectName(QString::number(item.nId));
        // Keys go to the window's key table, never to a control: nothing takes focus by click.
        if (item.pWidget != &m_listFilename)
            item.pWidget->setFocusPolicy(Qt::NoFocus);
    }

    m_staticCurrent.setText(QStringLiteral("00:00:00"));
    m_staticTotal.setText(QStringLiteral("00:00:00"));
    m_staticTotal.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_staticSpeed.setText(QStringLiteral("Km/h"));
    for (QLabel* pLabel : {&m_staticCurrent, &m_staticTotal, &m_staticSpeed}) {
        QFont font = pLabel->font();
        font.setPixelSize(11);
        pLabel->setFont(font);
        UpdateLabelStyle(*pLabel);
    }
    m_btnZoom.hide();
    m_btnBrightIcon.setEnabled(false);
    m_strMapSizeText = QString::fromUtf8(kMapBigger);

    // The ranges are in place before the preferences are read, so that they clamp the values.
    m_sliderVolume.SetPageStep(25);
    m_sliderVolume.SetSliderRange(0, 99, false);
    m_sliderBright.SetSliderRange(-5, 5, false);

    // The graph's geometry is fixed when it is attached.
    m_graph.setGeometry(30, 520, 760, 104);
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
    if (!m_strStartCard.isEmpty()) {
        m_strDrive = m_strStartCard;
        OnBnClickedButtonDriving();
    }
    if (!m_strStartFile.isEmpty()) {
        const QString strPath = QFileInfo(m_strStartFile).absoluteFilePath();
        m_nCurIndex = -1;
        for (int i = 0; i < m_listFilename.GetItemCount(); ++i) {
            if (QFileInfo(m_listFilename.GetItemText(i, 5)).absoluteFilePath() == strPath) {
                m_nCurIndex = i;
                m_listFilename.SelectOnly(i);
                break;
            }
        }
        if (!PlayFile(QFile::encodeName(strPath)))
            std::printf("Cannot play %s\n", strPath.toLocal8Bit().constData());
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
    QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    QImage img;
    if (pScreen && QGuiApplication::platformName() != QLatin1String("offscreen"))
        img = pScreen->grabWindow(0, x(), y(), width(), height()).toImage();
    if (img.isNull() || img.size() != size())
        img = grab().toImage();
    return img;
}

bool CSamplePlayerDlg::OnInitDialog()
{
    m_bInitialised = true;
    InitLanguageValue();
    setWindowIcon(QIcon(QPixmap::fromImage(m_hIcon)));
    setWindowTitle(LoadResString(402));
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

    SkinTrans(m_btnMinimize, 1000, IDB_MINIMIZE, IDB_MINIMIZE_DOWN, IDB_MINIMIZE, 0);
    SkinTrans(m_btnClose, 1001, IDB_CLOSE, IDB_CLOSE_DOWN, IDB_CLOSE, 0);
    SkinTrans(m_btnPrev, 1005, IDB_PREV, IDB_PREV_DOWN, IDB_PREV, 0);
    SkinTrans(m_btnPlay, 1006, IDB_PLAY, IDB_PLAY_DOWN, 0, 0);
    SkinTrans(m_btnStop, 1007, IDB_STOP, IDB_STOP_DOWN, IDB_STOP, 0);
    SkinTrans(m_btnNext, 1008, IDB_NEXT, IDB_NEXT_DOWN, IDB_NEXT, 0);
    SkinTrans(m_btnBackward, 1009, IDB_BACKWARD, IDB_BACKWARD_DOWN, IDB_BACKWARD, 0);
    SkinTrans(m_btnForward, 1010, IDB_FORWARD, IDB_FORWARD_DOWN, IDB_FORWARD, 0);
    SkinTrans(m_btnOpen, 1012, IDB_OPEN, IDB_OPEN_DOWN, IDB_OPEN, 0);
    SkinTrans(m_btnSetting, 1016, IDB_SETTING, IDB_SETTING_DOWN, IDB_SETTING, 0);
    SkinTrans(m_btnCapture, 1017, IDB_CAPTURE, IDB_CAPTURE_DOWN, IDB_CAPTURE, 0);
    SkinTrans(m_btnFullScreen, 1018, IDB_FULLSCREEN, IDB_FULLSCREEN_DOWN, IDB_FULLSCREEN, 0);
    SkinTrans(m_btnRestore, 1025, IDB_RESTORE, IDB_RESTORE_DOWN, IDB_RESTORE, 0);
    SkinTrans(m_btnFrontRear, 1097, IDB_FRONTREAR, IDB_FRONTREAR_DOWN, IDB_FRONTREAR, IDB_FRONTREAR_DISABLED);
    SkinTrans(m_btnMapSize, 1101, IDB_MAPSIZE, IDB_MAPSIZE_DOWN, IDB_MAPSIZE, IDB_MAPSIZE_DISABLED);
    SkinTrans(m_btnPause, 1120, IDB_PAUSE, 0, 0, 0);
    SkinTrans(m_btnZoom, 1121, IDB_ZOOM, IDB_ZOOM_DOWN, IDB_ZOOM, 0);
    SkinTrans(m_btnEvent, 1150, IDB_EVENT, IDB_EVENT_DOWN, IDB_EVENT, 0);
    SkinTrans(m_btnParking, 1151, IDB_PARKING, IDB_PARKING_DOWN, IDB_PARKING, 0);
    SkinTrans(m_btnDriving, 1152, IDB_DRIVING, IDB_DRIVING_DOWN, IDB_DRIVING, 0);
    SkinTrans(m_btnManual, 1153, IDB_MANUAL, IDB_MANUAL_DOWN, IDB_MANUAL, 0);
    SkinTrans(m_btnAll, 1154, IDB_ALL, IDB_ALL_DOWN, IDB_ALL, 0);
    SkinTrans(m_btnBrightIcon, 1237, IDB_BRIGHT_ICON, 0, 0, 0);
    // PLAY and Pause share one spot; one of them is visible at a time.
    m_btnPlay.setGeometry(244, 457, 54, 54);
    m_btnPause.setGeometry(244, 457, 54, 54);
    m_btnPlay.show();
    m_btnPause.hide();

    for (CBitmapSlider* pSlider : {&m_sliderPos, &m_sliderVolume, &m_sliderBright}) {
        const bool bPos = pSlider == &m_sliderPos;
        const QPoint pt = pSlider->pos();
        pSlider->SetChannelImages(bPos ? IDB_CHANNEL_POS : IDB_CHANNEL_SMALL,
                                  bPos ? IDB_CHANNEL_POS_ACTIVE : IDB_CHANNEL_SMALL_ACTIVE, true,
                                  SLIDER_KEY_FROM_PIXEL, 0, 0);
        pSlider->SetThumbImages(IDB_THUMB, IDB_THUMB, true, SLIDER_KEY_FROM_PIXEL, 0, 0);
        pSlider->ShowFocusRect(false, false);
        pSlider->move(pt);
    }
    m_sliderPos.SetDlgCtrlID(1002);
    m_sliderVolume.SetDlgCtrlID(1004);
    m_sliderBright.SetDlgCtrlID(1112);

    QPalette skin;
    skin.setColor(QPalette::Light, QColor(0x6a, 0x78, 0x88));
    skin.setColor(QPalette::Midlight, QColor(0x4a, 0x56, 0x64));
    skin.setColor(QPalette::Dark, QColor(0x20, 0x27, 0x30));
    skin.setColor(QPalette::Shadow, QColor(0x0a, 0x0d, 0x10));
    skin.setColor(QPalette::Button, QColor(0x23, 0x2a, 0x34));
    skin.setColor(QPalette::Window, QColor(0x1c, 0x22, 0x2a));
    m_btnMute.LoadSkin(IDB_MUTE, IDB_MUTE_DOWN, 0, 0, 0, 0, 0, 1, 0);
    m_btnRearFlip.LoadSkin(IDB_REARFLIP, IDB_REARFLIP_DOWN, 0, 0, 0, 0, 0, 1, 0);
    m_btnMapTab.LoadSkin(IDB_MAPTAB, IDB_MAPTAB_DOWN, 0, IDB_MAPTAB_DISABLED, 0, 0, 0, 0, 0);
    m_btnVideoTab.LoadSkin(IDB_VIDEOTAB, IDB_VIDEOTAB_DOWN, 0, IDB_VIDEOTAB_DISABLED, 0, 0, 0, 0, 0);
    for (CxSkinButton* pButton : {&m_btnMute, &m_btnRearFlip, &m_btnMapTab, &m_btnVideoTab})
        pButton->setPalette(skin);

    SetTimer(kTimerMap, 1000);
    qApp->installEventFilter(this);
    return true;
}

void CSamplePlayerDlg::InitControls()
{
    m_bMapNavigated = 0;
    m_bMapBound = 0;
    m_staticFront.setGeometry(4, 64, 0, 0);
    m_staticRear.setGeometry(650, 268, 0, 0);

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
    // The map lives in a window of its own over the pane, owned by this one. The browser draws
    // with OpenGL, and a window that holds it (even in a child window) when the window is made is
    // composed with OpenGL throughout, again for every picture of either pane. So this window is
    // made first, and the browser goes into the map's window.
    winId();
    m_pMapWindow = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_pMapView = new CMapView(m_pMapWindow);
    m_pMapView->setObjectName(QStringLiteral("100000"));
    m_pMapView->SetMapHost(QString::fromUtf8(szHost));
    m_pMapView->SetSilent(true);
    m_pMapView->setGeometry(kSmallPane);
    m_pMapView->setGeometry(650, 268, 0, 0);
    m_pMapView->NavigateMap(m_bMapNavigated);
    // Cleared when the view goes away, so the window never calls into a freed view.
    connect(m_pMapView, &QObject::destroyed, this, [this] { m_pMapView = nullptr; });

    m_listFilename.setGeometry(650, 65, 320, 178);
    m_listFilename.CreateColumns(IsKoreanLanguage());
    InitConfig();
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
    OnSliderChanged(1004, 0);
    OnSliderChanged(1112, 0);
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

// ---- painting, labels, dragging --------------------------------------------------------------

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
        label.setStyleSheet(bSpeed ? QStringLiteral("QLabel { background: rgb(43,52,61); color: rgb(255,0,0); }")
                                   : QStringLiteral("QLabel { background: rgb(43,52,61); color: white; }"));
}

void CSamplePlayerDlg::mousePressEvent(QMouseEvent* pEvent)
{
    // The borderless window is dragged by any background point in the normal window.
    if (pEvent->button() == Qt::LeftButton && m_nViewMode == 1) {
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

bool CSamplePlayerDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress && pWatched->isWidgetType()) {
        auto* pWidget = static_cast<QWidget*>(pWatched);
        if (IsOwnWidget(pWidget)) {
            PreTranslateMessage(VirtualKeyOf(static_cast<QKeyEvent*>(pEvent)));
            return true;
        }
    }
    // The dialog's own Enter and Esc handling never sees a key either.
    if (pEvent->type() == QEvent::ShortcutOverride && pWatched->isWidgetType()) {
        auto* pWidget = static_cast<QWidget*>(pWatched);
        if (IsOwnWidget(pWidget)) {
            pEvent->accept();
            return false;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

// ---- timers ----------------------------------------------------------------------------------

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
        if (m_bMapNavigated == 1 && m_bMapBound == 0 && m_pMapView && m_pMapView->BindScript())
            m_bMapBound = 1;
    }
}

// ---- quit and teardown -----------------------------------------------------------------------

void CSamplePlayerDlg::OnBnClickedButtonMinimize()
{
    showMinimized();
}

void CSamplePlayerDlg::OnBnClickedButtonClose()
{
    SaveConfig();
    // Asked before anything stops: after No the recording goes on as the window shows it.
    const int nAnswer = ShowMessageBox(this, LoadLangString(413, 414), LoadLangString(415, 416), MB_YESNO | MB_USERICON);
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

// ---- recording list and drive ----------------------------------------------------------------

QString CSamplePlayerDlg::CardFolder(const char* pszFolder) const
{
    const std::string root = CardRootOf(m_strDrive.toStdString());
    return QString::fromStdString(root) + QString::fromLatin1(pszFolder);
}

bool CSamplePlayerDlg::ScanFolder(const QString& strFolder)
{
    std::vector<CRecordingRow> rows;
    m_listFilename.setUpdatesEnabled(false);
    const bool bOk = ScanRecordingFolder(strFolder.toStdString(), &rows);
    if (bOk) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            m_listFilename.InsertRow(static_cast<int>(i), rows[i]);
    }
    m_listFilename.setUpdatesEnabled(true);
    return bOk;
}

void CSamplePlayerDlg::ShowCardNotFound()
{
    m_strDrive.clear();
    ShowMessageBox(this, LoadLangString(421, 422), LoadResString(402), MB_OK);
}

bool CSamplePlayerDlg::AskDrive()
{
    CSelectDriveDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return false;
    // Confirmed with nothing chosen or typed: no card, said as for a folder without one.
    if (dialog.m_strDrive.trimmed().isEmpty()) {
        ShowCardNotFound();
        return false;
    }
    m_strDrive = dialog.m_strDrive;
    return true;
}

bool CSamplePlayerDlg::SelectDrive()
{
    if (!AskDrive())
        return false;
    OnBnClickedButtonDriving();
    return true;
}

void CSamplePlayerDlg::OnBnClickedButtonOpen()
{
    if (m_strDrive.isEmpty()) {
        SelectDrive();
        return;
    }
    m_listFilename.DeleteAllItems();
    OnBnClickedButtonDriving();
}

void CSamplePlayerDlg::ShowFolderView(const char* pszFolder)
{
    // With no card remembered, the card is asked for first; cancelled, nothing is listed.
    if (m_strDrive.isEmpty() && !AskDrive())
        return;
    m_listFilename.DeleteAllItems();
    if (!ScanFolder(CardFolder(pszFolder))) {
        ShowCardNotFound();
        return;
    }
    m_listFilename.SelectOnly(0);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonDriving() { ShowFolderView("DRIVING"); }
void CSamplePlayerDlg::OnBnClickedButtonEvent() { ShowFolderView("EVENT"); }
void CSamplePlayerDlg::OnBnClickedButtonParking() { ShowFolderView("PARKING"); }
void CSamplePlayerDlg::OnBnClickedButtonManual() { ShowFolderView("USER"); }

void CSamplePlayerDlg::OnBnClickedButtonAll()
{
    if (m_strDrive.isEmpty() && !AskDrive())
        return;
    m_listFilename.DeleteAllItems();
    if (!ScanFolder(CardFolder("DRIVING"))) {
        ShowCardNotFound();
        return;
    }
    // Each scan inserts at the top: the user recordings end up first, the driving ones last.
    ScanFolder(CardFolder("EVENT"));
    ScanFolder(CardFolder("PARKING"));
    ScanFolder(CardFolder("USER"));
    m_listFilename.SelectOnly(0);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonSetting()
{
    if (IsPlayerOpen())
        OnBnClickedButtonPause();
    if (m_strDrive.isEmpty() && !AskDrive())
        return;
    // A recording left open on the card would keep the format from unmounting it.
    const CSettingsOutcome outcome =
        OpenSettings(m_strDrive.toStdString(), this, nullptr, [this] { OnBnClickedButtonStop(); });
    if (!outcome.bOpened) {
        m_strDrive.clear();
        return;
    }
    if (outcome.bFormatted) {
        if (!outcome.strDrive.empty())
            m_strDrive = QString::fromStdString(outcome.strDrive);
        OnBnClickedButtonDriving();
    }
}

// ---- playback --------------------------------------------------------------------------------

void CSamplePlayerDlg::TextDataCallback(void* pUser, const char* pszText, int nSize, int nTimeMs)
{
    static_cast<CSamplePlayerDlg*>(pUser)->OnTextData(pszText, nSize, nTimeMs);
}

void CSamplePlayerDlg::OnTextData(const char* pszText, int nSize, int nTimeMs)
{
    // Reader thread: the telemetry takes its own lock for the append.
    m_textData.OnTextData(pszText, nSize, nTimeMs);
}

void CSamplePlayerDlg::Sleep(int nMs)
{
    if (nMs > 0)
        QThread::msleep(static_cast<unsigned long>(nMs));
}

bool CSamplePlayerDlg::PlayFile(const QByteArray& path)
{
    // A recording that cannot be opened is skipped upward, row by row, until one opens or the
    // top of the list is passed.
    QByteArray strNext = path;
    bool bFirst = true;
    for (;;) {
        m_player.Pause();
        m_player.Close();
        m_textData.RemoveAll();
        m_nLastGraphSecond = 0;
        m_graph.ClearSeries(m_pSeriesX);
        m_graph.ClearSeries(m_pSeriesY);
        m_graph.ClearSeries(m_pSeriesZ);

        if (m_player.Open(strNext.constData(), 0)) {
            const int nTotal = m_player.m_nDurationMs.load() / 1000;
            m_sliderPos.SetSliderRange(0, nTotal, false);
            SetLabelText(m_staticTotal, TimeText(nTotal));
            m_nFrontPane = 1;
            m_nRearPane = 0;
            m_nMapPane = 0;
            if (m_player.GetChannelCount() < 2) {
                m_nRearPane = 0;
                m_nMapPane = 2;
            } else {
                m_nRearPane = 2;
            }
            SetTimer(kTimerPlayback, 100);
            ArrangeViews();
            m_btnPlay.hide();
            m_btnPause.show();
            m_player.Play();
            update();
            if (!bFirst) {
                // Reached by the skip: the row that opened is marked and brought into view.
                m_listFilename.EnsureVisible(m_nCurIndex);
                m_listFilename.viewport()->update();
            }
            return bFirst;
        }

        // The NEXT step, without recursion.
        if (!bFirst) {
            m_listFilename.viewport()->update();
        }
        update();
        bFirst = false;
        if (m_nCurIndex <= 0) {
            OnBnClickedButtonStop();
            return false;
        }
        if (m_nCurIndex - 1 >= m_listFilename.GetItemCount())
            return false;
        m_nCurIndex -= 1;
        strNext = m_listFilename.GetItemPath(m_nCurIndex);
        if (strNext.isEmpty())
            return false;
        m_listFilename.SelectOnly(m_nCurIndex);
    }
}

void CSamplePlayerDlg::OnBnClickedButtonPlay()
{
    if (!IsPlayerOpen()) {
        const int nCount = m_listFilename.GetItemCount();
        if (nCount == 0)
            return;
        const int nRow = m_listFilename.GetFirstSelected();
        if (nRow < 0)
            return;
        if (nRow != m_nCurIndex) {
            m_nCurIndex = nRow;
            if (!PlayFile(m_listFilename.GetItemPath(nRow)))
                return;
        }
        if (m_nCurIndex == nCount - 1)
            m_nCurIndex = -1;
    }
    m_btnPlay.hide();
    m_btnPause.show();
    m_player.Play();
    Sleep(m_nSleepAfterPlayMs);
}

void CSamplePlayerDlg::OnBnClickedButtonPause()
{
    if (!IsPlayerOpen())
        return;
    m_btnPlay.show();
    m_btnPause.hide();
    m_player.Pause();
    Sleep(m_nSleepAfterPauseMs);
}

void CSamplePlayerDlg::OnBnClickedButtonStop()
{
    m_player.Pause();
    m_player.Close();
    m_player.SeekToMs(0);
    KillTimer(kTimerPlayback);
    m_staticFront.setGeometry(4, 64, 0, 0);
    m_staticRear.setGeometry(650, 268, 0, 0);
    m_staticFront.Clear();
    m_staticRear.Clear();
    m_sliderPos.SetSliderPos(0);
    SetLabelText(m_staticCurrent, QStringLiteral("00:00:00"));
    SetLabelText(m_staticTotal, QStringLiteral("00:00:00"));
    m_nCurIndex = -1;
    m_btnPlay.show();
    m_btnPause.hide();
    m_player.Close();
    m_btnVideoTab.SetCheck(0);
    m_btnMapTab.SetCheck(0);
    m_btnRearFlip.SetCheck(0);
    m_player.SetFlipMode(1, 0); // the picture follows the button
    m_nFrontPane = m_nRearPane = m_nMapPane = 0;
    update();
}

void CSamplePlayerDlg::OnBnClickedButtonNext()
{
    if (m_nCurIndex <= 0) {
        OnBnClickedButtonStop();
        return;
    }
    if (m_nCurIndex - 1 >= m_listFilename.GetItemCount())
        return;
    m_nCurIndex -= 1;
    const QByteArray strPath = m_listFilename.GetItemPath(m_nCurIndex);
    if (strPath.isEmpty())
        return;
    m_listFilename.SelectOnly(m_nCurIndex);
    if (PlayFile(strPath))
        m_listFilename.EnsureVisible(m_nCurIndex);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonPrev()
{
    if (m_nCurIndex + 1 >= m_listFilename.GetItemCount()) {
        OnBnClickedButtonStop();
        return;
    }
    m_nCurIndex += 1;
    const QByteArray strPath = m_listFilename.GetItemPath(m_nCurIndex);
    if (strPath.isEmpty())
        return;
    m_listFilename.SelectOnly(m_nCurIndex);
    if (PlayFile(strPath))
        m_listFilename.EnsureVisible(m_nCurIndex);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonBackward()
{
    if (IsPlayerOpen() && m_player.GetPositionMs() > 11000) {
        m_player.JumpBackward(10);
        UpdatePlayback();
    }
}

void CSamplePlayerDlg::OnBnClickedButtonForward()
{
    if (IsPlayerOpen() && m_player.m_nDurationMs.load() - m_player.GetPositionMs() > 10000) {
        m_player.JumpForward(10);
        UpdatePlayback();
    }
}

void CSamplePlayerDlg::SetOutputLevel(int nVolumePos)
{
    const unsigned int nLevel = static_cast<unsigned int>(nVolumePos * 655.35);
    m_waveBox.SetVolume(nLevel | (nLevel << 16));
}

void CSamplePlayerDlg::OnBnClickedButtonMute()
{
    if (m_btnMute.GetCheck()) {
        m_waveBox.SetVolume(0);
        m_btnMute.SetCheck(1);
    } else {
        SetOutputLevel(m_sliderVolume.GetSliderPos());
        m_btnMute.SetCheck(0);
    }
}

void CSamplePlayerDlg::OnBnClickedButtonRearFlip()
{
    if (m_player.GetChannelCount() < 2) {
        m_btnRearFlip.SetCheck(0);
        return;
    }
    m_player.SetFlipMode(1, m_btnRearFlip.GetCheck() ? 1 : 0);
}

int CSamplePlayerDlg::OnSliderChanged(std::intptr_t nId, std::intptr_t)
{
    if (nId == 1002) {
        m_player.SeekToMs(m_sliderPos.GetSliderPos() * 1000);
        UpdatePlayback();
    } else if (nId == 1004) {
        const int nVolume = m_sliderVolume.GetSliderPos();
        if (nVolume > 0) {
            m_btnMute.SetCheck(0);
            SetOutputLevel(nVolume);
        } else {
            m_btnMute.SetCheck(1);
            m_waveBox.SetVolume(0);
        }
    } else if (nId == 1112) {
        const int nBright = m_sliderBright.GetSliderPos();
        m_player.SetBrightness(0, nBright);
        m_player.SetBrightness(1, nBright);
    }
    return 0;
}

void CSamplePlayerDlg::OnNMDblclkList(int nRow)
{
    const QByteArray strPath = m_listFilename.GetItemPath(nRow);
    if (nRow < 0 || strPath.isEmpty())
        return;
    m_nCurIndex = nRow;
    if (!PlayFile(strPath)) {
        // The skip upward may have opened a newer row: the index then stays on it, so the
        // advance goes on from there.
        if (!IsPlayerOpen())
            m_nCurIndex = -1;
        return;
    }
    m_btnPlay.hide();
    m_btnPause.show();
    m_nCurIndex = nRow;
    m_listFilename.SelectOnly(nRow);
    m_listFilename.setFocus();
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::ShowTimes(std::int64_t nCurrent, std::int64_t nTotal)
{
    const QString strCurrent = TimeText(nCurrent);
    const QString strTotal = TimeText(nTotal);
    if (m_staticCurrent.text() != strCurrent)
        SetLabelText(m_staticCurrent, strCurrent);
    if (m_staticTotal.text() != strTotal)
        SetLabelText(m_staticTotal, strTotal);
}

void CSamplePlayerDlg::UpdatePlayback()
{
    const std::int64_t nCur = m_player.GetPositionMs() / 1000;
    const std::int64_t nDur = m_player.m_nDurationMs.load() / 1000;
    if (IsPlayerOpen()) {
        // The recording plays to its last picture: the advance waits for the reader to reach the
        // end (below), never for a time that an unknown or rebuilt duration may not match.
        const std::int64_t nPrev = m_sliderPos.GetSliderPos();
        if (nPrev != nCur)
            m_sliderPos.SetSliderPos(static_cast<int>(nCur));
        ShowTimes(nCur, nDur);

        // The fix for the current time: the newest one, or after a backward move the one at the
        // same share of the fixes read so far.
        CGPSData gps;
        const bool bHave = m_textData.PickGPS(
            [nPrev, nCur](std::size_t n) {
                std::size_t index = n - 1;
                if (nPrev > nCur)
                    index = static_cast<std::size_t>(static_cast<double>(nCur) / static_cast<double>(nPrev) * n);
                return std::min(index, n - 1);
            },
            &gps);
        if (bHave && gps.m_bValid) {
            const QString strSpeed = QString::asprintf("%dKm/h", static_cast<int>(gps.GetSpeed()));
            if (m_staticSpeed.text() != strSpeed)
                SetLabelText(m_staticSpeed, strSpeed);
            if (m_bMapBound == 1 && m_pMapView) {
                const float fLatitude = static_cast<float>(gps.GetLatitude());
                const float fLongitude = static_cast<float>(gps.GetLongitude());
                // A hidden map already showing this position is not woken up for it: nothing
                // would change. Shown, it is centred on every tick, as the user may have moved it.
                const bool bShown = m_pMapWindow && m_pMapWindow->isVisible();
                if (bShown || !m_bMapPositionSent || fLatitude != m_fMapLatitude || fLongitude != m_fMapLongitude) {
                    m_pMapView->ShowPosition(fLatitude, fLongitude);
                    m_bMapPositionSent = true;
                    m_fMapLatitude = fLatitude;
                    m_fMapLongitude = fLongitude;
                }
            }
        }
        UpdateGSensorGraph(static_cast<int>(nCur));
        return;
    }
    // Stopped while this timer runs: the reader has reached the end of the recording, where the
    // index said or earlier (a file cut short). STOP and closing kill the timer first.
    m_player.Pause();
    m_sliderPos.SetSliderPos(static_cast<int>(nCur));
    ShowTimes(nCur, nDur);
    m_graph.ClearSeries(m_pSeriesX);
    m_graph.ClearSeries(m_pSeriesY);
    m_graph.ClearSeries(m_pSeriesZ);
    m_graph.update();
    if (m_nCurIndex > 0) {
        OnBnClickedButtonNext();
        return;
    }
    // No newer recording: the last picture stays, with the slider at the end and PLAY showing.
    KillTimer(kTimerPlayback);
    m_nCurIndex = -1;
    m_btnPlay.show();
    m_btnPause.hide();
}

void CSamplePlayerDlg::UpdateGSensorGraph(int nSecond)
{
    if (nSecond <= m_nLastGraphSecond)
        return;
    m_graph.ClearSeries(m_pSeriesX);
    m_graph.ClearSeries(m_pSeriesY);
    m_graph.ClearSeries(m_pSeriesZ);
    // Copied out under the telemetry lock, drawn without it, once for all the points.
    m_graph.SetRedraw(false);
    for (const CGSensorData& sample : m_textData.CopyGSensor()) {
        m_graph.AddPoint(m_pSeriesX, sample.m_nX + 150);
        m_graph.AddPoint(m_pSeriesY, sample.m_nY + 100);
        m_graph.AddPoint(m_pSeriesZ, sample.m_nZ + 50);
    }
    m_graph.SetRedraw(true);
    m_nLastGraphSecond = nSecond;
}

// ---- panes, full screen, capture, zoom -------------------------------------------------------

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
    if (!m_pMapView || !m_pMapWindow)
        return;
    // The map's window follows this one: over its pane while the window shows, hidden while the
    // window is hidden or minimised (a hidden browser draws nothing).
    if (m_rcMapPane.isEmpty() || !isVisible() || isMinimized()) {
        m_pMapWindow->hide();
        m_pMapView->setGeometry(650, 268, 0, 0);
        return;
    }
    const QRect rc(mapToGlobal(m_rcMapPane.topLeft()), m_rcMapPane.size());
    if (m_pMapWindow->geometry() != rc)
        m_pMapWindow->setGeometry(rc);
    if (m_pMapView->geometry() != QRect(QPoint(0, 0), rc.size()))
        m_pMapView->setGeometry(QRect(QPoint(0, 0), rc.size()));
    if (!m_pMapWindow->isVisible())
        m_pMapWindow->show();
    m_pMapWindow->raise();
}

bool CSamplePlayerDlg::IsOwnWidget(const QWidget* pWidget) const
{
    return pWidget == this || isAncestorOf(pWidget) || (m_pMapWindow && pWidget->window() == m_pMapWindow);
}

void CSamplePlayerDlg::moveEvent(QMoveEvent* pEvent)
{
    QDialog::moveEvent(pEvent);
    if (!m_rcMapPane.isEmpty())
        PlaceMapView();
}

void CSamplePlayerDlg::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange)
        PlaceMapView();
}

void CSamplePlayerDlg::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    PlaceMapView();
}

void CSamplePlayerDlg::hideEvent(QHideEvent* pEvent)
{
    QDialog::hideEvent(pEvent);
    if (m_pMapWindow)
        m_pMapWindow->hide();
}

void CSamplePlayerDlg::ArrangeViews()
{
    const int ch = m_player.GetChannelCount();
    m_btnMapTab.SetCheck(0);
    m_btnMapTab.setEnabled(true);
    m_btnMapSize.setEnabled(true);
    m_btnVideoTab.setEnabled(true);
    if (ch == 1) {
        m_btnFrontRear.setEnabled(false);
        m_btnVideoTab.setEnabled(false);
        m_btnMapTab.setEnabled(false);
    } else if (ch > 1) {
        m_btnFrontRear.setEnabled(true);
        if (m_nViewMode == 1) {
            m_btnVideoTab.setEnabled(true);
            m_btnMapTab.setEnabled(true);
            m_btnMapSize.setEnabled(true);
        }
    }

    if (m_nViewMode == 1) {
        if (m_nFrontPane == 0) {
            m_staticFront.hide();
            m_btnVideoTab.SetCheck(0);
        } else if (m_nFrontPane == 1) {
            MovePicture(m_staticFront, kBigPane);
        } else if (m_nFrontPane == 2) {
            MovePicture(m_staticFront, kSmallPane);
            m_btnVideoTab.SetCheck(1);
        }
        if (ch > 1) {
            if (m_nRearPane == 0) {
                m_staticRear.hide();
                HideMapView();
                m_btnVideoTab.SetCheck(0);
            } else if (m_nRearPane == 1) {
                MovePicture(m_staticRear, kBigPane);
            } else if (m_nRearPane == 2) {
                MovePicture(m_staticRear, kSmallPane);
                m_btnVideoTab.SetCheck(1);
            }
        } else {
            m_staticRear.hide();
        }
        if (m_nMapPane == 0) {
            HideMapView();
            m_strMapSizeText = QString::fromUtf8(kMapBigger);
            m_btnMapTab.SetCheck(0);
        } else if (m_nMapPane == 1) {
            MoveMapView(kBigPane);
            if (m_nFrontPane == 2) {
                m_btnVideoTab.SetCheck(1);
                m_btnMapTab.SetCheck(0);
            } else if (m_nRearPane == 2) {
                m_btnVideoTab.SetCheck(0);
                m_btnMapTab.SetCheck(1);
            }
            m_btnVideoTab.update();
            m_btnMapTab.update();
            m_strMapSizeText = QString::fromUtf8(kMapSmaller);
        } else if (m_nMapPane == 2) {
            MoveMapView(kSmallPane);
            m_btnMapTab.SetCheck(1);
            m_strMapSizeText = QString::fromUtf8(kMapBigger);
        }
        m_btnMapSize.setText(m_strMapSizeText);
    } else {
        // Placed every time: STOP shrinks the pictures to nothing, and a recording started in
        // full screen must not play into a black screen.
        for (CPictureStatic* pPicture : {&m_staticFront, &m_staticRear}) {
            if (pPicture->geometry() != FullScreenPicture())
                pPicture->setGeometry(FullScreenPicture());
        }
        m_staticFront.setVisible(m_nFrontPane == 1);
        m_staticRear.setVisible(m_nRearPane == 1);
        HideMapView();
    }
    PlaceMapView();
    update();
    Sleep(m_nSleepAfterArrangeMs);
}

QRect CSamplePlayerDlg::FullScreenPicture() const
{
    const int W = width();
    const int H = height();
    if (W >= 1280 && H >= 829)
        return QRect((W - 1280) / 2, (H - 829) / 2 + 29, 1280, 720);
    return QRect(0, 29, W, H - 109);
}

void CSamplePlayerDlg::LayoutControls(int nMode)
{
    auto place = [](QWidget& widget, int x, int y, int w, int h, bool bShow = true) {
        widget.setGeometry(x, y, w, h);
        widget.setVisible(bShow);
    };
    if (nMode == 1) {
        place(m_graph, 30, 520, 760, 104);
        place(m_btnOpen, 28, 470, 30, 30);
        place(m_btnStop, 82, 470, 30, 30);
        place(m_btnPrev, 136, 470, 30, 30);
        place(m_btnBackward, 190, 470, 30, 30);
        m_btnPlay.setGeometry(244, 457, 54, 54);
        m_btnPause.setGeometry(244, 457, 54, 54);
        place(m_btnForward, 322, 470, 30, 30);
        place(m_btnNext, 376, 470, 30, 30);
        place(m_btnZoom, 430, 470, 30, 30);
        place(m_btnCapture, 484, 470, 30, 30);
        place(m_btnSetting, 538, 470, 30, 30);
        place(m_btnRearFlip, 592, 470, 30, 30);
        place(m_btnMute, 679, 470, 30, 30);
        place(m_btnBrightIcon, 820, 470, 30, 30);
        place(m_sliderPos, 92, 432, 410, 16);
        place(m_sliderVolume, 719, 477, 81, 16);
        place(m_sliderBright, 860, 477, 81, 16);
        place(m_staticCurrent, 25, 433, 56, 14);
        place(m_staticTotal, 495, 433, 56, 14);
        place(m_staticSpeed, 580, 433, 56, 14);
        place(m_btnMinimize, 892, 5, 25, 25);
        place(m_btnFullScreen, 919, 5, 25, 25);
        place(m_btnClose, 946, 5, 25, 25);
        place(m_btnFrontRear, 325, 39, 161, 24);
        place(m_btnMapSize, 486, 39, 161, 24);
        place(m_btnVideoTab, 649, 246, 161, 24);
        place(m_btnMapTab, 810, 246, 161, 24);
        place(m_btnDriving, 649, 39, 65, 24);
        place(m_btnEvent, 714, 39, 65, 24);
        place(m_btnParking, 779, 39, 64, 24);
        place(m_btnManual, 843, 39, 64, 24);
        place(m_btnAll, 907, 39, 64, 24);
        m_listFilename.show();
        m_btnRestore.hide();
        for (CBitmapSlider* pSlider : {&m_sliderPos, &m_sliderVolume, &m_sliderBright})
            pSlider->update();
    } else {
        const int W = width();
        const int H = height();
        m_graph.hide();
        const QRect rcPicture = FullScreenPicture();
        m_staticFront.setGeometry(rcPicture);
        m_staticRear.setGeometry(rcPicture);
        place(m_btnClose, W - 45, 10, 25, 25);
        place(m_btnRestore, W - 72, 10, 25, 25);
        place(m_btnMinimize, W - 99, 10, 25, 25);
        place(m_btnFrontRear, W - 300, 10, 161, 24);
        place(m_btnNext, W - 104, H - 40, 30, 30);
        place(m_btnForward, W - 158, H - 40, 30, 30);
        m_btnPlay.setGeometry(W - 236, H - 53, 54, 54);
        m_btnPause.setGeometry(W - 236, H - 53, 54, 54);
        place(m_btnBackward, W - 290, H - 40, 30, 30);
        place(m_btnPrev, W - 344, H - 40, 30, 30);
        place(m_btnStop, W - 398, H - 40, 30, 30);
        place(m_sliderPos, 55, H - 50, 390, 16);
        place(m_sliderBright, W - 165, H - 90, 81, 16);
        place(m_sliderVolume, W - 306, H - 90, 81, 16);
        place(m_btnBrightIcon, W - 205, H - 97, 30, 30);
        place(m_btnMute, W - 366, H - 97, 30, 30);
        place(m_staticCurrent, 55, H - 25, 60, 12);
        place(m_staticTotal, 370, H - 25, 60, 12);
        place(m_staticSpeed, 470, H - 25, 60, 12);
        place(m_btnOpen, W - 50, H - 40, 30, 30, false);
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
    resize(size);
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
    int& F = m_nFrontPane;
    int& R = m_nRearPane;
    if (m_nMapPane == 0) {
        if (F == 1) { F = 2; R = 1; }
        else if (F == 2) { F = 1; R = 2; }
    } else if (m_nMapPane == 1) {
        if (F == 2) { F = 0; R = 2; }
        else if (R == 2) { R = 0; F = 2; }
    } else if (m_nMapPane == 2) {
        if (F == 1) { F = 0; R = 1; }
        else if (R == 1) { R = 0; F = 1; }
    }
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonMapSize()
{
    const int ch = m_player.GetChannelCount();
    int& F = m_nFrontPane;
    int& R = m_nRearPane;
    int& M = m_nMapPane;
    if (ch >= 2) {
        if (M != 1) {
            M = 1;
            if (F == 1) { F = 2; R = 0; }
            else if (R == 1) { R = 2; F = 0; }
        } else {
            M = 2;
            if (F == 2) { F = 1; R = 0; }
            else if (R == 2) { R = 1; F = 0; }
        }
    } else if (M != 1) {
        F = 2; M = 1; R = 0;
    } else {
        M = 2; F = 1;
    }
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonVideoTab()
{
    if (m_player.GetChannelCount() < 2) {
        ArrangeViews();
        return;
    }
    m_btnVideoTab.SetCheck(1);
    m_btnMapTab.SetCheck(0);
    if (m_nMapPane == 1) {
        m_nFrontPane = 1; m_nRearPane = 2; m_nMapPane = 0;
    } else {
        if (m_nFrontPane == 1) m_nRearPane = 2;
        else if (m_nRearPane == 1) m_nFrontPane = 2;
        m_nMapPane = 0;
    }
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonMapTab()
{
    if (m_player.GetChannelCount() < 2) {
        ArrangeViews();
        return;
    }
    m_btnVideoTab.SetCheck(0);
    m_btnMapTab.SetCheck(1);
    if (m_nMapPane == 1) {
        m_nRearPane = 2; m_nFrontPane = 0;
    } else {
        m_nMapPane = 2;
        if (m_nFrontPane == 2) m_nFrontPane = 0;
        if (m_nRearPane == 2) m_nRearPane = 0;
    }
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonFullScreen()
{
    if (QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen())
        setGeometry(pScreen->availableGeometry());
    showMaximized();
    m_nViewMode = 2;
    m_bmpBack = QImage();
    if (m_nMapPane == 1)
        OnBnClickedButtonMapSize();
    if (!IsPlayerOpen()) {
        SetLabelText(m_staticCurrent, QStringLiteral("00:00:00"));
        SetLabelText(m_staticTotal, QStringLiteral("00:00:00"));
    }
    LayoutControls(2);
    ArrangeViews();
}

void CSamplePlayerDlg::OnBnClickedButtonRestore()
{
    showNormal();
    m_nViewMode = 1;
    if (!IsPlayerOpen()) {
        SetLabelText(m_staticCurrent, QStringLiteral("00:00:00"));
        SetLabelText(m_staticTotal, QStringLiteral("00:00:00"));
    }
    LayoutControls(1);
    LoadBackground();
    ArrangeViews();
}

// The files a capture writes for the name chosen in the save dialog: the name less its ".jpg"
// (any case), with "_front.jpg" and "_rear.jpg". Any other extension is part of the name.
QString CSamplePlayerDlg::CaptureBase(const QString& strChosen)
{
    if (strChosen.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        return strChosen.left(strChosen.size() - 4);
    return strChosen;
}

void CSamplePlayerDlg::OnBnClickedButtonCapture()
{
    if (!IsPlayerOpen())
        return;
    // Without a card (a recording given on the command line) the dialog opens in the
    // recording's own folder.
    QString strFolder;
    if (m_strDrive.isEmpty()) {
        const std::string strPath = m_player.GetPath();
        strFolder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(strPath))).absolutePath();
    }
    m_player.Pause();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString strName = QString::asprintf("Capture_%d%d%d_%d%d%d.jpg", date.year(), date.month(), date.day(),
                                              time.hour(), time.minute(), time.second());
    const QString strChosen = AskSaveFileName(this, strName, QStringLiteral("jpeg file (*.jpg)|*.jpg||"), strFolder);
    if (!strChosen.isEmpty()) {
        const QString strBase = CaptureBase(strChosen);
        const int nChannels = m_player.GetChannelCount() > 1 ? 2 : 1;
        for (int nChannel = 0; nChannel < nChannels; ++nChannel) {
            const QString strFile = strBase + (nChannel == 0 ? QStringLiteral("_front.jpg") : QStringLiteral("_rear.jpg"));
            // The name chosen in the dialog is never written: the question is asked about each
            // file that would really be replaced.
            if (QFileInfo::exists(strFile) &&
                ShowMessageBox(this, LoadLangString(500, 501).arg(strFile), LoadResString(402),
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
                continue;
            if (!m_player.Capture(nChannel, QFile::encodeName(strFile).constData()))
                ShowMessageBox(this, LoadLangString(502, 503).arg(strFile), LoadResString(402), MB_OK | MB_ICONERROR);
        }
    }
    m_btnPlay.hide();
    m_btnPause.show();
    m_player.Play();
    update();
}

void CSamplePlayerDlg::OnBnClickedButtonZoom()
{
    if (!m_pZoomDlg)
        m_pZoomDlg = new CZoomDlg(nullptr);
    m_pZoomDlg->MoveWindow(850, 465, 425, 330);
    m_pZoomDlg->show();
    m_pZoomDlg->update();
}

// ---- keys ------------------------------------------------------------------------------------

bool CSamplePlayerDlg::PreTranslateMessage(int nVirtualKey)
{
    if (nVirtualKey == 0)
        return true; // a key without a code in the table does nothing
    std::printf("Press Button => %d\n", nVirtualKey);
    switch (nVirtualKey) {
    case VK_RETURN:
        if (m_nViewMode == 1)
            OnBnClickedButtonFullScreen();
        else
            OnBnClickedButtonRestore();
        break;
    case VK_SPACE:
        if (m_btnPlay.isVisible())
            OnBnClickedButtonPlay();
        else
            OnBnClickedButtonPause();
        break;
    case VK_PRIOR: OnBnClickedButtonNext(); break;
    case VK_NEXT: OnBnClickedButtonPrev(); break;
    case VK_LEFT:
        std::printf("Press Button => VK_LEFT\n");
        OnBnClickedButtonBackward();
        break;
    case VK_UP:
        std::printf("Press Button => VK_UP\n");
        m_sliderVolume.SetSliderPos(std::min(m_sliderVolume.GetSliderPos() + 5, 99));
        break;
    case VK_RIGHT:
        std::printf("Press Button => VK_RIGHT\n");
        OnBnClickedButtonForward();
        break;
    case VK_DOWN:
        std::printf("Press Button => VK_DOWN\n");
        m_sliderVolume.SetSliderPos(std::max(m_sliderVolume.GetSliderPos() - 5, 0));
        break;
    case VK_F2: OnBnClickedButtonOpen(); break;
    case VK_F3: OnBnClickedButtonSetting(); break;
    default: break;
    }
    std::fflush(stdout);
    return true;
}
