// The study tools in the window, with the real engine and sample cards: steps of one picture in
// both panes, playing speeds paced by the clock, both cameras side by side, and the time zone and
// speed unit of what the window shows.
#include "tests/app/PaneMarker.h"
#include "tests/app/ViewerTestUtil.h"

#include "evidence/Track.h"
#include "library/DisplayUnits.h"
#include "views/MapView.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTime>
#include <QTimeZone>

#include <fstream>
#include <memory>
#include <utility>

using namespace viewer_test;

namespace {

// Waits until both panes show their own camera at one picture, the same for a few ticks.
bool WaitStill(CSamplePlayerDlg& dlg, int* pFrame)
{
    int nLast = -1;
    int nSame = 0;
    return QTest::qWaitFor(
        [&] {
            const Marker f = ReadPane(FrontPane(dlg)), r = ReadPane(RearPane(dlg));
            if (!f.bRead || !r.bRead || f.nChannel != 0 || r.nChannel != 1 || f.nFrame != r.nFrame) {
                nSame = 0;
                return false;
            }
            nSame = f.nFrame == nLast ? nSame + 1 : 0;
            nLast = f.nFrame;
            *pFrame = f.nFrame;
            return nSame >= 3;
        },
        10000);
}

// Both panes showing picture nFrame of their own camera.
bool WaitBoth(CSamplePlayerDlg& dlg, int nFrame)
{
    return QTest::qWaitFor(
        [&] {
            const Marker f = ReadPane(FrontPane(dlg)), r = ReadPane(RearPane(dlg));
            return f.bRead && r.bRead && f.nChannel == 0 && r.nChannel == 1 && f.nFrame == nFrame &&
                   r.nFrame == nFrame;
        },
        10000);
}

void Press(CSamplePlayerDlg& dlg, Qt::Key key)
{
    QTest::keyClick(&List(dlg), key);
}

// An entry of the menu or its submenus: by text, or by its data within the submenu titled so.
QAction* FindEntry(QMenu* pMenu, const QString& strText)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->text() == strText)
            return pAction;
        if (pAction->menu()) {
            if (QAction* pFound = FindEntry(pAction->menu(), strText))
                return pFound;
        }
    }
    return nullptr;
}

QAction* FindEntryByData(QMenu* pMenu, const QString& strSubmenu, const QVariant& data)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->menu() && pAction->text() == strSubmenu) {
            for (QAction* pEntry : pAction->menu()->actions()) {
                if (pEntry->data() == data)
                    return pEntry;
            }
        }
    }
    return nullptr;
}

