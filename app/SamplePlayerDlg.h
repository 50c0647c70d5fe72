#pragma once
// The viewer's main window: a frameless skinned window of 975×635 with the picture panes, the
// recording list, the playback buttons and sliders, the time and speed labels, the G-sensor graph
// and the map. It owns the playback engine objects and drives the player by polling it.
// One class over several files, one per concern (each section below names its file): the core
// and preferences, the list and card, playback and the tick, panes and full screen, keys,
// capture. The controls' ids, pictures and places are the table in resources/WindowControls.def.

#include "app/ArchiveTools.h"
#include "app/EvidenceTools.h"
#include "app/PaneLayout.h"
#include "app/PictureStatic.h"
#include "app/RecordingListCtrl.h"
#include "app/StudyTools.h"
#include "controls/BitmapButtonTrans.h"
#include "controls/BitmapSlider.h"
#include "controls/SkinButton.h"
#include "engine/Decoder.h"
#include "engine/ESVMediaPlayer.h"
#include "engine/WaveBox.h"
#include "evidence/ClipExport.h"
#include "evidence/EventScan.h"
#include "library/DisplayUnits.h"
#include "library/RecordingScan.h"
#include "media/AVIExtractor.h"
#include "media/TextData.h"
#include "views/GraphStatic.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CMapView;
class QMenu;
class CZoomDlg;
class CEventListDlg;
class CGSensorTimeline;

class CSamplePlayerDlg : public QDialog {
    Q_OBJECT
public:
    // Timer ids and periods.
    static constexpr int kTimerPlayback = 100;
    static constexpr int kTimerMap = 101;
    static constexpr int kWindowWidth = 975;
    static constexpr int kWindowHeight = 635;

    // soundDevice: the ALSA device the audio output opens (null plays nothing).
    explicit CSamplePlayerDlg(QWidget* pParent = nullptr, const char* pszSoundDevice = "default");
    ~CSamplePlayerDlg() override;

    // Runs start-up and the modal loop; the window is torn down when it returns.
    int DoModal();
    // Start-up without a modal loop (the window is shown; for tests and embedding).
    bool Create();

    // What the command line asked for at start-up, as the file system's bytes: a card folder to
    // list, a recording to play (listed with its card folder when it lies in one).
    void SetStartCard(const std::string& strCard) { m_strStartCard = strCard; }
    void SetStartFile(const std::string& strFile) { m_strStartFile = strFile; }
    void RunStartActions();
    // After start-up, waits nMs, saves a picture of the window to strPath and closes the window
    // without the quit question (for demonstrations without a person at the screen).
    void SetStartScreenshot(const QString& strPath, int nMs) { m_strScreenshot = strPath; m_nScreenshotMs = nMs; }
    // The window as it is on the screen, the map's child window included.
    QImage GrabWindow();

    // Plays a recording as a double click on its list row does (the row need not be listed).
    bool PlayFile(const QByteArray& path);
    // One tick of playback: the position, the labels, the automatic advance.
    void UpdatePlayback();
    void UpdateGSensorGraph(int nSecond);
    // "HH:MM:SS" of a number of seconds.
    static QString TimeText(std::int64_t nSeconds);
    // The position and length of what plays: over the whole trip for a trip.
    std::int64_t PlaybackPositionMs();
    bool IsPlayerOpen() const { return m_player.m_nState.load() == CESVMediaPlayer::kStateOpen; }
    // A picture of the open recording is on screen: playing, paused, or after its end. The
    // tools that name a moment (marks, clip, still, track, capture, steps) work then.
    bool HasPictureOnScreen() const { return IsPlayerOpen() || m_player.HasPicture(); }

    // The layout of the normal window (1) or full screen (2), the panes' places, and where the
    // big picture goes in full screen for the window's present size.
    void LayoutControls(int nMode);
    PaneState GetPaneState() const;
    QRect FullScreenPicture() const;
    // Both cameras large, side by side (a picture on screen only).
    bool IsBothLarge() const;

