// The main window's study tools: frame steps, playback speeds, both cameras large, trips, and the
// shown time zone and speed unit. Reached by the keys , . [ ] B G and the big pane's menu.

#include "app/SamplePlayerDlg.h"

#include "evidence/Track.h"
#include "library/ResString.h"
#include "views/MapView.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

namespace {

constexpr int kLabelPixelSize = 11;

QString SpeedName(int nPercent)
{
    switch (nPercent) {
    case 25: return QStringLiteral("1/4×");
    case 50: return QStringLiteral("1/2×");
    default: return QString::number(nPercent / 100) + QStringLiteral("×");
    }
}

QString OffsetName(int nMinutes)
{
    if (nMinutes == 0)
        return QStringLiteral("UTC");
    const int nAbs = std::abs(nMinutes);
    QString str = QStringLiteral("UTC") + (nMinutes < 0 ? QStringLiteral("−") : QStringLiteral("+")) +
                  QString::number(nAbs / 60);
    if (nAbs % 60)
        str += QString::asprintf(":%02d", nAbs % 60);
    return str;
}

// The offsets the menu offers beside the camera's own; one set in config.cfg is added when it is
// none of them.
constexpr int kMenuOffsets[] = {-480, -300, 0, 60, 120, 330, 480, 600};

} // namespace

void CSamplePlayerDlg::InitStudy()
{
    std::vector<std::string> badKeys;
    m_displayUnits = ReadDisplayUnits(ConfigPath(), &badKeys);
    for (const std::string& key : badKeys)
        std::fprintf(stderr, "qt350-viewer: config.cfg: the value of %s is not valid; the default is used\n",
                     key.c_str());
    // Before the first fix the speed label shows the unit alone.
    m_staticSpeed.setText(SpeedUnitText());

    m_staticPlaySpeed.setParent(this);
    m_staticPlaySpeed.setFocusPolicy(Qt::NoFocus);
    m_staticPlaySpeed.setAlignment(Qt::AlignCenter);
    m_staticPlaySpeed.setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_staticPlaySpeed.font();
    font.setPixelSize(kLabelPixelSize);
    font.setBold(true);
    m_staticPlaySpeed.setFont(font);
    m_staticPlaySpeed.setStyleSheet(QStringLiteral("QLabel { background: rgb(43,52,61); color: white; }"));
    m_staticPlaySpeed.hide();
}

void CSamplePlayerDlg::OnStudyKey(int nVirtualKey)
{
    switch (nVirtualKey) {
    case 188: StepPictures(-1); break;
    case 190: StepPictures(1); break;
    case 219: ChangePlaySpeed(-1); break;
    case 221: ChangePlaySpeed(1); break;
    case 'B': SetBothLarge(!m_bBothLarge); break;
    case 'G': SetTripRows(!m_bTripRows); break;
    default: break;
    }
}