// Front pictures per second of wall time, from the markers over about nMs.
double PicturesPerSecond(CSamplePlayerDlg& dlg, int nMs)
{
    Marker first;
    if (!QTest::qWaitFor([&] { return (first = ReadPane(FrontPane(dlg))).bRead; }, 5000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(nMs);
    Marker last;
    if (!QTest::qWaitFor([&] { return (last = ReadPane(FrontPane(dlg))).bRead; }, 5000))
        return -1;
    return (last.nFrame - first.nFrame) * 1000.0 / static_cast<double>(timer.elapsed());
}

// The label that shows the playing speed over the picture.
QLabel& PlaySpeed(CSamplePlayerDlg& dlg)
{
    static QLabel none;
    QLabel* pLabel = dlg.findChild<QLabel*>(QStringLiteral("playSpeed"));
    EXPECT_NE(pLabel, nullptr);
    return pLabel ? *pLabel : none;
}

class StudyWindowTest : public ViewerTest {};

TEST_F(StudyWindowTest, StepsMoveBothPanesOnePictureAndShowMilliseconds)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).nFrame > 30; }, 10000));

    // The first step pauses playback and moves on by one from where it stopped.
    Press(dlg, Qt::Key_Period);
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg)) << "stepping pauses";
    int nBase = -1;
    ASSERT_TRUE(WaitStill(dlg, &nBase));

    const QRegularExpression msText(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    struct Step {
        const char* pszWhat;
        Qt::Key key;
        int nExpected;
    };
    const Step steps[] = {
        {"forward", Qt::Key_Period, nBase + 1},
        {"forward again", Qt::Key_Period, nBase + 2},
        {"back", Qt::Key_Comma, nBase + 1},
        {"back again", Qt::Key_Comma, nBase},
        {"back once more", Qt::Key_Comma, nBase - 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        Press(dlg, step.key);
        ASSERT_TRUE(WaitBoth(dlg, step.nExpected)) << "front " << ReadPane(FrontPane(dlg)).nFrame << " rear "
                                                   << ReadPane(RearPane(dlg)).nFrame;
        // The position label gives the picture's time to the millisecond.
        const int nMs = step.nExpected * 1000 / 30; // the camera writes 30 pictures a second
        const QString strExpected = QString::asprintf("00:00:%02d.%03d", nMs / 1000, nMs % 1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == strExpected; }, 3000))
            << Label(dlg, IDC_STATIC_CURRENT).text().toStdString() << " for " << strExpected.toStdString();
        EXPECT_TRUE(msText.match(Label(dlg, IDC_STATIC_CURRENT).text()).hasMatch());
        // The text fits its label.
        EXPECT_LE(QFontMetrics(Label(dlg, IDC_STATIC_CURRENT).font()).horizontalAdvance(Label(dlg, IDC_STATIC_CURRENT).text()),
                  Label(dlg, IDC_STATIC_CURRENT).width());
    }

    // The pane menu's entry steps too.
    QMenu* pMenu = dlg.BuildPaneMenu();
    QAction* pNext = FindEntry(pMenu, QStringLiteral("Next picture (.)"));
    ASSERT_NE(pNext, nullptr);
    pNext->trigger();
    delete pMenu;
    EXPECT_TRUE(WaitBoth(dlg, nBase));

    // Playing again: whole seconds, and the pictures run on.
    Press(dlg, Qt::Key_Space);
    const QRegularExpression secondsText(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondsText.match(Label(dlg, IDC_STATIC_CURRENT).text()).hasMatch(); }, 3000))
        << Label(dlg, IDC_STATIC_CURRENT).text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).nFrame > nBase + 15; }, 5000));
}

TEST_F(StudyWindowTest, SpeedsPaceThePicturesByTheClock)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    // Set before a recording opens, the speed holds for it.
    Press(dlg, Qt::Key_BracketLeft);
    Press(dlg, Qt::Key_BracketLeft);
    Press(dlg, Qt::Key_BracketLeft);   // no slower than 1/4
    EXPECT_EQ(TestView::Player(dlg).GetSpeed(), 25);
    PlayRow(dlg, 2);
    EXPECT_TRUE(PlaySpeed(dlg).isVisibleTo(&dlg));
    EXPECT_EQ(PlaySpeed(dlg).text(), QStringLiteral("1/4×"));
    EXPECT_TRUE(kBigPaneRect.contains(PlaySpeed(dlg).geometry()));
    const double fQuarter = PicturesPerSecond(dlg, 2000);

    for (int i = 0; i < 5; ++i)
        Press(dlg, Qt::Key_BracketRight);   // no faster than 4
    EXPECT_EQ(TestView::Player(dlg).GetSpeed(), 400);
    EXPECT_EQ(PlaySpeed(dlg).text(), QStringLiteral("4×"));
    const double fFour = PicturesPerSecond(dlg, 1500);

    // 30 pictures a second at 1×: wide margins, the machine is shared.
    EXPECT_GT(fQuarter, 2.0);
    EXPECT_LT(fQuarter, 15.0);
    EXPECT_GT(fFour, 60.0);
    EXPECT_GT(fFour, 5 * fQuarter) << "1/4: " << fQuarter << " 4: " << fFour;

    // The pane menu shows the speed and sets it; at 1× the speed leaves the picture.
    QMenu* pMenu = dlg.BuildPaneMenu();
    QAction* pFour = FindEntry(pMenu, QStringLiteral("4×"));
    QAction* pOne = FindEntry(pMenu, QStringLiteral("1×"));
    ASSERT_NE(pFour, nullptr);
    ASSERT_NE(pOne, nullptr);
    EXPECT_TRUE(pFour->isChecked());
    pOne->trigger();
    delete pMenu;
    EXPECT_EQ(TestView::Player(dlg).GetSpeed(), 100);
    EXPECT_FALSE(PlaySpeed(dlg).isVisibleTo(&dlg));
}

