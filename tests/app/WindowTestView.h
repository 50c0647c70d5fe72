#pragma once
// The one way the window tests reach inside the viewer window, for what no control shows: the
// player (its position in milliseconds, its path, its speed), the row playing, the card chosen,
// the recording's read data, the map's state, the sound output's level, the decoders' settings
// and the windows the window opens on top. The window names this class its friend; everything
// else the tests read from the window's controls (buttons, sliders, labels, the list's rows and
// the panes' pictures), found by the control table's ids.

#include "app/EventListDlg.h"
#include "app/SamplePlayerDlg.h"
#include "views/GSensorTimeline.h"
#include "views/ZoomDlg.h"

#include <QDialog>
#include <QImage>

#include <string>

class CWindowTestView {
public:
    // The player behind the panes; the tests also land it on a moment and take a plain picture.
    static CESVMediaPlayer& Player(CSamplePlayerDlg& dlg) { return dlg.m_player; }
    // The list row playing or last played (-1: none; the automatic advance follows it).
    static int PlayingRow(const CSamplePlayerDlg& dlg) { return dlg.m_nCurIndex; }
    // Puts the advance on row nRow, as if that row had been playing.
    static void SetPlayingRow(CSamplePlayerDlg& dlg, int nRow) { dlg.m_nCurIndex = nRow; }
    // The card chosen (a drive entry or a folder; empty for none), and a card chosen as the
    // drive dialog chooses it, without the dialog.
    static const std::string& Card(const CSamplePlayerDlg& dlg) { return dlg.m_strDrive; }
    static void SetCard(CSamplePlayerDlg& dlg, const std::string& strCard) { dlg.m_strDrive = strCard; }
    // The GPS and G-sensor samples read from the recording on screen.
    static const CTextData& TextData(const CSamplePlayerDlg& dlg) { return dlg.m_textData; }
    // 1: the normal window, 2: full screen.
    static int ViewMode(const CSamplePlayerDlg& dlg) { return dlg.m_nViewMode; }
    // The map: its view (null until first shown) and whether its page has bound to the window.
    static CMapView* MapView(const CSamplePlayerDlg& dlg) { return dlg.m_pMapView; }
    static int MapBound(const CSamplePlayerDlg& dlg) { return dlg.m_bMapBound; }
    // The last second the G-sensor graph drew, and the window's background picture (dropped in
    // full screen).
    static int LastGraphSecond(const CSamplePlayerDlg& dlg) { return dlg.m_nLastGraphSecond; }
    static const QImage& Background(const CSamplePlayerDlg& dlg) { return dlg.m_bmpBack; }
    // What the sound output was set to, and the decoders' flip and brightness.
    static unsigned int OutputVolume(CSamplePlayerDlg& dlg) { return dlg.m_waveBox.GetVolume(); }
    static CDecoder& Decoder(CSamplePlayerDlg& dlg) { return dlg.m_decoder; }
    // The windows opened on top (null while closed): key list, events list, whole-recording graph,
    // magnifier, and the card archive running or last run.
    static QDialog* KeyListDialog(const CSamplePlayerDlg& dlg) { return dlg.m_pKeyListDlg; }
    static CEventListDlg* EventListDialog(const CSamplePlayerDlg& dlg) { return dlg.m_pEventListDlg; }
    static CGSensorTimeline* WholeGraph(const CSamplePlayerDlg& dlg) { return dlg.m_pGraphWhole; }
    static CZoomDlg* ZoomDialog(const CSamplePlayerDlg& dlg) { return dlg.m_pZoomDlg; }
    static CEvidenceJob* ArchiveJob(const CSamplePlayerDlg& dlg) { return dlg.m_archive.Job(); }
    // The map shown in the big pane before any recording has opened, which no button offers
    // (map size is off until one opens): the map's page is made and bound before a test plays.
    static void ShowMapFirst(CSamplePlayerDlg& dlg) { dlg.OnBnClickedButtonMapSize(); }
    // No pauses after commanding the player: the tests wait for what they need.
    static void ShortenWaits(CSamplePlayerDlg& dlg)
    {
        dlg.m_nSleepAfterPauseMs = 0;
        dlg.m_nSleepAfterPlayMs = 0;
        dlg.m_nSleepAfterArrangeMs = 0;
    }
};

namespace viewer_test {
using TestView = CWindowTestView;
} // namespace viewer_test
