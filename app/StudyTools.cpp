/*
 * Keeps the playback study state beside the main window: frame stepping with its shrinking
 * position font, the playing speed with its label over the picture, the display units, and trip
 * rows. GroupListRows takes the list's own items out and keeps them in m_arrOwnRows, then inserts
 * one row per trip. m_tripRows maps each trip row's path to its trip, and SetTripRows or a model
 * reset undoes the grouping. While a trip of several recordings plays, PlayingTrip finds it from
 * the player's path, and Follow, PositionMs, DurationMs and SeekTarget map between the trip's time
 * line and the recording on screen. Follow also has the trip's GPS trail read on a detached thread
 * and passes it to the map once done.
 */
#include "app/StudyTools.h"

#include "app/RecordingListCtrl.h"
#include "engine/ESVMediaPlayer.h"
#include "evidence/Track.h"
#include "resources/WindowControls.h"
#include "views/MapView.h"

#include <QFontMetrics>
#include <QTreeWidgetItem>

#include <algorithm>
#include <iterator>
#include <set>
#include <thread>

namespace {

// Pixel size of the speed label and of the position label when not stepping.
constexpr int kLabelPixelSize = 11;

// Copies a list row's column texts and its path, the input GroupRecordingTrips works on.
CRecordingRow ListRow(const CRecordingListCtrl& list, int nRow)
{
    CRecordingRow row;
    row.name = list.GetItemText(nRow, CRecordingListCtrl::kColumnName).toStdString();
    row.kind = list.GetItemText(nRow, CRecordingListCtrl::kColumnKind).toStdString();
    row.date = list.GetItemText(nRow, CRecordingListCtrl::kColumnDate).toStdString();
    row.rear = list.GetItemText(nRow, CRecordingListCtrl::kColumnRear).toStdString();
    row.size = list.GetItemText(nRow, CRecordingListCtrl::kColumnSize).toStdString();
    row.path = list.GetItemPath(nRow).toStdString();
    return row;
}

// KiB as the size column writes them ("1,234" or "987").
std::uint64_t SizeKib(const std::string& text)
{
    // Every non-digit is skipped, so "1,234" gives 1234, and empty text gives 0.
    std::uint64_t n = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

std::string FileName(const std::string& path)
{
    // "a/b/c.mp4" gives "c.mp4"; a path with no slash comes back whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The reset connection uses m_staticPlaySpeed as its context, so it ends when this object is
// destroyed.
CStudyTools::CStudyTools(QWidget& window, CESVMediaPlayer& player, CRecordingListCtrl& list, QLabel& positionLabel)
    : m_window(window), m_player(player), m_list(list), m_staticPosition(positionLabel)
{
    // A list emptied for another folder or card takes the rows kept for it along.
    QObject::connect(m_list.model(), &QAbstractItemModel::modelAboutToBeReset, &m_staticPlaySpeed, [this] {
        // The kept rows are out of the list, so the list's reset does not delete them; they are
        // deleted here.
        for (QTreeWidgetItem* pItem : m_arrOwnRows)
            delete pItem;
        m_arrOwnRows.clear();
        m_tripRows.clear();
    });
}

CStudyTools::~CStudyTools()
{
    // The destructor also deletes the kept rows, since the list no longer holds them.
    CancelTrailRead();
    for (QTreeWidgetItem* pItem : m_arrOwnRows)
        delete pItem;
}

void CStudyTools::Init(const std::string& strConfigPath, std::vector<std::string>* pBadKeys)
{
    m_units = ReadDisplayUnits(strConfigPath, pBadKeys);
    // The label belongs to the window from here on. Until then PlaceSpeedLabel finds no parent and
    // keeps it hidden.
    m_staticPlaySpeed.setParent(&m_window);
    m_staticPlaySpeed.setObjectName(QStringLiteral("playSpeed"));
    m_staticPlaySpeed.setFocusPolicy(Qt::NoFocus);
    m_staticPlaySpeed.setAlignment(Qt::AlignCenter);
    m_staticPlaySpeed.setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_staticPlaySpeed.font();
    font.setPixelSize(kLabelPixelSize);
    font.setBold(true);
    m_staticPlaySpeed.setFont(font);
    m_staticPlaySpeed.setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; }").arg(SkinPalette().color(QPalette::Base).name()));
    m_staticPlaySpeed.hide();
}

bool CStudyTools::SetUnits(const CDisplayUnits& units, const std::string& strConfigPath)
{
    m_units = units;
    // The date column is redrawn at the new zone before the write. The units stay in use even when
    // the write fails and false comes back.
    ShowRecordingTimes();
    return WriteDisplayUnits(strConfigPath, units);
}

QString CStudyTools::SpeedText(double fKmh) const
{
    return QString::fromStdString(::SpeedText(fKmh, m_units.m_eSpeedUnit));
}

QString CStudyTools::SpeedUnitText() const
{
    return m_units.m_eSpeedUnit == SPEED_UNIT_MPH ? QStringLiteral("mph") : QStringLiteral("Km/h");
}

void CStudyTools::Step(int nPictures)
{
    // The player steps on every call; only the first step of a run changes the font.
    m_player.Step(nPictures);
    if (m_bStepping)
        return;
    m_bStepping = true;
    // The longer text takes the label's own width: the font gives way, not the label.
    QFont font = m_staticPosition.font();
    int nSize = kLabelPixelSize;
    // Shrinks from 11 px down to 8 px until "00:00:00.000" fits the label's width. If even 8 px is
    // too wide, the loop ends at 7, which is used.
    for (; nSize > 7; --nSize) {
        font.setPixelSize(nSize);
        if (QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00.000")) <= m_staticPosition.width())
            break;
    }
    font.setPixelSize(nSize);
    m_staticPosition.setFont(font);
}

void CStudyTools::EndStepping()
{
    // Stepping ended: the position label goes back to kLabelPixelSize.
    if (!m_bStepping)
        return;
    m_bStepping = false;
    QFont font = m_staticPosition.font();
    font.setPixelSize(kLabelPixelSize);
    m_staticPosition.setFont(font);
}

QString CStudyTools::PositionText(std::int64_t llMs, bool bPlaying)
{
    if (bPlaying)
        EndStepping();
    // Negative positions show as 00:00:00. For example, 3723456 ms is 3723 s, giving "01:02:03",
    // and ".456" is added while stepping.
    llMs = std::max<std::int64_t>(llMs, 0);
    const std::int64_t llSeconds = llMs / 1000;
    QString str = QString::asprintf("%02d:%02d:%02d", static_cast<int>(llSeconds / 3600),
                                    static_cast<int>(llSeconds % 3600 / 60), static_cast<int>(llSeconds % 60));
    if (m_bStepping)
        str += QString::asprintf(".%03d", static_cast<int>(llMs % 1000));
    return str;
}

bool CStudyTools::SetSpeed(int nPercent)
{
    return m_player.SetSpeed(nPercent);
}

void CStudyTools::ChangeSpeed(int nSteps)
{
    const int* pBegin = std::begin(CESVMediaPlayer::kSpeeds);
    const int* pEnd = std::end(CESVMediaPlayer::kSpeeds);
    const int* pNow = std::find(pBegin, pEnd, m_player.GetSpeed());
    // A speed missing from kSpeeds counts as index 2, and the result is clamped to the table.
    // Stepping down from index 0 stays at index 0.
    const long nIndex = std::clamp<long>((pNow == pEnd ? 2 : pNow - pBegin) + nSteps, 0, (pEnd - pBegin) - 1);
    SetSpeed(pBegin[nIndex]);
}

void CStudyTools::PlaceSpeedLabel(const QRect& rcPicture, bool bPicture)
{
    const int nSpeed = m_player.GetSpeed();
    // Hidden at 100 %, without a picture, for an empty rectangle, or before Init gave the label a
    // parent.
    if (nSpeed == 100 || !bPicture || rcPicture.isEmpty() || !m_staticPlaySpeed.parent()) {
        m_staticPlaySpeed.hide();
        return;
    }
    const QSize size(44, 16);
    m_staticPlaySpeed.setText(SpeedName(nSpeed));
    // The 44×16 label sits 3 px inside the lower right corner. For a picture from (0,0) to
    // (639,479), its top left is at (592,460).
    m_staticPlaySpeed.setGeometry(QRect(rcPicture.bottomRight() - QPoint(size.width() + 3, size.height() + 3), size));
    m_staticPlaySpeed.show();
    m_staticPlaySpeed.raise();
}

QString CStudyTools::SpeedName(int nPercent)
{
    switch (nPercent) {
    case 25: return QStringLiteral("1/4×");
    case 50: return QStringLiteral("1/2×");
    // Integer division: 150 shows "1×" and 200 shows "2×".
    default: return QString::number(nPercent / 100) + QStringLiteral("×");
    }
}

void CStudyTools::OnStop()
{
    // The speed is the user's and holds for the next recording; its label goes with the picture.
    m_bBothLarge = false;
    // The speed itself is not reset; only the stepping font and the label go.
    EndStepping();
    m_staticPlaySpeed.hide();
}

// Trips.

QString CStudyTools::TripSpanText(const CRecordingTrip& trip) const
{
    // The trip must have at least one part; ShowRecordingTimes calls this only for trips of more
    // than one.
    const CTripPart& first = trip.m_arrParts.front();
    const CTripPart& last = trip.m_arrParts.back();
    // The camera's UTC offset is taken off the start and end seconds before LocalTimeText applies
    // the shown offset.
    const std::int64_t llCameraOffsetSeconds = static_cast<std::int64_t>(kCameraUtcOffsetMinutes) * 60;
    const std::string strStart = LocalTimeText(first.m_llStartMs / 1000 - llCameraOffsetSeconds, m_units.m_nUtcOffsetMinutes);
    const std::string strEnd = LocalTimeText((last.m_llStartMs + last.m_nDurationMs) / 1000 - llCameraOffsetSeconds,
                                             m_units.m_nUtcOffsetMinutes);
    // The end's clock time alone: the date is the start's, or the next day's for a drive past midnight.
    return QString::fromStdString(strStart) + QStringLiteral("–") +
           QString::fromStdString(strEnd.size() > 8 ? strEnd.substr(strEnd.size() - 8) : strEnd);
}

void CStudyTools::ShowRecordingTimes()
{
    for (int nRow = 0; nRow < m_list.GetItemCount(); ++nRow) {
        QTreeWidgetItem* pItem = m_list.topLevelItem(nRow);
        const QByteArray strPath = m_list.GetItemPath(nRow);
        // Rows with no item or no path keep their text.
        if (!pItem || strPath.isEmpty())
            continue;
        // The trip map is consulted only while trip rows show, and a trip of one recording keeps
        // its file's own time text.
        const auto it = m_bTripRows ? m_tripRows.find(strPath) : m_tripRows.end();
        if (it != m_tripRows.end() && it->second.trip.m_arrParts.size() > 1)
            pItem->setText(CRecordingListCtrl::kColumnDate, TripSpanText(it->second.trip));
        else
            pItem->setText(CRecordingListCtrl::kColumnDate,
                           QString::fromStdString(RecordingTimeText(FileName(strPath.toStdString()), m_units.m_nUtcOffsetMinutes)));
    }
    // The column widths follow the new texts.
    m_list.FitColumnsToText();
}

void CStudyTools::OnListFilled(int nRows)
{
    // Only the nRows new rows at the top are grouped; rows grouped earlier stay as they are.
    if (m_bTripRows)
        GroupListRows(0, nRows);
    ShowRecordingTimes();
}

void CStudyTools::GroupListRows(int nFirst, int nCount)
{
    std::vector<CRecordingRow> rows;
    std::vector<QTreeWidgetItem*> items;
    // All rows are read before any item is taken out. Each take at nFirst then shifts the next
    // item up, so items[i] matches rows[i].
    for (int nRow = nFirst; nRow < nFirst + nCount && nRow < m_list.GetItemCount(); ++nRow)
        rows.push_back(ListRow(m_list, nRow));
    for (std::size_t i = 0; i < rows.size(); ++i)
        items.push_back(m_list.takeTopLevelItem(nFirst));
    // Each part's m_nRow indexes rows and items, not the list.
    const std::vector<CRecordingTrip> trips = GroupRecordingTrips(rows);
    int nRow = nFirst;
    for (const CRecordingTrip& trip : trips) {
        STripRow tripRow{trip, {}};
        // The parts come oldest first, so walking them backwards keeps arrRows newest first.
        for (auto it = trip.m_arrParts.rbegin(); it != trip.m_arrParts.rend(); ++it)
            tripRow.arrRows.push_back(rows[it->m_nRow]);
        const std::size_t nOldest = trip.m_arrParts.front().m_nRow;
        // The key is the oldest recording's path, which is also the path of the row inserted for
        // the trip, so a lookup by any row's path finds its trip.
        m_tripRows[QByteArray::fromStdString(rows[nOldest].path)] = std::move(tripRow);
        if (trip.m_arrParts.size() < 2) {
            // A recording of its own keeps its row as it was, marks included.
            m_list.insertTopLevelItem(nRow++, items[nOldest]->clone());
            continue;
        }
        // The trip's row: its oldest recording, which it starts with, the number of its recordings
        // beside the kind, and the size of them all.
        CRecordingRow row = rows[nOldest];
        // Example: a trip of three recordings shows its kind followed by " ×3".
        row.kind += " ×" + std::to_string(trip.m_arrParts.size());
        std::uint64_t nKib = 0;
        for (const CTripPart& part : trip.m_arrParts)
            nKib += SizeKib(rows[part.m_nRow].size);
        // The size sums the parts' KiB texts, then converts to bytes for SizeText.
        row.size = SizeText(nKib * 1024);
        m_list.InsertRow(nRow++, row);
    }
    // The list's own rows, kept in its order for when the trip rows go.
    m_arrOwnRows.insert(m_arrOwnRows.begin() + std::min<std::ptrdiff_t>(nFirst, static_cast<std::ptrdiff_t>(m_arrOwnRows.size())),
                        items.begin(), items.end());
}

void CStudyTools::SetTripRows(bool bOn)
{
    if (bOn == m_bTripRows)
        return;
    m_bTripRows = bOn;
    // Updates are off while rows are taken out and put back, and ShowRecordingTimes has run before
    // they come back on.
    m_list.setUpdatesEnabled(false);
    if (bOn) {
        // The old map is dropped before the whole list is regrouped.
        m_tripRows.clear();
        GroupListRows(0, m_list.GetItemCount());
    } else {
        // Every item in the list that is not a kept row (trip rows and clones) is deleted. Then
        // the kept rows are appended in their kept order.
        const std::set<QTreeWidgetItem*> own(m_arrOwnRows.begin(), m_arrOwnRows.end());
        while (m_list.topLevelItemCount() > 0) {
            QTreeWidgetItem* pItem = m_list.takeTopLevelItem(0);
            if (!own.count(pItem))
                delete pItem;
        }
        for (QTreeWidgetItem* pItem : m_arrOwnRows)
            m_list.addTopLevelItem(pItem);
        m_arrOwnRows.clear();
        m_tripRows.clear();
    }
    ShowRecordingTimes();
    m_list.setUpdatesEnabled(true);
}

int CStudyTools::RowOfRecording(const std::string& strPath) const
{
    // A row matches by its own path, or, while trip rows show, by any part of its trip.
    for (int nRow = 0; nRow < m_list.GetItemCount(); ++nRow) {
        const QByteArray strRow = m_list.GetItemPath(nRow);
        if (strRow.toStdString() == strPath)
            return nRow;
        const auto it = m_bTripRows ? m_tripRows.find(strRow) : m_tripRows.end();
        if (it == m_tripRows.end())
            continue;
        for (const CTripPart& part : it->second.trip.m_arrParts)
            if (part.m_strPath == strPath)
                return nRow;
    }
    return -1;
}

std::vector<std::string> CStudyTools::TripOfRow(int nRow) const
{
    // The list holds one folder's recordings newest first. Only the neighbours whose names lie
    // close in time can share the trip, so only their durations are read.
    constexpr std::int64_t kNeighbourSeconds = 600; // longer than any one recording
    // With trip rows, the row's trip from the map answers directly, in the parts' order.
    if (m_bTripRows) {
        const auto it = m_tripRows.find(m_list.GetItemPath(nRow));
        if (it != m_tripRows.end()) {
            std::vector<std::string> paths;
            for (const CTripPart& part : it->second.trip.m_arrParts)
                paths.push_back(part.m_strPath);
            return paths;
        }
    }
    auto rowAt = [this](int i) {
        CRecordingRow row;
        row.path = m_list.GetItemPath(i).toStdString();
        row.name = FileName(row.path);
        return row;
    };
    auto nameTime = [](const CRecordingRow& row) {
        std::int64_t seconds = 0;
        return RecordingNameTime(row.name, &seconds) ? seconds : -1;
    };
    const CRecordingRow clicked = rowAt(nRow);
    // Otherwise the trip is rebuilt from the neighbours; a row whose name gives no time stands
    // alone.
    if (nameTime(clicked) < 0)
        return {clicked.path};
    std::vector<CRecordingRow> rows{clicked};
    std::size_t nWanted = 0;
    // Upward rows are newer. Each joins at the front while it is no earlier than the current first
    // and at most 600 s after it. Example: clicked 12:10:00 and 12:15:00 above it joins, but
    // 12:30:00 above that ends the walk.
    for (int i = nRow - 1; i >= 0; --i) {
        const CRecordingRow row = rowAt(i);
        const std::int64_t t = nameTime(row), tLast = nameTime(rows.front());
        if (t < 0 || t - tLast > kNeighbourSeconds || t < tLast)
            break;
        rows.insert(rows.begin(), row);
        // nWanted counts the rows put in front, so it ends as the clicked row's index in rows.
        ++nWanted;
    }
    // Downward rows are older. Each joins at the back while it is no later than the current last
    // and at most 600 s before it.
    for (int i = nRow + 1; i < m_list.GetItemCount(); ++i) {
        const CRecordingRow row = rowAt(i);
        const std::int64_t t = nameTime(row), tLast = nameTime(rows.back());
        if (t < 0 || tLast - t > kNeighbourSeconds || t > tLast)
            break;
        rows.push_back(row);
    }
    // The trip holding index nWanted gives the paths; a clicked row that no trip holds is returned
    // alone.
    for (const CRecordingTrip& trip : GroupRecordingTrips(rows)) {
        for (const CTripPart& part : trip.m_arrParts) {
            if (part.m_nRow == nWanted) {
                std::vector<std::string> paths;
                for (const CTripPart& each : trip.m_arrParts)
                    paths.push_back(each.m_strPath);
                return paths;
            }
        }
    }
    return {clicked.path};
}

bool CStudyTools::HasPicture() const
{
    // A player in the open state counts as having a picture before HasPicture reports one.
    return m_player.m_nState.load() == CESVMediaPlayer::kStateOpen || m_player.HasPicture();
}

const CStudyTools::STripRow* CStudyTools::PlayingTrip(std::size_t* pnPart)
{
    // Found by the recording on screen, not by the list row: a trip stays a trip whichever way
    // it was started and after its end.
    if (!m_bTripRows || !HasPicture())
        return nullptr;
    const std::string strPath = m_player.GetPath();
    // Trips of a single recording are skipped, so such a recording plays on its own time line.
    for (const auto& [strKey, tripRow] : m_tripRows) {
        const std::vector<CTripPart>& parts = tripRow.trip.m_arrParts;
        if (parts.size() < 2)
            continue;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].m_strPath == strPath) {
                *pnPart = i;
                return &tripRow;
            }
        }
    }
    return nullptr;
}