void CSamplePlayerDlg::StepPictures(int nPictures)
{
    if (!HasPictureOnScreen() || nPictures == 0)
        return;
    FollowPictureAfterEnd();
    if (m_btnPlay.isHidden())
        OnBnClickedButtonPause();
    m_player.Step(nPictures);
    if (!m_bStepping) {
        m_bStepping = true;
        // The longer text takes the label's own width: the font gives way, not the label.
        QFont font = m_staticCurrent.font();
        int nSize = kLabelPixelSize;
        for (; nSize > 7; --nSize) {
            font.setPixelSize(nSize);
            if (QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00.000")) <= m_staticCurrent.width())
                break;
        }
        font.setPixelSize(nSize);
        m_staticCurrent.setFont(font);
    }
    UpdatePlayback();
}

QString CSamplePlayerDlg::PositionText(std::int64_t nSeconds)
{
    // Playing again (PLAY showing no more) ends the stepping.
    if (m_bStepping && m_btnPlay.isHidden()) {
        m_bStepping = false;
        QFont font = m_staticCurrent.font();
        font.setPixelSize(kLabelPixelSize);
        m_staticCurrent.setFont(font);
    }
    if (!m_bStepping)
        return TimeText(nSeconds);
    const std::int64_t nMs = std::max<std::int64_t>(m_player.GetPositionMs(), 0);
    return TimeText(nMs / 1000) + QString::asprintf(".%03d", static_cast<int>(nMs % 1000));
}

bool CSamplePlayerDlg::SetPlaySpeed(int nPercent)
{
    if (!m_player.SetSpeed(nPercent))
        return false;
    PlacePlaySpeedLabel();
    return true;
}

void CSamplePlayerDlg::ChangePlaySpeed(int nSteps)
{
    const int* pBegin = std::begin(CESVMediaPlayer::kSpeeds);
    const int* pEnd = std::end(CESVMediaPlayer::kSpeeds);
    const int* pNow = std::find(pBegin, pEnd, m_player.GetSpeed());
    const long nIndex = std::clamp<long>((pNow == pEnd ? 2 : pNow - pBegin) + nSteps, 0, (pEnd - pBegin) - 1);
    SetPlaySpeed(pBegin[nIndex]);
}

void CSamplePlayerDlg::PlacePlaySpeedLabel()
{
    const int nSpeed = m_player.GetSpeed();
    if (nSpeed == 100 || !m_staticPlaySpeed.parent()) {
        m_staticPlaySpeed.hide();
        return;
    }
    const QRect rcArea = m_nViewMode == 1 ? kBigPaneRect : FullScreenPicture();
    const QSize size(44, 16);
    m_staticPlaySpeed.setText(SpeedName(nSpeed));
    m_staticPlaySpeed.setGeometry(QRect(rcArea.bottomRight() - QPoint(size.width() + 3, size.height() + 3), size));
    m_staticPlaySpeed.show();
    m_staticPlaySpeed.raise();
}

void CSamplePlayerDlg::SetBothLarge(bool bOn)
{
    m_bBothLarge = bOn;
    if (IsPlayerOpen())
        ArrangeViews();
}

QString CSamplePlayerDlg::SpeedLabelText(double fKmh) const
{
    return QString::fromStdString(SpeedText(fKmh, m_displayUnits.m_eSpeedUnit));
}

QString CSamplePlayerDlg::SpeedUnitText() const
{
    return m_displayUnits.m_eSpeedUnit == SPEED_UNIT_MPH ? QStringLiteral("mph") : QStringLiteral("Km/h");
}

void CSamplePlayerDlg::SetDisplayUnits(const CDisplayUnits& units)
{
    const bool bUnitChanged = units.m_eSpeedUnit != m_displayUnits.m_eSpeedUnit;
    m_displayUnits = units;
    if (!WriteDisplayUnits(ConfigPath(), units))
        std::fprintf(stderr, "qt350-viewer: the time zone and speed unit could not be kept in config.cfg\n");
    ShowRecordingTimes();
    if (bUnitChanged) {
        // The last fix again in the new unit, or the unit alone.
        CGPSData gps;
        const bool bHave = IsPlayerOpen() && m_textData.PickGPS([](std::size_t n) { return n - 1; }, &gps);
        SetLabelText(m_staticSpeed, bHave && gps.m_bValid ? SpeedLabelText(gps.GetSpeed()) : SpeedUnitText());
    }
}

void CSamplePlayerDlg::ShowRecordingTimes()
{
    for (int nRow = 0; nRow < m_listFilename.GetItemCount(); ++nRow) {
        QTreeWidgetItem* pItem = m_listFilename.topLevelItem(nRow);
        const std::string name = QFileInfo(QString::fromLocal8Bit(m_listFilename.GetItemPath(nRow))).fileName().toStdString();
        if (pItem && !name.empty())
            pItem->setText(CRecordingListCtrl::kColumnDate,
                           QString::fromStdString(RecordingTimeText(name, m_displayUnits.m_nUtcOffsetMinutes)));
    }
}

void CSamplePlayerDlg::AddStudyPaneEntries(QMenu& menu)
{
    if (!menu.isEmpty())
        menu.addSeparator();
    const bool bOpen = IsPlayerOpen();

    QAction* pNext = menu.addAction(LoadLangString(750, 751), this, [this] { StepPictures(1); });
    pNext->setEnabled(bOpen);
    QAction* pPrev = menu.addAction(LoadLangString(752, 753), this, [this] { StepPictures(-1); });
    pPrev->setEnabled(bOpen);

    QMenu* pSpeed = menu.addMenu(LoadLangString(754, 755));
    auto* pSpeedGroup = new QActionGroup(pSpeed);
    for (int nPercent : CESVMediaPlayer::kSpeeds) {
        QAction* pAction = pSpeed->addAction(SpeedName(nPercent), this, [this, nPercent] { SetPlaySpeed(nPercent); });
        pAction->setCheckable(true);
        pAction->setChecked(m_player.GetSpeed() == nPercent);
        pSpeedGroup->addAction(pAction);
    }

    QAction* pBoth = menu.addAction(LoadLangString(756, 757), this, [this] { SetBothLarge(!m_bBothLarge); });
    pBoth->setCheckable(true);
    pBoth->setChecked(m_bBothLarge);

    QAction* pTrips = menu.addAction(LoadLangString(764, 765), this, [this] { SetTripRows(!m_bTripRows); });
    pTrips->setCheckable(true);
    pTrips->setChecked(m_bTripRows);

    menu.addSeparator();
    QMenu* pZone = menu.addMenu(LoadLangString(758, 759));
    auto* pZoneGroup = new QActionGroup(pZone);
    std::vector<int> offsets{kCameraUtcOffsetMinutes};
    offsets.insert(offsets.end(), std::begin(kMenuOffsets), std::end(kMenuOffsets));
    if (std::find(offsets.begin(), offsets.end(), m_displayUnits.m_nUtcOffsetMinutes) == offsets.end())
        offsets.push_back(m_displayUnits.m_nUtcOffsetMinutes);
    for (int nMinutes : offsets) {
        const QString strName = nMinutes == kCameraUtcOffsetMinutes ? LoadLangString(760, 761) : OffsetName(nMinutes);
        QAction* pAction = pZone->addAction(strName, this, [this, nMinutes] {
            CDisplayUnits units = m_displayUnits;
            units.m_nUtcOffsetMinutes = nMinutes;
            SetDisplayUnits(units);
        });
        pAction->setCheckable(true);
        pAction->setChecked(m_displayUnits.m_nUtcOffsetMinutes == nMinutes);
        pAction->setData(nMinutes);
        pZoneGroup->addAction(pAction);
    }

    QMenu* pUnit = menu.addMenu(LoadLangString(762, 763));
    auto* pUnitGroup = new QActionGroup(pUnit);
    for (ESpeedUnit eUnit : {SPEED_UNIT_KMH, SPEED_UNIT_MPH}) {
        QAction* pAction = pUnit->addAction(eUnit == SPEED_UNIT_MPH ? QStringLiteral("mph") : QStringLiteral("km/h"), this,
                                            [this, eUnit] {
                                                CDisplayUnits units = m_displayUnits;
                                                units.m_eSpeedUnit = eUnit;
                                                SetDisplayUnits(units);
                                            });
        pAction->setCheckable(true);
        pAction->setChecked(m_displayUnits.m_eSpeedUnit == eUnit);
        pAction->setData(QString::fromLatin1(SpeedUnitName(eUnit)));
        pUnitGroup->addAction(pAction);
    }
}

// Trips.

namespace {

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
    std::uint64_t n = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

} // namespace

void CSamplePlayerDlg::OnListFilled(int nRows)
{
    if (m_bTripRows)
        GroupListRows(0, nRows);
    ShowRecordingTimes();
}

void CSamplePlayerDlg::GroupListRows(int nFirst, int nCount)
{
    std::vector<CRecordingRow> rows;
    for (int nRow = nFirst; nRow < nFirst + nCount && nRow < m_listFilename.GetItemCount(); ++nRow)
        rows.push_back(ListRow(m_listFilename, nRow));
    const std::vector<CRecordingTrip> trips = GroupRecordingTrips(rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        delete m_listFilename.takeTopLevelItem(nFirst);
    int nRow = nFirst;
    for (const CRecordingTrip& trip : trips) {
        STripRow tripRow{trip, {}};
        for (auto it = trip.m_arrParts.rbegin(); it != trip.m_arrParts.rend(); ++it)
            tripRow.arrRows.push_back(rows[it->m_nRow]);
        // The trip's row: its oldest recording, which it starts with, and the size of them all.
        CRecordingRow row = rows[trip.m_arrParts.front().m_nRow];
        if (trip.m_arrParts.size() > 1) {
            std::uint64_t nKib = 0;
            for (const CRecordingRow& part : tripRow.arrRows)
                nKib += SizeKib(part.size);
            row.name += " (+" + std::to_string(trip.m_arrParts.size() - 1) + ")";
            row.size = SizeText(nKib * 1024);
        }
        m_tripRows[QByteArray::fromStdString(row.path)] = std::move(tripRow);
        m_listFilename.InsertRow(nRow++, row);
    }
}

void CSamplePlayerDlg::SetTripRows(bool bOn)
{
    if (bOn == m_bTripRows)
        return;
    m_bTripRows = bOn;
    const std::string strPlaying = IsPlayerOpen() ? m_player.GetPath() : std::string();
    const int nSelected = m_listFilename.GetFirstSelected();
    const QByteArray strSelected = nSelected >= 0 ? m_listFilename.GetItemPath(nSelected) : QByteArray();
    m_listFilename.setUpdatesEnabled(false);
    if (bOn) {
        m_tripRows.clear();
        GroupListRows(0, m_listFilename.GetItemCount());
    } else {
        for (int nRow = 0; nRow < m_listFilename.GetItemCount(); ++nRow) {
            const auto it = m_tripRows.find(m_listFilename.GetItemPath(nRow));
            if (it == m_tripRows.end() || it->second.arrRows.size() < 2)
                continue;
            delete m_listFilename.takeTopLevelItem(nRow);
            for (const CRecordingRow& row : it->second.arrRows)
                m_listFilename.InsertRow(nRow++, row);
            --nRow;
        }
    }
    ShowRecordingTimes();
    m_listFilename.setUpdatesEnabled(true);

    // The row of what plays (the recording, or the trip holding it) stays the current one, and
    // the selection stays on its recording or trip.
    auto rowOf = [this](const std::string& path) {
        for (int nRow = 0; nRow < m_listFilename.GetItemCount(); ++nRow) {
            const QByteArray strRow = m_listFilename.GetItemPath(nRow);
            if (strRow.toStdString() == path)
                return nRow;
            const auto it = m_tripRows.find(strRow);
            if (m_bTripRows && it != m_tripRows.end()) {
                for (const CTripPart& part : it->second.trip.m_arrParts)
                    if (part.m_strPath == path)
                        return nRow;
            }
        }
        return -1;
    };
    if (!strPlaying.empty())
        m_nCurIndex = rowOf(strPlaying);
    const int nSelect = rowOf(strSelected.toStdString());
    m_listFilename.SelectOnly(nSelect >= 0 ? nSelect : 0);
    m_listFilename.viewport()->update();
}

const CSamplePlayerDlg::STripRow* CSamplePlayerDlg::PlayingTrip(std::size_t* pnPart)
{
    if (!m_bTripRows || m_nCurIndex < 0 || !IsPlayerOpen())
        return nullptr;
    const auto it = m_tripRows.find(m_listFilename.GetItemPath(m_nCurIndex));
    if (it == m_tripRows.end() || it->second.trip.m_arrParts.size() < 2)
        return nullptr;
    const std::string strPath = m_player.GetPath();
    const std::vector<CTripPart>& parts = it->second.trip.m_arrParts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].m_strPath == strPath) {
            *pnPart = i;
            return &it->second;
        }
    }
    return nullptr;
}