TEST_F(StudyWindowTest, BothCamerasLargeSideBySideInTheWindowAndFullScreen)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    int nFrame = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (nFrame = ReadPane(FrontPane(dlg)).nFrame) > 0; }, 10000));

    auto checkSides = [&](const QRect& rcArea) {
        QRect rcFront, rcRear;
        SideBySideRects(rcArea, &rcFront, &rcRear);
        EXPECT_EQ(FrontPane(dlg).geometry(), rcFront);
        EXPECT_EQ(RearPane(dlg).geometry(), rcRear);
        EXPECT_TRUE(FrontPane(dlg).isVisibleTo(&dlg));
        EXPECT_TRUE(RearPane(dlg).isVisibleTo(&dlg));
        // Each pane shows its own camera, running on.
        Marker f, r;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                f = ReadPane(FrontPane(dlg));
                r = ReadPane(RearPane(dlg));
                return f.bRead && r.bRead && f.nFrame > nFrame && r.nFrame > nFrame;
            },
            5000))
            << f.nFrame << " / " << r.nFrame << " after " << nFrame;
        EXPECT_EQ(f.nChannel, 0);
        EXPECT_EQ(r.nChannel, 1);
        EXPECT_LE(std::abs(f.nFrame - r.nFrame), 30);
        nFrame = std::max(f.nFrame, r.nFrame);
    };

    Press(dlg, Qt::Key_B);
    EXPECT_TRUE(dlg.IsBothLarge());
    checkSides(kBigPaneRect);
    EXPECT_FALSE(Button(dlg, IDC_BUTTON_FRONTREAR).isEnabled());

    Press(dlg, Qt::Key_Return);
    ASSERT_EQ(TestView::ViewMode(dlg), 2);
    checkSides(dlg.FullScreenPicture());
    Press(dlg, Qt::Key_Return);
    ASSERT_EQ(TestView::ViewMode(dlg), 1);
    checkSides(kBigPaneRect);

    // The menu entry shows the arrangement and leaves it: the front is big again.
    QMenu* pMenu = dlg.BuildPaneMenu();
    QAction* pBoth = FindEntry(pMenu, QStringLiteral("Both cameras large (B)"));
    ASSERT_NE(pBoth, nullptr);
    EXPECT_TRUE(pBoth->isChecked());
    pBoth->trigger();
    delete pMenu;
    EXPECT_FALSE(dlg.IsBothLarge());
    EXPECT_EQ(FrontPane(dlg).geometry(), kBigPaneRect);
    EXPECT_EQ(RearPane(dlg).geometry(), kSmallPaneRect);
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_FRONTREAR).isEnabled());
}

// The list's date for a recording name at an offset, worked out here from the name's camera time.
QString ExpectedDate(const QString& strName, int nOffsetMinutes)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("_(\\d{8}_\\d{6})_")).match(strName);
    QDateTime camera = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    camera.setTimeZone(QTimeZone::utc());
    return camera.addSecs((nOffsetMinutes - 540) * 60).toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