void CStudyTools::Follow(CMapView* pMap)
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    // Not in a trip: any read is cancelled and a shown trail is cleared, once.
    if (!pTrip) {
        CancelTrailRead();
        if (!m_strTrailTrip.isEmpty() && pMap) {
            pMap->ShowTrail({});
            m_strTrailTrip.clear();
        }
        return;
    }
    const std::vector<CTripPart>& parts = pTrip->trip.m_arrParts;
    // The next part is queued only while the player is open and has no next path. The last part
    // queues nothing.
    if (nPart + 1 < parts.size() && m_player.m_nState.load() == CESVMediaPlayer::kStateOpen &&
        m_player.GetNextPath().empty())
        m_player.SetNextPath(parts[nPart + 1].m_strPath.c_str());

    // The whole trip's trail, read from its recordings at once and kept until the map can take
    // it (the map may be shown only later).
    const QByteArray strKey = QByteArray::fromStdString(parts.front().m_strPath);
    // The trail already shown for this trip ends the call. A different trip starts a read and
    // returns, and later ticks poll it.
    if (m_strTrailTrip == strKey)
        return;
    if (m_strTrailReading != strKey) {
        StartTrailRead(strKey, parts);
        return;
    }
    std::vector<std::pair<float, float>> points;
    {
        std::lock_guard<std::mutex> lock(m_pTrailRead->mutex);
        // Without a map the finished points stay in the read for a later tick.
        if (!m_pTrailRead->bDone || !pMap)
            return;
        // The points are swapped out under the thread's mutex, so the read holds none afterwards.
        points.swap(m_pTrailRead->points);
    }
    pMap->ShowTrail(points);
    m_strTrailTrip = strKey;
    // m_strTrailTrip now stops any new read until another trip plays.
    m_strTrailReading.clear();
    m_pTrailRead.reset();
}

