// The main window's study keys and menu entries: frame steps, playback speeds, both cameras large,
// trips, and the shown time zone and speed unit (keys , . [ ] B G and the big pane's menu). Their
// state is CStudyTools' (app/StudyTools.h).

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"
#include "app/VirtualKeys.h"

#include "library/ResString.h"

#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// Builds the zone's label from signed minutes, for example -330 gives 330 minutes, 330 / 60 = 5
// hours and 330 % 60 = 30, so "UTC−5:30", while 480 gives "UTC+8" and 0 gives "UTC" alone.
QString OffsetName(int nMinutes)
{
    if (nMinutes == 0)
        return QStringLiteral("UTC");
    const int nAbs = std::abs(nMinutes);
    // The sign comes from the original value and the digits from its absolute value, so a negative
    // offset is shown with a minus sign and the hours never carry a sign of their own.
    QString str = QStringLiteral("UTC") + (nMinutes < 0 ? QStringLiteral("−") : QStringLiteral("+")) +
                  QString::number(nAbs / 60);
    // Minutes are added only when the offset is not a whole hour.
    if (nAbs % 60)
        str += QString::asprintf(":%02d", nAbs % 60);
    return str;
}

// The offsets the menu offers beside the camera's own; one set in config.cfg is added when it is
// none of them.
constexpr int kMenuOffsets[] = {-480, -300, 0, 60, 120, 330, 480, 600};

} // namespace

// Config values that are not valid do not stop start-up: each key is reported on stderr and the
// study keeps its default for it.
void CSamplePlayerDlg::InitStudy()
{
    std::vector<std::string> badKeys;
    m_study.Init(ConfigPath(), &badKeys);
    for (const std::string& key : badKeys)
        std::fprintf(stderr, "qt350-viewer: config.cfg: the value of %s is not valid; the default is used\n",
                     key.c_str());
    // Before the first fix the speed label shows the unit alone.
    m_staticSpeed.setText(m_study.SpeedUnitText());
}

void CSamplePlayerDlg::OnStudyKey(int nVirtualKey)
{
    // Comma and period step one picture back or forward, the bracket keys move the speed one step
    // down or up, and B and G toggle their modes. Any other key is ignored here.
    switch (nVirtualKey) {
    case VK_OEM_COMMA: StepPictures(-1); break;
    case VK_OEM_PERIOD: StepPictures(1); break;
    case VK_OEM_4: ChangePlaySpeed(-1); break;
    case VK_OEM_6: ChangePlaySpeed(1); break;
    case 'B': SetBothLarge(!m_study.IsBothLarge()); break;
    case 'G': SetTripRows(!m_study.IsTripRows()); break;
    default: break;
    }
}

QString CSamplePlayerDlg::PositionText(std::int64_t nSeconds)
{
    // Playing again (PLAY showing no more) ends the stepping.
    const bool bPlaying = m_btnPlay.isHidden();
    // While stepping with PLAY showing, the study's exact position in milliseconds is used rather
    // than the whole seconds passed in. For example, 12 seconds passed in might show 12 345 ms of
    // a stepped picture.
    const std::int64_t llMs = m_study.IsStepping() && !bPlaying ? PlaybackPositionMs() : nSeconds * 1000;
    return m_study.PositionText(llMs, bPlaying);
}

bool CSamplePlayerDlg::SetPlaySpeed(int nPercent)
{
    // A percentage the study refuses leaves the speed and its label as they were, and the caller
    // gets false.
    if (!m_study.SetSpeed(nPercent))
        return false;
    PlacePlaySpeedLabel();
    return true;
}

void CSamplePlayerDlg::ChangePlaySpeed(int nSteps)
{
    m_study.ChangeSpeed(nSteps);
    PlacePlaySpeedLabel();
}

