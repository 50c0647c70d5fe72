// The main window's events: the card's impacts, hard stops and saved recordings in a list (L), the
// open recording's events as marks on the position slider with keys to the next and previous
// (N, P), and the G-sensor graph of the whole recording with a time axis (W). Everything is read
// from the recordings' text records on threads of their own; the window only polls.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "app/EventListDlg.h"
#include "library/ResString.h"
#include "platform/ProfileFile.h"
#include "views/GSensorTimeline.h"

#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// A list's event opens this long before it, so the moment is seen coming.
constexpr std::int64_t kEventLeadMs = 3000;

// Returns the key's value from the "config" section of the file at ConfigPath(), but only when the
// whole text parses as a number above zero. Otherwise it returns fDefault. For example, "2.5"
// gives 2.5, while "2.5g" gives the default because pEnd stops at 'g'. A missing key (empty text),
// "0" and "-1" also give the default.
double ThresholdOr(const char* pszKey, double fDefault)
{
    char szValue[64] = {};
    GetPrivateProfileString("config", pszKey, "", szValue, sizeof szValue, CSamplePlayerDlg::ConfigPath().c_str());
    char* pEnd = nullptr;
    const double fValue = std::strtod(szValue, &pEnd);
    return szValue[0] && pEnd && *pEnd == '\0' && fValue > 0 ? fValue : fDefault;
}

} // namespace

// Reads the file again on each call, so edited thresholds apply to the next list scan or recording
// read.
CEventThresholds CSamplePlayerDlg::ReadEventThresholds()
{
    CEventThresholds thresholds;
    thresholds.m_dGChange = ThresholdOr("g_event_threshold", kDefaultGEventThreshold);
    thresholds.m_dBrakeKmhPerS = ThresholdOr("brake_kmh_per_s", kDefaultBrakeKmhPerSecond);
    return thresholds;
}

void CSamplePlayerDlg::OnEventsKey(int nVirtualKey)
{
    switch (nVirtualKey) {
    case 'L': ShowEventList(); break;
    case 'N': JumpToEvent(1); break;
    case 'P': JumpToEvent(-1); break;
    case 'W': SetWholeGraph(!m_bWholeGraph); break;
    default: break;
    }
}

void CSamplePlayerDlg::AddEventsPaneEntries(QMenu& menu)
{
    if (!menu.isEmpty())
        menu.addSeparator();
    menu.addAction(LoadLangString(IDS_FIND_EVENTS_KO, IDS_FIND_EVENTS_EN), this, [this] { ShowEventList(); });
    // Next and Previous are disabled while no recording is open, or while its events are still
    // being read or none were found.
    const bool bAny = IsPlayerOpen() && !m_arrRecordingEvents.empty();
    menu.addAction(LoadLangString(IDS_NEXT_EVENT_KO, IDS_NEXT_EVENT_EN), this, [this] { JumpToEvent(1); })->setEnabled(bAny);
    menu.addAction(LoadLangString(IDS_PREVIOUS_EVENT_KO, IDS_PREVIOUS_EVENT_EN), this, [this] { JumpToEvent(-1); })->setEnabled(bAny);
    QAction* pWhole = menu.addAction(LoadLangString(IDS_WHOLE_GRAPH_KO, IDS_WHOLE_GRAPH_EN), this, [this] { SetWholeGraph(!m_bWholeGraph); });
    pWhole->setCheckable(true);
    pWhole->setChecked(m_bWholeGraph);
}

void CSamplePlayerDlg::AddEventsListEntries(QMenu& menu)
{
    if (!menu.isEmpty())
        menu.addSeparator();
    menu.addAction(LoadLangString(IDS_FIND_EVENTS_KO, IDS_FIND_EVENTS_EN), this, [this] { ShowEventList(); });
}