void CStudyTools::StartTrailRead(const QByteArray& strKey, const std::vector<CTripPart>& parts)
{
    // Any earlier read is cancelled first, so only one read is held at a time.
    CancelTrailRead();
    std::vector<std::string> paths;
    for (const CTripPart& part : parts)
        paths.push_back(part.m_strPath);
    // The thread holds its own shared pointer, so the read outlives m_pTrailRead being reset or
    // replaced.
    auto pRead = std::make_shared<STrailRead>();
    m_pTrailRead = pRead;
    m_strTrailReading = strKey;
    // Detached: the window never waits for it; a cancelled read ends after the file in hand.
    std::thread([pRead, paths = std::move(paths)] {
        std::vector<std::pair<float, float>> points;
        for (const std::string& path : paths) {
            // Cancellation is checked before each file, and a cancelled read stores no points.
            if (pRead->bCancelled)
                return;
            CTrackSegment segment;
            std::string strError;
            // A recording whose track cannot be read is skipped, and the trail joins the rest.
            if (!ReadRecordingTrack(path, &segment, &strError))
                continue;
            for (const CGPSData& fix : segment.m_arrFixes)
                points.emplace_back(static_cast<float>(fix.GetLatitude()), static_cast<float>(fix.GetLongitude()));
        }
        std::lock_guard<std::mutex> lock(pRead->mutex);
        pRead->points = std::move(points);
        // bDone is set under the mutex with the points, and Follow takes both together.
        pRead->bDone = true;
    }).detach();
}

