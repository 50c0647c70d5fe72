// The main window's playback: opening recordings (skipping unreadable ones), the playback
// buttons and sliders, and the tick that follows the player (times, speed, map, graph, advance).

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"
#include "library/ResString.h"

#include "resources/WindowControls.h"
#include "views/MapView.h"

#include <QThread>

#include <algorithm>
#include <cstdio>

QString CSamplePlayerDlg::TimeText(std::int64_t nSeconds)
{
    return QString::asprintf("%02d:%02d:%02d", static_cast<int>(nSeconds / 3600),
                             static_cast<int>(nSeconds % 3600 / 60), static_cast<int>(nSeconds % 3600 % 60));
}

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

void CSamplePlayerDlg::ShowRepairOfRow(int nRow, const QByteArray& path)
{
    // What the player's own map of the file found when it opened it: no second read of the file.
    if (nRow < 0 || m_listFilename.GetItemPath(nRow) != path || !m_player.WasRepaired())
        return;
    const int nPlays = m_player.m_nDurationMs.load() / 1000;
    m_listFilename.MarkRepaired(nRow, LoadLangString(IDS_REPAIRED_MARK_KO, IDS_REPAIRED_MARK_EN),
                                LoadLangString(IDS_REPAIRED_DETAILS_KO, IDS_REPAIRED_DETAILS_EN).arg(TimeText(nPlays)).arg(m_player.GetDamagedBytes()));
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
            SetPaneState(PanesForNewRecording(m_player.GetChannelCount()));
            SetTimer(kTimerPlayback, 100);
            ArrangeViews();
            m_btnPlay.hide();
            m_btnPause.show();
            m_player.Play();
            update();
            ShowRepairOfRow(m_nCurIndex, strNext);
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
    ShrinkPictures();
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
    SetPaneState({});
    // Nothing on screen: the trip's trail leaves the map, the speed and steps leave the labels.
    m_study.OnStop();
    m_study.Follow(m_bMapBound == 1 ? m_pMapView : nullptr);
    PlacePlaySpeedLabel();
    FollowRecordingEvents();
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
    PlayCurrentRow();
}

void CSamplePlayerDlg::OnBnClickedButtonPrev()
{
    if (m_nCurIndex + 1 >= m_listFilename.GetItemCount()) {
        OnBnClickedButtonStop();
        return;
    }
    m_nCurIndex += 1;
    PlayCurrentRow();
}

void CSamplePlayerDlg::PlayCurrentRow()
{
    const QByteArray strPath = m_listFilename.GetItemPath(m_nCurIndex);
    if (strPath.isEmpty())
        return;
    m_listFilename.SelectOnly(m_nCurIndex);
    if (PlayFile(strPath))
        m_listFilename.EnsureVisible(m_nCurIndex);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::FollowPictureAfterEnd()
{
    // After the newest recording's end the tick has stopped; a seek or a step there moves the
    // picture again, and the tick follows it once more.
    if (!IsTimerRunning(kTimerPlayback) && m_player.HasPicture())
        SetTimer(kTimerPlayback, 100);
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
    if (nId == IDC_SLIDER_POSITION) {
        FollowPictureAfterEnd();
        SeekPlayback(m_sliderPos.GetSliderPos() * 1000);
        UpdatePlayback();
    } else if (nId == IDC_SLIDER_VOLUME) {
        const int nVolume = m_sliderVolume.GetSliderPos();
        if (nVolume > 0) {
            m_btnMute.SetCheck(0);
            SetOutputLevel(nVolume);
        } else {
            m_btnMute.SetCheck(1);
            m_waveBox.SetVolume(0);
        }
    } else if (nId == IDC_SLIDER_BRIGHTNESS) {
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
    const QString strCurrent = PositionText(nCurrent);
    const QString strTotal = TimeText(nTotal);
    if (m_staticCurrent.text() != strCurrent)
        SetLabelText(m_staticCurrent, strCurrent);
    if (m_staticTotal.text() != strTotal)
        SetLabelText(m_staticTotal, strTotal);
}

void CSamplePlayerDlg::UpdatePlayback()
{
    m_study.Follow(m_bMapBound == 1 ? m_pMapView : nullptr);
    FollowRecordingEvents();
    const std::int64_t nCur = PlaybackPositionMs() / 1000;
    const std::int64_t nDur = PlaybackDurationMs() / 1000;
    // The slider spans what plays: a trip is longer than the recording opened.
    if (HasPictureOnScreen() && m_sliderPos.GetSliderMax() != nDur)
        m_sliderPos.SetSliderRange(0, static_cast<int>(nDur), false);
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
        if (bHave && gps.IsValidFix()) {
            const QString strSpeed = SpeedLabelText(gps.GetSpeed());
            if (m_staticSpeed.text() != strSpeed)
                SetLabelText(m_staticSpeed, strSpeed);
            const float fLatitude = static_cast<float>(gps.GetLatitude());
            const float fLongitude = static_cast<float>(gps.GetLongitude());
            if (!m_bMapPositionKept || fLatitude != m_fMapLatitude || fLongitude != m_fMapLongitude) {
                m_bMapPositionKept = true;
                m_bMapPositionSent = false;
                m_fMapLatitude = fLatitude;
                m_fMapLongitude = fLongitude;
            }
            // A hidden map already showing this position is not woken up for it: nothing would
            // change. Shown, it is centred on every tick, as the user may have moved it. Until
            // the page is ready the position waits for it.
            if (m_bMapBound == 1 && m_pMapView && (IsMapShown() || !m_bMapPositionSent)) {
                m_pMapView->ShowPosition(fLatitude, fLongitude);
                m_bMapPositionSent = true;
            }
        }
        UpdateGSensorGraph(static_cast<int>(nCur));
        return;
    }
    // Stopped while this timer runs: the reader has reached the end of the recording, where the
    // index said or earlier (a file cut short). STOP and closing kill the timer first. A step or
    // a seek asked for at the end is awaited: it shows a picture again.
    if (m_player.HasPendingRequest())
        return;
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
    // No newer recording: the last picture stays, with its time, the slider at the end and PLAY
    // showing; the tools work on it as on any paused picture.
    m_sliderPos.SetSliderPos(m_sliderPos.GetSliderMax());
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
        if (sample.m_bGap) {
            for (CGraphSeries* pSeries : {m_pSeriesX, m_pSeriesY, m_pSeriesZ})
                m_graph.AddGap(pSeries);
            continue;
        }
        m_graph.AddPoint(m_pSeriesX, sample.m_nX + 150);
        m_graph.AddPoint(m_pSeriesY, sample.m_nY + 100);
        m_graph.AddPoint(m_pSeriesZ, sample.m_nZ + 50);
    }
    m_graph.SetRedraw(true);
    m_nLastGraphSecond = nSecond;
}