// Returns every path the list's event scan should cover.
std::vector<std::string> CSamplePlayerDlg::EventScanPaths()
{
    // The whole card when one is chosen; otherwise the recordings the list shows.
    if (!m_strDrive.empty()) {
        std::vector<std::string> arrPaths = ListCardRecordings(CardFolder(""));
        // If the listing comes back as just the card folder itself, it is not used, and the list's
        // rows are scanned instead.
        if (!(arrPaths.size() == 1 && arrPaths[0] == CardFolder("")))
            return arrPaths;
    }
    std::vector<std::string> arrPaths;
    // Rows with no path are skipped.
    for (int nRow = 0; nRow < m_listFilename.GetItemCount(); ++nRow) {
        const QByteArray strPath = m_listFilename.GetItemPath(nRow);
        if (!strPath.isEmpty())
            arrPaths.push_back(strPath.toStdString());
    }
    return arrPaths;
}

void CSamplePlayerDlg::ShowEventList()
{
    // The dialog and its scan are made only once. Showing it again keeps its results instead of
    // scanning again, and WA_DeleteOnClose deletes it when it is closed.
    if (!m_pEventListDlg) {
        m_pEventListDlg = new CEventListDlg(this, GetDisplayUnits());
        m_pEventListDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_pEventListDlg->SetOnOpen([this](const CFoundEvent& event) {
            // An event at 12 000 ms opens at 9 000 ms.
            OpenRecordingAt(event.m_strPath, event.m_llTimeMs - kEventLeadMs);
        });
        m_pEventListDlg->StartScan(EventScanPaths(), ReadEventThresholds());
    }
    m_pEventListDlg->show();
    m_pEventListDlg->raise();
    m_pEventListDlg->activateWindow();
}

// Each event's landing point is 3 s before it, held at 0 or above. Forward picks the nearest
// landing point more than 0.5 s ahead. Back picks the nearest one more than 1.5 s behind. Example
// at 20 000 ms with events at 10 000, 18 000 and 30 000: the landing points are 7 000, 15 000 and
// 27 000. Forward goes to 27 000, and back goes to 15 000. Pressing back again from 15 000 only
// accepts points under 13 500, so it reaches 7 000.
void CSamplePlayerDlg::JumpToEvent(int nDirection)
{
    if (!IsPlayerOpen() || m_arrRecordingEvents.empty())
        return;
    const std::int64_t llPos = m_player.GetPositionMs();
    std::int64_t llTarget = -1;
    for (const CFoundEvent& event : m_arrRecordingEvents) {
        const std::int64_t llAt = std::max<std::int64_t>(event.m_llTimeMs - kEventLeadMs, 0);
        // Forward past what is on screen; back far enough that pressing again goes further back.
        if (nDirection > 0 && llAt > llPos + 500 && (llTarget < 0 || llAt < llTarget))
            llTarget = llAt;
        if (nDirection < 0 && llAt < llPos - 1500 && llAt > llTarget)
            llTarget = llAt;
    }
    // -1 means no event qualified, so the position is left alone.
    if (llTarget < 0)
        return;
    // Playing, it goes on from the event's whole second.
    MoveToMoment(IsPlaybackPaused() ? llTarget : llTarget / 1000 * 1000);
}

// The graph is made on the first call, even one that turns it off. ShowRecordingEvents then fills
// it with what has already been read, because that method skips the graph until the graph exists.
// The geometry is reset on every call so the graph covers m_graph's current area.
void CSamplePlayerDlg::SetWholeGraph(bool bOn)
{
    m_bWholeGraph = bOn;
    if (!m_pGraphWhole) {
        m_pGraphWhole = new CGSensorTimeline(&m_graph);
        connect(m_pGraphWhole, &CGSensorTimeline::SeekRequested, this, [this](qint64 llMs) {
            if (IsPlayerOpen())
                MoveToMoment(llMs);
        });
        ShowRecordingEvents();
    }
    m_pGraphWhole->setGeometry(m_graph.rect());
    m_pGraphWhole->setVisible(bOn);
}