    // Right-click menus (SamplePlayerDlgMenus.cpp): built fresh each time, for the tests to read.
    QMenu* BuildPaneMenu();
    QMenu* BuildListMenu(int nRow);

    // The span E exports from the recording playing: the marks, else the 10 s around the position.
    bool EvidenceSpan(std::int64_t* pFromMs, std::int64_t* pToMs);
    // For the tests: the marks of the recording on screen (-1: none), the export running or last
    // run and what the last clip export said; progress shows for exports longer than nMs.
    std::int64_t EvidenceMarkMs(bool bEnd) { return m_evidence.MarkMs(m_player.GetPath(), bEnd); }
    CEvidenceJob* EvidenceJob() const { return m_evidence.Job(); }
    const CClipResult& LastClipResult() const { return m_evidence.LastClipResult(); }
    void SetProgressDelayMs(int nMs) { m_evidence.SetProgressDelayMs(nMs); }
    // The key list's rows in the window's language: key, what it does.
    static std::vector<std::pair<QString, QString>> KeyListRows();

    // Timers (SamplePlayerDlg.cpp).
    bool IsTimerRunning(int nId) const;
    void KillTimer(int nId);

    static std::string ConfigPath();

private:
    // What the tests read that no control shows (tests/app/WindowTestView.h).
    friend class CWindowTestView;

    bool OnInitDialog();

    // Preferences (SamplePlayerDlg.cpp).
    void InitConfig();
    void SaveConfig();

    // Recording list and drive (SamplePlayerDlgList.cpp).
    bool ScanFolder(const std::string& strFolder);
    bool SelectDrive();
    void OnBnClickedButtonOpen();
    void OnBnClickedButtonDriving();
    void OnBnClickedButtonEvent();
    void OnBnClickedButtonParking();
    void OnBnClickedButtonManual();
    void OnBnClickedButtonAll();
    void OnBnClickedButtonSetting();

    // Playback and the tick (SamplePlayerDlgPlayback.cpp).
    // Marks list row nRow when its recording at path was repaired on reading.
    void ShowRepairOfRow(int nRow, const QByteArray& path);
    void FollowPictureAfterEnd();
    void OnBnClickedButtonPlay();
    void OnBnClickedButtonPause();
    void OnBnClickedButtonStop();
    void OnBnClickedButtonNext();
    void OnBnClickedButtonPrev();
    void OnBnClickedButtonBackward();
    void OnBnClickedButtonForward();
    void OnBnClickedButtonMute();
    void OnBnClickedButtonRearFlip();
    int OnSliderChanged(std::intptr_t nId, std::intptr_t nPosition);
    void OnNMDblclkList(int nRow);
    void ShowTimes(std::int64_t nCurrent, std::int64_t nTotal);
    void SetOutputLevel(int nVolumePos);
    // The other rooms' way into playback (the events list, the event keys, the whole-recording
    // graph): a recording opened and paused on the picture of llMs (its list row marked when it is
    // listed), and the open recording moved to llMs, paused there when paused, playing on from
    // there when playing.
    bool OpenRecordingAt(const std::string& strPath, std::int64_t llMs);
    void MoveToMoment(std::int64_t llMs);
    bool IsPlaybackPaused() const;
    // Pauses on the picture of llMs of the open recording.
    void LandPaused(std::int64_t llMs);

    // Panes, full screen, zoom (SamplePlayerDlgPanes.cpp).
    void ArrangeViews();
    void SetPaneState(const PaneState& state);
    void LoadBackground();
    void OnBnClickedButtonChangeView();
    void OnBnClickedButtonMapSize();
    void OnBnClickedButtonVideoTab();
    void OnBnClickedButtonMapTab();
    void OnBnClickedButtonFullScreen();
    void OnBnClickedButtonRestore();
    void OnBnClickedButtonZoom();
    // Capture (SamplePlayerDlgCapture.cpp).
    void OnBnClickedButtonCapture();
    static QString CaptureBase(const QString& strChosen);
    // Where the save dialogs open: the recording's own folder when no card is chosen.
    QString SaveDialogFolder();
    // True when strFile does not exist or the user agrees to replace it.
    bool MayReplace(const QString& strFile);