void CSamplePlayerDlg::PlacePlaySpeedLabel()
{
    // Over a picture wherever it is (the front's, else the rear's), so that nothing laid over
    // another pane, the map's window above all, hides it.
    const CPictureStatic& picture = m_staticFront.isHidden() ? m_staticRear : m_staticFront;
    // The label is shown only when a picture is on screen and the chosen pane is visible;
    // otherwise it is placed hidden.
    m_study.PlaceSpeedLabel(picture.geometry(), HasPictureOnScreen() && !picture.isHidden());
}

QString CSamplePlayerDlg::SpeedLabelText(double fKmh) const
{
    return m_study.SpeedText(fKmh);
}

QString CSamplePlayerDlg::SpeedUnitText() const
{
    return m_study.SpeedUnitText();
}

void CSamplePlayerDlg::SetDisplayUnits(const CDisplayUnits& units)
{
    // This comparison must come before SetUnits, because afterwards the study already holds the
    // new unit.
    const bool bUnitChanged = units.m_eSpeedUnit != m_study.Units().m_eSpeedUnit;
    // A failed save is only reported on stderr. The time zone needs no relabelling here, because
    // PositionText uses the study's units on the next update.
    if (!m_study.SetUnits(units, ConfigPath()))
        std::fprintf(stderr, "qt350-viewer: the time zone and speed unit could not be kept in config.cfg\n");
    if (bUnitChanged) {
        // The last fix again in the new unit, or the unit alone.
        CGPSData gps;
        // The picker returns n - 1, so this is the newest fix read so far. A closed player leaves
        // the unit alone on the label.
        const bool bHave = IsPlayerOpen() && m_textData.PickGPS([](std::size_t n) { return n - 1; }, &gps);
        SetLabelText(m_staticSpeed, bHave && gps.IsValidFix() ? SpeedLabelText(gps.GetSpeed()) : SpeedUnitText());
    }
}

void CSamplePlayerDlg::SetTripRows(bool bOn)
{
    // The paths are taken before the switch, because the same row number means a different entry
    // once the list is regrouped.
    const std::string strPlaying = HasPictureOnScreen() ? m_player.GetPath() : std::string();
    const int nSelected = m_listFilename.GetFirstSelected();
    const std::string strSelected = nSelected >= 0 ? m_listFilename.GetItemPath(nSelected).toStdString() : std::string();
    m_study.SetTripRows(bOn);
    // The row of what plays (the recording, or the trip holding it) stays the current one, and
    // the selection stays on its recording or trip.
    if (!strPlaying.empty() && m_nCurIndex >= 0)
        m_nCurIndex = m_study.RowOfRecording(strPlaying);
    const int nSelect = m_study.RowOfRecording(strSelected);
    // When the selected path is not found among the new rows, the first row is selected.
    m_listFilename.SelectOnly(nSelect >= 0 ? nSelect : 0);
    m_listFilename.viewport()->update();
}

bool CSamplePlayerDlg::IsTripRows() const
{
    return m_study.IsTripRows();
}

bool CSamplePlayerDlg::IsBothLarge() const
{
    return m_study.IsBothLarge();
}

const CDisplayUnits& CSamplePlayerDlg::GetDisplayUnits() const
{
    return m_study.Units();
}