TEST_F(StudyWindowTest, TimesAndSpeedsFollowTheZoneAndUnit)
{
    // Kept from an earlier run: an offset the menu does not offer, and miles.
    fs::create_directories(ConfigFile().parent_path());
    std::ofstream(ConfigFile()) << "[config]\nutc_offset_minutes=-150\nspeed_unit=mph\n";
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.GetItemCount(), 3);
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::TextData(dlg).GetGPSCount() > 2; }, 10000));
    Press(dlg, Qt::Key_Space);   // paused: the speed label keeps the newest fix
    auto newestFix = [&] {
        CGPSData fix;
        EXPECT_TRUE(TestView::TextData(dlg).GetGPSAt(TestView::TextData(dlg).GetGPSCount() - 1, &fix));
        return fix;
    };
    ASSERT_GT(newestFix().GetSpeed(), 5.0);

    struct Case {
        int nOffset;
        const char* pszUnit;
    };
    const Case cases[] = {
        {-150, "mph"},   // as read at start-up
        {540, "kmh"},    // the camera's own
        {0, "mph"},
        {-300, "kmh"},
        {330, "mph"},
        {600, "kmh"},
    };
    bool bFirst = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nOffset) + " " + c.pszUnit);
        QMenu* pMenu = dlg.BuildPaneMenu();
        QAction* pZone = FindEntryByData(pMenu, QStringLiteral("Time zone shown"), c.nOffset);
        QAction* pUnit = FindEntryByData(pMenu, QStringLiteral("Speed unit"), QString::fromLatin1(c.pszUnit));
        ASSERT_NE(pZone, nullptr);
        ASSERT_NE(pUnit, nullptr);
        if (bFirst) {
            EXPECT_TRUE(pZone->isChecked());
            EXPECT_TRUE(pUnit->isChecked());
            EXPECT_EQ(pZone->text(), QString::fromUtf8("UTC−2:30"));
        }
        if (c.nOffset == 540) {
            EXPECT_EQ(pZone->text(), QStringLiteral("Camera's own (UTC+9)"));
        }
        pZone->trigger();
        pUnit->trigger();
        delete pMenu;
        bFirst = false;

        for (int nRow = 0; nRow < list.GetItemCount(); ++nRow) {
            const QString strName = QFileInfo(QString::fromUtf8(list.GetItemPath(nRow))).fileName();
            EXPECT_EQ(list.GetItemText(nRow, CRecordingListCtrl::kColumnDate), ExpectedDate(strName, c.nOffset))
                << strName.toStdString();
        }
        const bool bMph = std::string(c.pszUnit) == "mph";
        QString strSpeed;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const double fKmh = newestFix().GetSpeed();
                strSpeed = bMph ? QString::asprintf("%dmph", static_cast<int>(fKmh / 1.609344))
                                : QString::asprintf("%dKm/h", static_cast<int>(fKmh));
                return Label(dlg, IDC_STATIC_SPEED).text() == strSpeed;
            },
            3000))
            << Label(dlg, IDC_STATIC_SPEED).text().toStdString() << " for " << strSpeed.toStdString();

        // Kept for the next start.
        const CDisplayUnits kept = ReadDisplayUnits(ConfigFile().string());
        EXPECT_EQ(kept.m_nUtcOffsetMinutes, c.nOffset);
        EXPECT_EQ(kept.m_eSpeedUnit, bMph ? SPEED_UNIT_MPH : SPEED_UNIT_KMH);
    }
}

int MapTrail(CMapView& view)
{
    return TrailCount(MapState(view));
}

void ClickRow(CRecordingListCtrl& list, int nRow)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(nRow)).center());
}

// The card's recordings, oldest first, once G has made them one trip row (they follow each
// other); bMap: once the map page can take the trip's trail.
std::vector<std::string> GroupIntoOneTrip(CSamplePlayerDlg& dlg, bool bMap)
{
    CRecordingListCtrl& list = List(dlg);
    EXPECT_EQ(list.GetItemCount(), 3);
    if (bMap) {
        // Shown once, the map is made; it stays, fed, when playing hides it.
        TestView::ShowMapFirst(dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::MapBound(dlg) == 1; }, 20000)) << "the map page never bound";
    }
    std::vector<std::string> parts;
    for (int nRow = list.GetItemCount() - 1; nRow >= 0; --nRow)
        parts.push_back(list.GetItemPath(nRow).toStdString());
    QTest::keyClick(&list, Qt::Key_G);
    EXPECT_EQ(list.GetItemCount(), 1);
    return parts;
}