void CStudyTools::CancelTrailRead()
{
    // The flag goes through the object the thread shares, then this side drops its reference.
    if (m_pTrailRead)
        m_pTrailRead->bCancelled = true;
    m_pTrailRead.reset();
    m_strTrailReading.clear();
}

std::int64_t CStudyTools::PartOffsetMs()
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    // Outside a trip the offset is 0, so PositionMs is the player's own position.
    return pTrip ? pTrip->trip.m_arrParts[nPart].m_llOffsetMs : 0;
}

std::int64_t CStudyTools::PositionMs()
{
    return PartOffsetMs() + m_player.GetPositionMs();
}

std::int64_t CStudyTools::DurationMs()
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    // A trip reports its whole length; otherwise the player's length is used.
    return pTrip ? pTrip->trip.m_llDurationMs : m_player.m_nDurationMs.load();
}

std::string CStudyTools::SeekTarget(std::int64_t llMs, int* pnPartMs)
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    // Outside a trip the position passes through unchanged, and the empty path keeps the recording
    // on screen.
    if (!pTrip) {
        *pnPartMs = static_cast<int>(llMs);
        return {};
    }
    // PartAt gives the part holding llMs and writes the position within it; the path stays empty
    // when that part is already showing.
    const std::size_t nTarget = pTrip->trip.PartAt(llMs, pnPartMs);
    return nTarget != nPart ? pTrip->trip.m_arrParts[nTarget].m_strPath : std::string();
}