void CSamplePlayerDlg::AddStudyPaneEntries(QMenu& menu)
{
    // A separator is added only when earlier entries are already in the menu.
    if (!menu.isEmpty())
        menu.addSeparator();
    const bool bOpen = IsPlayerOpen();

    QAction* pNext = menu.addAction(LoadLangString(IDS_NEXT_PICTURE_KO, IDS_NEXT_PICTURE_EN), this, [this] { StepPictures(1); });
    // Stepping needs an open recording, so without one both step entries are shown disabled.
    pNext->setEnabled(bOpen);
    QAction* pPrev = menu.addAction(LoadLangString(IDS_PREVIOUS_PICTURE_KO, IDS_PREVIOUS_PICTURE_EN), this, [this] { StepPictures(-1); });
    pPrev->setEnabled(bOpen);

    QMenu* pSpeed = menu.addMenu(LoadLangString(IDS_PLAYING_SPEED_KO, IDS_PLAYING_SPEED_EN));
    // Each QActionGroup is parented to its submenu, so it is deleted with it. Its default
    // exclusive mode leaves one speed checked.
    auto* pSpeedGroup = new QActionGroup(pSpeed);
    for (int nPercent : CESVMediaPlayer::kSpeeds) {
        QAction* pAction = pSpeed->addAction(CStudyTools::SpeedName(nPercent), this, [this, nPercent] { SetPlaySpeed(nPercent); });
        pAction->setCheckable(true);
        // The tick shows the player's actual speed, not the study's record of it.
        pAction->setChecked(m_player.GetSpeed() == nPercent);
        pSpeedGroup->addAction(pAction);
    }

    QAction* pBoth = menu.addAction(LoadLangString(IDS_BOTH_LARGE_KO, IDS_BOTH_LARGE_EN), this, [this] { SetBothLarge(!m_study.IsBothLarge()); });
    pBoth->setCheckable(true);
    pBoth->setChecked(m_study.IsBothLarge());

    QAction* pTrips = menu.addAction(LoadLangString(IDS_TRIP_ROWS_KO, IDS_TRIP_ROWS_EN), this, [this] { SetTripRows(!m_study.IsTripRows()); });
    pTrips->setCheckable(true);
    pTrips->setChecked(m_study.IsTripRows());

    menu.addSeparator();
    QMenu* pZone = menu.addMenu(LoadLangString(IDS_TIME_ZONE_KO, IDS_TIME_ZONE_EN));
    auto* pZoneGroup = new QActionGroup(pZone);
    // The camera's own offset comes first, then the fixed offsets, then the configured offset if
    // it is not already listed. For example, a configured 540 becomes the last entry.
    std::vector<int> offsets{kCameraUtcOffsetMinutes};
    offsets.insert(offsets.end(), std::begin(kMenuOffsets), std::end(kMenuOffsets));
    if (std::find(offsets.begin(), offsets.end(), m_study.Units().m_nUtcOffsetMinutes) == offsets.end())
        offsets.push_back(m_study.Units().m_nUtcOffsetMinutes);
    for (int nMinutes : offsets) {
        // The camera's entry is labelled by name rather than by its offset.
        const QString strName = nMinutes == kCameraUtcOffsetMinutes ? LoadLangString(IDS_CAMERA_ZONE_KO, IDS_CAMERA_ZONE_EN) : OffsetName(nMinutes);
        QAction* pAction = pZone->addAction(strName, this, [this, nMinutes] {
            // Each entry copies the current units and changes only the offset, so the speed unit
            // is kept. The unit entries below do the same with the unit.
            CDisplayUnits units = m_study.Units();
            units.m_nUtcOffsetMinutes = nMinutes;
            SetDisplayUnits(units);
        });
        pAction->setCheckable(true);
        pAction->setChecked(m_study.Units().m_nUtcOffsetMinutes == nMinutes);
        pAction->setData(nMinutes);
        pZoneGroup->addAction(pAction);
    }

    QMenu* pUnit = menu.addMenu(LoadLangString(IDS_SPEED_UNIT_KO, IDS_SPEED_UNIT_EN));
    auto* pUnitGroup = new QActionGroup(pUnit);
    for (ESpeedUnit eUnit : {SPEED_UNIT_KMH, SPEED_UNIT_MPH}) {
        QAction* pAction = pUnit->addAction(eUnit == SPEED_UNIT_MPH ? QStringLiteral("mph") : QStringLiteral("km/h"), this,
                                            [this, eUnit] {
                                                CDisplayUnits units = m_study.Units();
                                                units.m_eSpeedUnit = eUnit;
                                                SetDisplayUnits(units);
                                            });
        pAction->setCheckable(true);
        pAction->setChecked(m_study.Units().m_eSpeedUnit == eUnit);
        pAction->setData(QString::fromLatin1(SpeedUnitName(eUnit)));
        pUnitGroup->addAction(pAction);
    }
}