TEST_F(StudyWindowTest, TripRowPlaysItsRecordingsAsOneWithTheWholeTrail)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);

    // The card's three driving recordings follow each other: one trip, listed by its oldest.
    const std::vector<std::string> parts = GroupIntoOneTrip(dlg, true);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemPath(0).toStdString(), parts.front());
    // Its recordings counted where the user sees them.
    EXPECT_EQ(list.GetItemText(0, CRecordingListCtrl::kColumnKind), QStringLiteral("REC ×3"));

    // Played at 4× to keep the test short: the joins come every 3.5 s.
    Press(dlg, Qt::Key_BracketRight);
    Press(dlg, Qt::Key_BracketRight);
    const int nJoinsBefore = TestView::Player(dlg).GetJoinCount();
    PlayRow(dlg, 0);
    ASSERT_TRUE(dlg.IsPlayerOpen());
    std::vector<std::string> played{TestView::Player(dlg).GetPath()};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax() == 42; }, 3000))
        << Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_TOTAL).text() == QStringLiteral("00:00:42"); }, 3000))
        << Label(dlg, IDC_STATIC_TOTAL).text().toStdString();

    // From the start the map holds the whole trip's trail, every fix of its recordings, and the
    // car on it (the car alone goes through 4 fixes a second).
    const std::size_t nFixes = TrailPoints(parts);
    ASSERT_GT(nFixes, 20u);
    QJsonObject state;
    int nTrail = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            state = MapState(*TestView::MapView(dlg));
            nTrail = TrailCount(state);
            return nTrail == static_cast<int>(nFixes) && state.value(QStringLiteral("pois")).toArray().contains(1);
        },
        3000))
        << QJsonDocument(state).toJson().toStdString() << " fixes " << nFixes;

    // Across the joins the position runs on over the whole trip, never back.
    std::int64_t nLastMs = 0, nMaxBack = 0;
    int nMaxSlider = 0;
    const bool bJoined = QTest::qWaitFor(
        [&] {
            if (!dlg.IsPlayerOpen())
                return false;
            const std::int64_t nMs = dlg.PlaybackPositionMs();
            nMaxBack = std::max(nMaxBack, nLastMs - nMs);
            nLastMs = nMs;
            nMaxSlider = std::max(nMaxSlider, Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos());
            const std::string strPath = TestView::Player(dlg).GetPath();
            if (played.empty() || played.back() != strPath)
                played.push_back(strPath);
            return TestView::Player(dlg).GetJoinCount() >= nJoinsBefore + 2 && nMs > 30000;
        },
        30000);
    EXPECT_TRUE(bJoined) << "joins " << TestView::Player(dlg).GetJoinCount() - nJoinsBefore << " at " << nLastMs << " ms";
    EXPECT_EQ(played, parts);
    EXPECT_LT(nMaxBack, 500) << "the position went back at a join";
    EXPECT_GT(nMaxSlider, 28);

    // Back to one row per recording.
    QMenu* pMenu = dlg.BuildPaneMenu();
    QAction* pTrips = FindEntry(pMenu, QStringLiteral("One row per trip (G)"));
    ASSERT_NE(pTrips, nullptr);
    EXPECT_TRUE(pTrips->isChecked());
    pTrips->trigger();
    delete pMenu;
    EXPECT_EQ(list.GetItemCount(), 3);
    if (dlg.IsPlayerOpen()) {
        EXPECT_EQ(list.GetItemPath(TestView::PlayingRow(dlg)).toStdString(), TestView::Player(dlg).GetPath());
    }
}

// A trip started from its row by PLAY (the last row: the oldest trip is always last), and again
// after STOP, plays all its recordings, and at its end stays at the end: labels, slider and trail.
TEST_F(StudyWindowTest, TripStartedByPlayRunsToItsOwnEnd)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    const std::vector<std::string> parts = GroupIntoOneTrip(dlg, true);
    ASSERT_EQ(list.GetItemCount(), 1);
    const int nTrail = static_cast<int>(TrailPoints(parts));
    // The card maker writes 14 s recordings: the trip is 42 s long.
    const std::string strTripEnd = "00:00:42";
    Press(dlg, Qt::Key_BracketRight);
    Press(dlg, Qt::Key_BracketRight);   // 4×

    struct Start {
        const char* pszWhat;
        bool bStopFirst;
    };
    for (const Start& start : {Start{"PLAY on the last row", false}, Start{"STOP, then PLAY", true}}) {
        SCOPED_TRACE(start.pszWhat);
        if (start.bStopFirst) {
            Press(dlg, Qt::Key_End);
            ASSERT_FALSE(dlg.IsPlayerOpen());
            EXPECT_TRUE(QTest::qWaitFor([&] { return MapTrail(*TestView::MapView(dlg)) == 0; }, 3000)) << "STOP leaves the trail";
        }
        ClickRow(list, list.GetItemCount() - 1);
        QTest::mouseClick(&Button(dlg, IDC_BUTTON_PLAY), Qt::LeftButton);
        ASSERT_TRUE(dlg.IsPlayerOpen());
        std::vector<std::string> played;
        int nMaxSlider = 0;
        const bool bEnded = QTest::qWaitFor(
            [&] {
                const std::string strPath = TestView::Player(dlg).GetPath();
                if (played.empty() || played.back() != strPath)
                    played.push_back(strPath);
                nMaxSlider = std::max(nMaxSlider, Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos());
                return !dlg.IsPlayerOpen() && Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg);
            },
            40000);
        ASSERT_TRUE(bEnded) << "at " << Label(dlg, IDC_STATIC_CURRENT).text().toStdString();
        EXPECT_EQ(played, parts);
        // The end of the trip, not of its last recording; the trip's trail stays.
        QTest::qWait(500);
        EXPECT_EQ(Label(dlg, IDC_STATIC_TOTAL).text().toStdString(), strTripEnd);
        EXPECT_GE(Label(dlg, IDC_STATIC_CURRENT).text().toStdString(), "00:00:41");
        EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax(), 42);
        EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos(), 42);
        EXPECT_EQ(MapTrail(*TestView::MapView(dlg)), nTrail);
        const Marker front = ReadPane(FrontPane(dlg));
        EXPECT_TRUE(front.bRead && front.nFrame >= 14 * 30 - 2) << "the last picture stays: " << front.nFrame;
    }
}