    // Quit and teardown (SamplePlayerDlg.cpp).
    void OnBnClickedButtonClose();
    void OnBnClickedButtonMinimize();
    void OnDestroy();

    // Right-click menus (SamplePlayerDlgMenus.cpp).
    void ShowPaneMenu(const QPoint& ptGlobal);
    void ShowListMenu(const QPoint& ptGlobal, int nRow);
    // A menu in the skin's colours, deleted when closed.
    QMenu* MakeSkinMenu();

    // Evidence tools (SamplePlayerDlgEvidence.cpp, app/EvidenceTools.h): marks (I, O), clip
    // export (E), captioned still (S), track export (T); exports run off the window's thread.
    void AddEvidencePaneEntries(QMenu& menu);
    void AddEvidenceListEntries(QMenu& menu, int nRow);
    void OnEvidenceSetMark(bool bEnd);
    void OnEvidenceExportClip();
    void OnEvidenceExportShared();
    void OnEvidenceStill();
    void OnEvidenceTrack();
    // bShare: the video anyone can watch (both cameras in one picture, captioned) instead of the clip.
    void ExportRecordings(const std::vector<std::string>& arrSources, std::int64_t llFromMs, std::int64_t llToMs,
                          bool bShare = false);
    void ExportTrack(const std::vector<std::string>& arrSources);
    // The recordings of the row's trip, oldest first (the row alone when it has no trip).
    std::vector<std::string> TripOfRow(int nRow);
    bool EvidenceBusy();


    // Study tools (SamplePlayerDlgStudy.cpp over app/StudyTools.h): steps, speeds, both cameras
    // large, trips, the shown time zone and speed unit. Steps, the position and seeks over a trip
    // are playback's (SamplePlayerDlgPlayback.cpp), both cameras large the panes'.
    void AddStudyPaneEntries(QMenu& menu);
    // The study keys (, . [ ] B G); other keys are left alone.
    void OnStudyKey(int nVirtualKey);
    // One picture (or nPictures) back or forward in both panes; playback pauses first.
    void StepPictures(int nPictures);
    // Playing speed in percent (CESVMediaPlayer::kSpeeds); nSteps moves through them.
    bool SetPlaySpeed(int nPercent);
    void ChangePlaySpeed(int nSteps);
    void SetBothLarge(bool bOn);
    // Start-up of the study tools: the shown units from config.cfg, the speed label.
    void InitStudy();
    // The shown time zone and speed unit, kept in config.cfg.
    void SetDisplayUnits(const CDisplayUnits& units);
    const CDisplayUnits& GetDisplayUnits() const;
    // The position label's text: whole seconds, or milliseconds while stepping.
    QString PositionText(std::int64_t nSeconds);
    QString SpeedLabelText(double fKmh) const;
    // The speed unit alone, for the label before the first fix.
    QString SpeedUnitText() const;
    // Where the playing speed shows: over a picture's lower right corner, away from 1×.
    void PlacePlaySpeedLabel();
    // Trips: one list row per trip (key G); a trip row plays its recordings one after another.
    void SetTripRows(bool bOn);
    bool IsTripRows() const;
    std::int64_t PlaybackDurationMs();
    void SeekPlayback(int nMs);

    // Events (SamplePlayerDlgEvents.cpp): the card's events list (L), the open recording's events
    // as slider marks with keys to the next and previous (N, P), the whole-recording graph (W).
    void AddEventsPaneEntries(QMenu& menu);
    void AddEventsListEntries(QMenu& menu);
    void OnEventsKey(int nVirtualKey);
    void ShowEventList();
    // g_event_threshold and brake_kmh_per_s of config.cfg; a missing or bad value gives the default.
    static CEventThresholds ReadEventThresholds();
    // The card's recordings, or the list's when no card is chosen.
    std::vector<std::string> EventScanPaths();
    void JumpToEvent(int nDirection);
    void SetWholeGraph(bool bOn);
    bool IsWholeGraph() const { return m_bWholeGraph; }
    // From the tick: reads the events and samples of the recording on screen when it changes.
    void FollowRecordingEvents();
    void ShowRecordingEvents();
    struct SRecordingRead {
        std::mutex mutex;
        bool bDone = false;
        std::atomic<bool> bCancelled{false};
        CRecordingTelemetry telemetry;
        std::vector<CFoundEvent> events;
    };
    std::shared_ptr<SRecordingRead> m_pRecordingRead;
    std::string m_strRecordingEventsPath;   // the recording the events below belong to
    CRecordingTelemetry m_recordingTelemetry;
    std::vector<CFoundEvent> m_arrRecordingEvents;
    bool m_bWholeGraph = false;
    QPointer<CEventListDlg> m_pEventListDlg;
    CGSensorTimeline* m_pGraphWhole = nullptr; // over the graph, owned by it; made on first use

