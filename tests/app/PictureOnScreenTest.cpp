// The picture on screen is the one every tool names: the position label, the marks, the still's
// name, seeks and jumps while paused, both panes after a seek, and the last picture of the newest
// recording. Every expected value comes from the frame markers painted in the panes and from the
// card maker's rule (30 pictures a second, the recording's name giving the time of picture 0).
#include "tests/app/PaneMarker.h"
#include "tests/app/ViewerTestUtil.h"

#include "app/EvidenceTools.h"
#include "library/RecordingTrips.h"
#include "platform/FileDialog.h"
#include "resources/WindowControls.h"

#include <QDateTime>
#include <QTest>

#include <cstdlib>

using namespace viewer_test;

namespace {

constexpr int kRate = 30; // the card maker's pictures a second

// Both panes showing the same picture of their own camera, steady for a few looks.
bool WaitSteady(CSamplePlayerDlg& dlg, Marker* pFront, Marker* pRear)
{
    int nLast = -1, nSame = 0;
    return QTest::qWaitFor(
        [&] {
            *pFront = ReadPane(FrontPane(dlg));
            *pRear = ReadPane(RearPane(dlg));
            if (!pFront->bRead || !pRear->bRead) {
                nSame = 0;
                return false;
            }
            const int nKey = pFront->nFrame * 100000 + pRear->nFrame;
            nSame = nKey == nLast ? nSame + 1 : 0;
            nLast = nKey;
            return nSame >= 4;
        },
        10000);
}

bool WaitBoth(CSamplePlayerDlg& dlg, int nFrame)
{
    return QTest::qWaitFor(
        [&] {
            const Marker f = ReadPane(FrontPane(dlg)), r = ReadPane(RearPane(dlg));
            return f.bRead && r.bRead && f.nFrame == nFrame && r.nFrame == nFrame;
        },
        10000);
}

void Press(CSamplePlayerDlg& dlg, Qt::Key key)
{
    QTest::keyClick(&List(dlg), key);
}

QString Seconds(int nFrame)
{
    const int nSeconds = nFrame / kRate;
    return QString::asprintf("00:00:%02d", nSeconds);
}

QString Milliseconds(int nFrame)
{
    const int nMs = nFrame * 1000 / kRate;
    return QString::asprintf("00:00:%02d.%03d", nMs / 1000, nMs % 1000);
}

std::string PlayingName(CSamplePlayerDlg& dlg)
{
    return fs::path(TestView::Player(dlg).GetPath()).filename().string();
}

class PictureOnScreenTest : public ViewerTest {
protected:
    void SlideTo(CSamplePlayerDlg& dlg, int nSecond)
    {
        MoveSlider(dlg, IDC_SLIDER_POSITION, nSecond);
    }
};

} // namespace