void CSamplePlayerDlg::FollowTrip()
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    if (!pTrip) {
        CancelTrailRead();
        if (!m_strTrailTrip.isEmpty() && m_pMapView && m_bMapBound == 1) {
            m_pMapView->ShowTrail({});
            m_strTrailTrip.clear();
        }
        return;
    }
    const std::vector<CTripPart>& parts = pTrip->trip.m_arrParts;
    if (nPart + 1 < parts.size() && m_player.GetNextPath().empty())
        m_player.SetNextPath(parts[nPart + 1].m_strPath.c_str());
    const int nSeconds = static_cast<int>(pTrip->trip.m_llDurationMs / 1000);
    if (m_sliderPos.GetSliderMax() != nSeconds)
        m_sliderPos.SetSliderRange(0, nSeconds, false);

    // The whole trip's trail, read from its recordings at once and kept until the map can take
    // it (the map may be shown only later).
    const QByteArray strKey = QByteArray::fromStdString(parts.front().m_strPath);
    if (m_strTrailTrip == strKey)
        return;
    if (m_strTrailReading != strKey) {
        StartTrailRead(strKey, parts);
        return;
    }
    std::vector<std::pair<float, float>> points;
    {
        std::lock_guard<std::mutex> lock(m_pTrailRead->mutex);
        if (!m_pTrailRead->bDone || !m_pMapView || m_bMapBound != 1)
            return;
        points.swap(m_pTrailRead->points);
    }
    m_pMapView->ShowTrail(points);
    m_strTrailTrip = strKey;
    m_strTrailReading.clear();
    m_pTrailRead.reset();
}