    // Keys (SamplePlayerDlgKeys.cpp): true when consumed (every key press is).
    bool PreTranslateMessage(int nVirtualKey);
    // Keys that reach a control: once Tab has moved the focus (through the list and the buttons),
    // Space presses the focused button and Up and Down move through the list (Enter plays its row).
    bool PassKeyToFocus(int nQtKey) const;
    // Esc: closes what is open on top (key list, magnifier), else leaves full screen, else the
    // focus moved by Tab.
    void OnEscape();
    // The key list (SamplePlayerDlgKeyList.cpp): F1 and the big picture's menu show it; every
    // button's tooltip names its key from the same list.
    void ShowKeyList();
    void ApplyKeyTips();
    void SetTabOrder();
    void ShowFocusFrame();
    QPointer<QDialog> m_pKeyListDlg;
    QWidget* m_pFocusFrame = nullptr;
    bool m_bKeyboardFocus = false;   // Tab moved the focus: keys go to the focused control
    // Timers (SamplePlayerDlg.cpp).
    void OnTimer(int nId);
    void SetTimer(int nId, int nMs);

    static void TextDataCallback(void* pUser, const char* pszText, int nSize, int nTimeMs);
    void OnTextData(const char* pszText, int nSize, int nTimeMs);

    // The control with id nId (resources/WindowControls.def), or null.
    QWidget* ControlWidget(int nId);

    // Members, in the window's order.
    CBitmapButtonTrans m_btnPause;
    int m_nLastGraphSecond = 0;
    CESVMediaPlayer m_player;
    CDecoder m_decoder;
    CAVIExtractor m_aviExtractor;
    CWaveBox m_waveBox;
    CPictureStatic m_staticFront;
    CPictureStatic m_staticRear;
    int m_nViewMode = 1;
    int m_nFrontPane = 0;
    int m_nRearPane = 0;
    int m_nMapPane = 0;
    std::string m_strDrive;   // the card: a drive entry or a folder, as the file system's bytes
    CTextData m_textData;
    QPointer<CZoomDlg> m_pZoomDlg;
    CBitmapSlider m_sliderPos;
    CBitmapSlider m_sliderVolume;
    CBitmapSlider m_sliderBright;
    QLabel m_staticTotal;
    QLabel m_staticCurrent;
    CBitmapButtonTrans m_btnSetting;
    CBitmapButtonTrans m_btnCapture;
    CBitmapButtonTrans m_btnZoom;
    CBitmapButtonTrans m_btnFullScreen;
    CBitmapButtonTrans m_btnMinimize;
    CBitmapButtonTrans m_btnClose;
    CBitmapButtonTrans m_btnPrev;
    CBitmapButtonTrans m_btnPlay;
    CBitmapButtonTrans m_btnStop;
    CBitmapButtonTrans m_btnNext;
    CBitmapButtonTrans m_btnOpen;
    CBitmapButtonTrans m_btnBrightIcon;
    CRecordingListCtrl m_listFilename;
    int m_nCurIndex = -1;
    CBitmapButtonTrans m_btnRestore;
    CxSkinButton m_btnMute;
    CBitmapButtonTrans m_btnFrontRear;
    CxSkinButton m_btnMapTab;
    CxSkinButton m_btnVideoTab;
    CxSkinButton m_btnRearFlip;
    CBitmapButtonTrans m_btnForward;
    CBitmapButtonTrans m_btnBackward;
    CBitmapButtonTrans m_btnMapSize;
    CMapView* m_pMapView = nullptr;
    QPointer<QWidget> m_pMapWindow;   // the map's own window, a child window in its pane
    QString m_strMapHost;             // the "map_host" setting, for the view made on first show
    QImage m_bmpBack;
    CBitmapButtonTrans m_btnDriving;
    CBitmapButtonTrans m_btnEvent;
    CBitmapButtonTrans m_btnParking;
    CBitmapButtonTrans m_btnManual;
    CBitmapButtonTrans m_btnAll;
    CGraphStatic m_graph;
    CGraphSeries* m_pSeriesX = nullptr;
    CGraphSeries* m_pSeriesY = nullptr;
    CGraphSeries* m_pSeriesZ = nullptr;
    QImage m_hIcon;
    QLabel m_staticSpeed;
    int m_bMapNavigated = 0;
    int m_bMapBound = 0;