// A step inside the trip's second recording names the trip's time, to the millisecond.
TEST_F(StudyWindowTest, StepInsideATripShowsTheTripsTime)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    const std::string strSecond = GroupIntoOneTrip(dlg, false).at(1);
    ASSERT_EQ(list.GetItemCount(), 1);
    Press(dlg, Qt::Key_BracketRight);
    Press(dlg, Qt::Key_BracketRight);
    const QPoint pt = list.visualItemRect(list.topLevelItem(0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pt);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, pt);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, pt);   // the tick waits while it is down
    // Early in the second recording (the first one's last pictures may still show as it joins).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int nShown = ReadPane(FrontPane(dlg)).nFrame;
            return TestView::Player(dlg).GetPath() == strSecond && nShown > 30 && nShown < 200;
        },
        20000));
    Press(dlg, Qt::Key_Period);
    int nFrame = -1;
    ASSERT_TRUE(WaitStill(dlg, &nFrame));
    for (int nStep : {1, -1, -1}) {
        Press(dlg, nStep > 0 ? Qt::Key_Period : Qt::Key_Comma);
        nFrame += nStep;
        ASSERT_TRUE(WaitBoth(dlg, nFrame));
        // The first recording's 14 s, then the picture's own time in the second.
        const int nMs = 14000 + nFrame * 1000 / 30;
        const QString strExpected = QString::asprintf("00:00:%02d.%03d", nMs / 1000, nMs % 1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == strExpected; }, 3000))
            << Label(dlg, IDC_STATIC_CURRENT).text().toStdString() << " for " << strExpected.toStdString();
        EXPECT_EQ(Label(dlg, IDC_STATIC_TOTAL).text().toStdString(), "00:00:42");
    }
}

// A trip row says it is one in columns the user sees: its span and its number of recordings; G
// off gives the list back in its own order, so NEXT and PRE reach what they reached before.
TEST_F(StudyWindowTest, TripRowsShowTheirSpanAndGoBackToTheListsOwnOrder)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    auto rows = [&] {
        std::vector<std::string> paths;
        for (int nRow = 0; nRow < list.GetItemCount(); ++nRow)
            paths.push_back(list.GetItemPath(nRow).toStdString());
        return paths;
    };
    const std::vector<std::string> driving = rows();
    Press(dlg, Qt::Key_G);
    ASSERT_EQ(list.GetItemCount(), 1);
    const auto name = [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); };
    // From the oldest recording's start to the newest one's end (14 s after its start).
    const QString strEnd = ExpectedDate(name(driving.front()), 540).right(8);
    const QTime end = QTime::fromString(strEnd, QStringLiteral("HH:mm:ss")).addSecs(14);
    const QString strSpan = ExpectedDate(name(driving.back()), 540) + QStringLiteral("–") +
                            end.toString(QStringLiteral("HH:mm:ss"));
    const QString strCount = QStringLiteral("REC ×3");
    EXPECT_EQ(list.GetItemText(0, CRecordingListCtrl::kColumnDate).toStdString(), strSpan.toStdString());
    EXPECT_EQ(list.GetItemText(0, CRecordingListCtrl::kColumnKind).toStdString(), strCount.toStdString());
    for (const auto& [nColumn, strText] : {std::pair{CRecordingListCtrl::kColumnDate, strSpan},
                                           std::pair{CRecordingListCtrl::kColumnKind, strCount}}) {
        EXPECT_FALSE(list.isColumnHidden(nColumn));
        // With the cell's margins.
        EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(strText) + 6, list.columnWidth(nColumn)) << strText.toStdString();
    }
    Press(dlg, Qt::Key_G);
    EXPECT_EQ(rows(), driving);

    struct Folder {
        const char* pszWhat;
        Qt::Key key;
    };
    for (const Folder& folder : {Folder{"ALL", Qt::Key_5}, Folder{"MAN", Qt::Key_4}}) {
        SCOPED_TRACE(folder.pszWhat);
        Press(dlg, folder.key);
        const std::vector<std::string> own = rows();
        ASSERT_GE(own.size(), 3u);
        Press(dlg, Qt::Key_G);
        Press(dlg, Qt::Key_G);
        EXPECT_EQ(rows(), own);
        // Trip rows on while the folder is listed again: off gives that listing's order.
        Press(dlg, Qt::Key_G);
        Press(dlg, folder.key);
        Press(dlg, Qt::Key_G);
        EXPECT_EQ(rows(), own);
    }
}