// Slider marks are in seconds and shifted by the part offset. Graph marks stay in the recording's
// own milliseconds. With a 60 000 ms offset, an event at 5 000 ms becomes slider mark 65.0 and
// graph mark 5000.
void CSamplePlayerDlg::ShowRecordingEvents()
{
    std::vector<double> arrMarks;
    std::vector<std::int64_t> arrMarksMs;
    const std::int64_t llOffset = m_study.PartOffsetMs();
    for (const CFoundEvent& event : m_arrRecordingEvents) {
        arrMarks.push_back(static_cast<double>(llOffset + event.m_llTimeMs) / 1000.0);
        arrMarksMs.push_back(event.m_llTimeMs);
    }
    m_sliderPos.SetMarks(std::move(arrMarks));
    if (!m_pGraphWhole)
        return;
    std::vector<CTimelineSample> arrSamples;
    arrSamples.reserve(m_recordingTelemetry.m_arrSamples.size());
    for (const CTimedSample& s : m_recordingTelemetry.m_arrSamples)
        arrSamples.push_back({s.m_llTimeMs, s.m_sample.m_nX, s.m_sample.m_nY, s.m_sample.m_nZ});
    // The longer of the two durations is used, so no sample falls past the axis.
    const std::int64_t llDuration = std::max<std::int64_t>(m_recordingTelemetry.m_llDurationMs, m_player.m_nDurationMs.load());
    m_pGraphWhole->SetSamples(std::move(arrSamples), llDuration);
    m_pGraphWhole->SetEventMarks(std::move(arrMarksMs));
}

// Polled by the window. A change of path (an empty path when nothing is open) cancels the old
// read, clears the marks at once and starts a detached reader. Each poll then takes the finished
// results, if any, and moves the graph's cursor.
void CSamplePlayerDlg::FollowRecordingEvents()
{
    const std::string strPath = IsPlayerOpen() ? m_player.GetPath() : std::string();
    if (strPath != m_strRecordingEventsPath) {
        // Another recording on screen: its events and samples are read afresh, off this thread.
        if (m_pRecordingRead)
            m_pRecordingRead->bCancelled = true;
        m_pRecordingRead.reset();
        m_strRecordingEventsPath = strPath;
        m_arrRecordingEvents.clear();
        m_recordingTelemetry = CRecordingTelemetry{};
        ShowRecordingEvents();
        if (!strPath.empty()) {
            auto pRead = std::make_shared<SRecordingRead>();
            m_pRecordingRead = pRead;
            // The thread holds its own reference to pRead, so an abandoned read still has
            // somewhere to put its results. The cancel flag is checked only before FindEvents, and
            // a failed read still finishes, with no events.
            std::thread([pRead, strPath, thresholds = ReadEventThresholds()] {
                CRecordingTelemetry telemetry;
                std::string strError;
                const bool bRead = ReadRecordingTelemetry(strPath, &telemetry, &strError);
                std::vector<CFoundEvent> events;
                if (bRead && !pRead->bCancelled)
                    events = FindEvents(telemetry, thresholds);
                std::lock_guard<std::mutex> lock(pRead->mutex);
                pRead->telemetry = std::move(telemetry);
                pRead->events = std::move(events);
                pRead->bDone = true;
            }).detach();
        }
    }
    // The local copy keeps the mutex alive while the lock is held across the reset below.
    if (const std::shared_ptr<SRecordingRead> pRead = m_pRecordingRead) {
        std::unique_lock<std::mutex> lock(pRead->mutex);
        if (pRead->bDone) {
            m_recordingTelemetry = std::move(pRead->telemetry);
            m_arrRecordingEvents = std::move(pRead->events);
            lock.unlock();
            m_pRecordingRead.reset();
            ShowRecordingEvents();
        }
    }
    if (m_pGraphWhole)
        m_pGraphWhole->SetCursorMs(IsPlayerOpen() ? m_player.GetPositionMs() : 0);
}