    // The map size button's window text ("지도 크게보기" / "지도 작게보기").
    QString m_strMapSizeText;
    // Sleeps after commanding the player (tests may shorten them).
    int m_nSleepAfterPauseMs = 300;
    int m_nSleepAfterPlayMs = 500;
    int m_nSleepAfterArrangeMs = 50;

protected:
    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void done(int nResult) override;

private:
    void InitControls();
    void SkinControls();
    void ConnectMenus();
    // Marks the row m_nCurIndex and plays it (NEXT and PRE).
    void PlayCurrentRow();
    void ShrinkPictures();
    static QString MapSizeText(bool bSmaller);
    void SetLabelText(QLabel& label, const QString& strText);
    void UpdateLabelStyle(QLabel& label);
    void ShowCardNotFound();
    bool AskDrive();
    void ShowFolderView(const char* pszFolder);
    std::string CardFolder(const char* pszFolder) const;
    void MovePicture(CPictureStatic& picture, const QRect& rc);
    void HideMapView();
    void MoveMapView(const QRect& rc);
    void PlaceMapView();
    // Makes the map's window a child window of this one (again, after Qt made it anew).
    void AttachMapWindow();
    void CreateMapView();
    void HandOverToMap();
    void FinishRestore();
    static bool IsWaylandSession();
    bool IsOwnWidget(const QWidget* pWidget) const;
    // The map's window is on the screen (this window shown and not minimised).
    bool IsMapShown() const;
    // Keeps m_ptPointer: where the pointer was last over this window or the map's.
    void TrackPointer(QObject* pWatched, QMouseEvent* pEvent);
    void Sleep(int nMs);

    QTimer m_timerPlayback;
    QTimer m_timerMap;
    std::string m_strStartCard;
    std::string m_strStartFile;
    QString m_strScreenshot;
    int m_nScreenshotMs = 0;
    bool m_bInitialised = false;
    bool m_bDestroyed = false;
    bool m_bDragging = false;
    // The pointer's last place over this window, in its coordinates (the zoom window's centre
    // where the screen cannot be read); until it is known, the big pane's centre.
    QPoint m_ptPointer = kBigPaneRect.center();
    // Left full screen; the normal layout waits for the compositor's normal size.
    bool m_bRestorePending = false;
    QPoint m_ptDragOffset;
    // Where the map shows in the window; empty while it is hidden.
    QRect m_rcMapPane;
    // The car's last position, kept for the map; sent when the map has it.
    bool m_bMapPositionKept = false;
    bool m_bMapPositionSent = false;
    float m_fMapLatitude = 0;
    float m_fMapLongitude = 0;
    // After the controls it refers to.
    CStudyTools m_study{*this, m_player, m_listFilename, m_staticCurrent};
    CEvidenceTools m_evidence;
    // The card archive (ArchiveTools.cpp): "Save card to PC..." and the list's marks.
    CArchiveTools m_archive{*this, m_listFilename, ConfigPath(), [this] { return m_strDrive; }};
};