// A trip row's span and count are read whole in either language: Korean's narrower columns widen
// for them and take their own widths back when the trip rows go.
TEST_F(StudyWindowTest, TripRowsTextsFitTheirColumnsInEachLanguage)
{
    for (const char* pszLang : {"C", "ko_KR.UTF-8"}) {
        SCOPED_TRACE(pszLang);
        SetLanguage(pszLang);
        CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
        CRecordingListCtrl& list = List(dlg);
        const std::vector<int> own{list.columnWidth(CRecordingListCtrl::kColumnKind),
                                   list.columnWidth(CRecordingListCtrl::kColumnDate)};
        Press(dlg, Qt::Key_G);
        ASSERT_EQ(list.GetItemCount(), 1);
        for (int nColumn : {CRecordingListCtrl::kColumnKind, CRecordingListCtrl::kColumnDate}) {
            const QString strText = list.GetItemText(0, nColumn);
            // With the cell's margins.
            EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(strText) + 6, list.columnWidth(nColumn))
                << strText.toStdString();
        }
        Press(dlg, Qt::Key_G);
        EXPECT_EQ((std::vector<int>{list.columnWidth(CRecordingListCtrl::kColumnKind),
                                    list.columnWidth(CRecordingListCtrl::kColumnDate)}),
                  own);
    }
}

// B, the speed label and the stepping font follow what is on screen.
TEST_F(StudyWindowTest, StudyMarksFollowThePictureOnScreen)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    const QFont font = Label(dlg, IDC_STATIC_CURRENT).font();
    // Nothing on screen: B arranges nothing and leaves nothing behind for the next recording.
    Press(dlg, Qt::Key_B);
    Press(dlg, Qt::Key_BracketRight);   // 2×
    EXPECT_FALSE(PlaySpeed(dlg).isVisibleTo(&dlg));
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).nFrame > 0; }, 10000));
    EXPECT_EQ(FrontPane(dlg).geometry(), kBigPaneRect);
    EXPECT_EQ(RearPane(dlg).geometry(), kSmallPaneRect);

    // The map made large covers the big pane: the speed shows over the picture, now small.
    EXPECT_TRUE(PlaySpeed(dlg).isVisibleTo(&dlg));
    Press(dlg, Qt::Key_X);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrontPane(dlg).geometry() == kSmallPaneRect; }, 3000));
    EXPECT_TRUE(PlaySpeed(dlg).isVisibleTo(&dlg));
    EXPECT_TRUE(kSmallPaneRect.contains(PlaySpeed(dlg).geometry())) << "under the map's window";
    Press(dlg, Qt::Key_X);

    // STOP: no speed label, whole seconds in the label's own font, both cameras as usual.
    Press(dlg, Qt::Key_Period);
    Press(dlg, Qt::Key_B);
    ASSERT_TRUE(dlg.IsBothLarge());
    Press(dlg, Qt::Key_End);
    EXPECT_FALSE(PlaySpeed(dlg).isVisibleTo(&dlg));
    EXPECT_EQ(Label(dlg, IDC_STATIC_CURRENT).font(), font);
    EXPECT_FALSE(dlg.IsBothLarge());
    PlayRow(dlg, 0);
    EXPECT_EQ(FrontPane(dlg).geometry(), kBigPaneRect);
    EXPECT_TRUE(PlaySpeed(dlg).isVisibleTo(&dlg)) << "the speed itself holds";
}

} // namespace