// Paused, a slider release and a jump show their target in both panes; steps land on the pictures
// just before a whole second (and a key picture), and the labels, the still's proposed name and
// the mark name that very picture.
TEST_F(PictureOnScreenTest, PausedSeeksShowTheirPictureAndEveryToolNamesIt)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).nFrame > 20; }, 10000));
    Press(dlg, Qt::Key_Space);
    ASSERT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));

    // The slider while paused: second 12 is picture 360, in both panes, and stays paused.
    SlideTo(dlg, 12);
    EXPECT_TRUE(WaitBoth(dlg, 12 * kRate)) << ReadPane(FrontPane(dlg)).nFrame << " / " << ReadPane(RearPane(dlg)).nFrame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == Seconds(12 * kRate); }, 3000))
        << Label(dlg, IDC_STATIC_CURRENT).text().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(ReadPane(FrontPane(dlg)).nFrame, 12 * kRate) << "still paused";

    // The 10-second jump back while paused: picture 60.
    Click(dlg, IDC_BUTTON_BACKWARD);
    EXPECT_TRUE(WaitBoth(dlg, 2 * kRate)) << ReadPane(FrontPane(dlg)).nFrame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == Seconds(2 * kRate); }, 3000))
        << Label(dlg, IDC_STATIC_CURRENT).text().toStdString();

    // Back to second 6, then one step back: picture 179, the last of second 5 and the last before
    // a key picture.
    SlideTo(dlg, 6);
    ASSERT_TRUE(WaitBoth(dlg, 6 * kRate));
    Press(dlg, Qt::Key_Comma);
    ASSERT_TRUE(WaitBoth(dlg, 6 * kRate - 1));
    const int nShown = ReadPane(FrontPane(dlg)).nFrame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == Milliseconds(nShown); }, 3000))
        << Label(dlg, IDC_STATIC_CURRENT).text().toStdString() << " for " << Milliseconds(nShown).toStdString();

    // I marks that picture: its time gives back that picture, not the next one.
    Press(dlg, Qt::Key_I);
    EXPECT_EQ(dlg.EvidenceMarkMs(false), nShown * 1000 / kRate);

    // S proposes the name of that picture's second: the recording's name time plus 5 s.
    std::int64_t llNameSeconds = 0;
    ASSERT_TRUE(RecordingNameTime(PlayingName(dlg), &llNameSeconds));
    TakeAskedSaveFileNames();
    PushFileDialogAnswer(QString()); // cancelled: nothing written
    Press(dlg, Qt::Key_S);
    const QString strExpected = QDateTime::fromSecsSinceEpoch(llNameSeconds + nShown / kRate, Qt::UTC)
                                    .toString(QStringLiteral("'QT350_'yyyyMMdd_HHmmss'_front.jpg'"));
    EXPECT_EQ(TakeAskedSaveFileNames(), QStringList{strExpected});
    EXPECT_EQ(ReadPane(FrontPane(dlg)).nFrame, nShown) << "the still leaves the picture where it was";
}

// A seek while playing, then a pause 0.4 s later: the rear pane shows the moment of the front one,
// every time.
TEST_F(PictureOnScreenTest, AfterASeekAndAPauseBothPanesShowOneMoment)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).bRead; }, 10000));
    int nApart = 0;
    for (int nRound = 0; nRound < 50; ++nRound) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        if (Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg))
            Press(dlg, Qt::Key_Space); // play
        SlideTo(dlg, (nRound * 7) % 12);
        QTest::qWait(400);
        Press(dlg, Qt::Key_Space); // pause
        Marker f, r;
        ASSERT_TRUE(WaitSteady(dlg, &f, &r));
        if (std::abs(f.nFrame - r.nFrame) > 1) {
            ++nApart;
            ADD_FAILURE() << "front " << f.nFrame << ", rear " << r.nFrame;
        }
        // The label names the front picture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == Seconds(f.nFrame); }, 3000))
            << Label(dlg, IDC_STATIC_CURRENT).text().toStdString() << " on picture " << f.nFrame;
    }
    EXPECT_EQ(nApart, 0);
}

// The newest recording played to its end: its last picture stays the current one, with its time,
// the slider at the end, and the tools work on it.
TEST_F(PictureOnScreenTest, TheLastPictureOfTheNewestRecordingStaysUsable)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPane(FrontPane(dlg)).bRead; }, 10000));
    SlideTo(dlg, 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback); }, 20000)) << "the end";
    Marker f, r;
    ASSERT_TRUE(WaitSteady(dlg, &f, &r));
    EXPECT_EQ(f.nFrame, 14 * kRate - 1) << "the last picture";
    EXPECT_EQ(Label(dlg, IDC_STATIC_CURRENT).text(), Seconds(f.nFrame));
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTAL).text(), QStringLiteral("00:00:14"));
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos(), Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax());

    // O marks it; , steps back from it; S names it.
    Press(dlg, Qt::Key_O);
    EXPECT_EQ(dlg.EvidenceMarkMs(true), f.nFrame * 1000 / kRate);
    Press(dlg, Qt::Key_Comma);
    ASSERT_TRUE(WaitBoth(dlg, f.nFrame - 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(dlg, IDC_STATIC_CURRENT).text() == Milliseconds(f.nFrame - 1); }, 3000))
        << Label(dlg, IDC_STATIC_CURRENT).text().toStdString();
    std::int64_t llNameSeconds = 0;
    ASSERT_TRUE(RecordingNameTime(PlayingName(dlg), &llNameSeconds));
    TakeAskedSaveFileNames();
    PushFileDialogAnswer(QString());
    Press(dlg, Qt::Key_S);
    EXPECT_EQ(TakeAskedSaveFileNames().size(), 1);
}