void CSamplePlayerDlg::StepPictures(int nPictures)
{
    if (!HasPictureOnScreen() || nPictures == 0)
        return;
    FollowPictureAfterEnd();
    if (m_btnPlay.isHidden())
        OnBnClickedButtonPause();
    m_study.Step(nPictures);
    UpdatePlayback();
}

std::int64_t CSamplePlayerDlg::PlaybackPositionMs()
{
    return m_study.PositionMs();
}

std::int64_t CSamplePlayerDlg::PlaybackDurationMs()
{
    return m_study.DurationMs();
}

void CSamplePlayerDlg::SeekPlayback(int nMs)
{
    int nPartMs = 0;
    const std::string strOther = m_study.SeekTarget(nMs, &nPartMs);
    // Another recording of the trip: opened as the row's own, then moved in.
    if (!strOther.empty() && !PlayFile(QByteArray::fromStdString(strOther)))
        return;
    m_player.SeekToMs(nPartMs);
}

// The other rooms' way into playback.

bool CSamplePlayerDlg::IsPlaybackPaused() const
{
    return m_btnPlay.isVisible();
}

void CSamplePlayerDlg::LandPaused(std::int64_t llMs)
{
    // The reader plays on from the key picture of that second (one on every whole second) and
    // stops itself once the picture of llMs is on screen, in both panes.
    const int nMs = static_cast<int>(std::max<std::int64_t>(llMs, 0));
    m_player.PauseAtMs(nMs);
    m_player.SeekToMs(nMs / 1000 * 1000);
    m_player.Play();
    m_btnPlay.show();
    m_btnPause.hide();
}

bool CSamplePlayerDlg::OpenRecordingAt(const std::string& strPath, std::int64_t llMs)
{
    const QByteArray strFile = QByteArray::fromStdString(strPath);
    m_nCurIndex = -1;
    for (int nRow = 0; nRow < m_listFilename.GetItemCount(); ++nRow) {
        if (m_listFilename.GetItemPath(nRow) == strFile) {
            m_nCurIndex = nRow;
            m_listFilename.SelectOnly(nRow);
            m_listFilename.EnsureVisible(nRow);
            break;
        }
    }
    if (!PlayFile(strFile))
        return false;
    LandPaused(llMs);
    return true;
}

void CSamplePlayerDlg::MoveToMoment(std::int64_t llMs)
{
    if (IsPlaybackPaused())
        LandPaused(llMs);
    else
        m_player.SeekToMs(static_cast<int>(llMs));
    UpdatePlayback();
}