void CSamplePlayerDlg::StartTrailRead(const QByteArray& strKey, const std::vector<CTripPart>& parts)
{
    CancelTrailRead();
    std::vector<std::string> paths;
    for (const CTripPart& part : parts)
        paths.push_back(part.m_strPath);
    auto pRead = std::make_shared<STrailRead>();
    m_pTrailRead = pRead;
    m_strTrailReading = strKey;
    // Detached: the window never waits for it; a cancelled read ends after the file in hand.
    std::thread([pRead, paths = std::move(paths)] {
        std::vector<std::pair<float, float>> points;
        for (const std::string& path : paths) {
            if (pRead->bCancelled)
                return;
            CTrackSegment segment;
            std::string strError;
            if (!ReadRecordingTrack(path, &segment, &strError))
                continue;
            for (const CGPSData& fix : segment.m_arrFixes)
                points.emplace_back(static_cast<float>(fix.GetLatitude()), static_cast<float>(fix.GetLongitude()));
        }
        std::lock_guard<std::mutex> lock(pRead->mutex);
        pRead->points = std::move(points);
        pRead->bDone = true;
    }).detach();
}

void CSamplePlayerDlg::CancelTrailRead()
{
    if (m_pTrailRead)
        m_pTrailRead->bCancelled = true;
    m_pTrailRead.reset();
    m_strTrailReading.clear();
}

std::int64_t CSamplePlayerDlg::PlaybackPositionMs()
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    return (pTrip ? pTrip->trip.m_arrParts[nPart].m_llOffsetMs : 0) + m_player.GetPositionMs();
}

std::int64_t CSamplePlayerDlg::PlaybackDurationMs()
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    return pTrip ? pTrip->trip.m_llDurationMs : m_player.m_nDurationMs.load();
}

void CSamplePlayerDlg::SeekPlayback(int nMs)
{
    std::size_t nPart = 0;
    const STripRow* pTrip = PlayingTrip(&nPart);
    if (!pTrip) {
        m_player.SeekToMs(nMs);
        return;
    }
    int nPartMs = 0;
    const std::size_t nTarget = pTrip->trip.PartAt(nMs, &nPartMs);
    if (nTarget != nPart) {
        // Another recording of the trip: opened as the row's own, then moved in.
        const QByteArray strPath = QByteArray::fromStdString(pTrip->trip.m_arrParts[nTarget].m_strPath);
        if (!PlayFile(strPath))
            return;
    }
    m_player.SeekToMs(nPartMs);
}
