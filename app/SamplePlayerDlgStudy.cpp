// The main window's study tools: frame steps, playback speeds, both cameras large, and the shown
// time zone and speed unit. Reached by the keys , . [ ] B and the big pane's menu.

#include "app/SamplePlayerDlg.h"

#include "library/ResString.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr int kLabelPixelSize = 11;

QString MillisecondText(std::int64_t nMs)
{
    nMs = std::max<std::int64_t>(nMs, 0);
    const std::int64_t nSeconds = nMs / 1000;
    return QString::asprintf("%02d:%02d:%02d.%03d", static_cast<int>(nSeconds / 3600),
                             static_cast<int>(nSeconds % 3600 / 60), static_cast<int>(nSeconds % 60),
                             static_cast<int>(nMs % 1000));
}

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
    m_staticSpeed.setText(m_displayUnits.m_eSpeedUnit == SPEED_UNIT_MPH ? QStringLiteral("mph")
                                                                        : QStringLiteral("Km/h"));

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
    default: break;
    }
}

void CSamplePlayerDlg::StepPictures(int nPictures)
{
    if (!IsPlayerOpen() || nPictures == 0)
        return;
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
    if (m_bStepping)
        return MillisecondText(m_player.GetPositionMs());
    return QString::asprintf("%02d:%02d:%02d", static_cast<int>(nSeconds / 3600),
                             static_cast<int>(nSeconds % 3600 / 60), static_cast<int>(nSeconds % 60));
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
        SetLabelText(m_staticSpeed, bHave && gps.m_bValid ? SpeedLabelText(gps.GetSpeed())
                                    : units.m_eSpeedUnit == SPEED_UNIT_MPH ? QStringLiteral("mph")
                                                                           : QStringLiteral("Km/h"));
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
