// The window's evidence tools with the real engine on a sample card: marks set by keys, the clip
// exported from the window (streams, the cut's key picture, the very pictures of the source),
// Cancel leaving nothing, the captioned still at the recording's size, the track in gpsbabel, and
// the menus' entries. Plus the span and caption rules without a window.
#include "tests/app/ViewerTestUtil.h"
#include "tests/evidence/EvidenceTestUtil.h"

#include "app/EvidenceTools.h"
#include "platform/FileDialog.h"
#include "library/DisplayUnits.h"
#include "library/RecordingTrips.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <climits>

using namespace viewer_test;

using EvidenceTest::Lines;
using EvidenceTest::PictureMd5s;
using EvidenceTest::Quote;
using EvidenceTest::Shell;

namespace {

QStringList ActionTexts(QMenu* pMenu)
{
    QStringList texts;
    for (QAction* pAction : pMenu->actions()) {
        if (!pAction->isSeparator())
            texts << pAction->text();
    }
    return texts;
}

QAction* ActionStarting(QMenu* pMenu, const QString& strStart)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->text().startsWith(strStart))
            return pAction;
    }
    return nullptr;
}

// Plays on to the picture at nMs, where the player pauses by itself; the buttons then say paused.
bool PlayTo(CSamplePlayerDlg& dlg, int nMs)
{
    TestView::Player(dlg).PauseAtMs(nMs);
    Click(dlg, IDC_BUTTON_PLAY);
    CESVMediaPlayer& player = TestView::Player(dlg);
    const bool bThere = QTest::qWaitFor([&] { return !player.IsRunning() && player.GetPositionMs() >= nMs - 50; }, 10000);
    Click(dlg, IDC_BUTTON_PAUSE);
    return bThere;
}

// Waits for the export the window started, its closing message answered.
bool WaitExport(CSamplePlayerDlg& dlg)
{
    return QTest::qWaitFor([&] { return dlg.EvidenceJob() && dlg.EvidenceJob()->IsDone() && PendingMessageBoxAnswers() == 0; },
                           60000);
}

// Share of pixels in the rows [top, bottom) where the two pictures differ by more than 48 in a colour.
double ChangedShare(const QImage& a, const QImage& b, int nTop, int nBottom)
{
    int nChanged = 0, nAll = 0;
    for (int y = nTop; y < nBottom; ++y) {
        for (int x = 0; x < a.width(); ++x, ++nAll) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 || std::abs(qBlue(p) - qBlue(q)) > 48)
                ++nChanged;
        }
    }
    return nAll ? static_cast<double>(nChanged) / nAll : 0;
}

} // namespace

TEST(EvidenceRules, ClipSpanFollowsTheMarks)
{
    struct CCase {
        const char* name;
        std::int64_t position, duration, start, end;
        bool ok;
        std::int64_t from, to;
    };
    const CCase cases[] = {
        {"no marks: the 10 s around the position", 20000, 60000, -1, -1, true, 15000, 25000},
        {"no marks near the start", 2000, 60000, -1, -1, true, 0, 7000},
        {"no marks near the end", 58000, 60000, -1, -1, true, 53000, 60000},
        {"both marks", 0, 60000, 3000, 8000, true, 3000, 8000},
        {"marks set the wrong way round", 0, 60000, 8000, 3000, true, 3000, 8000},
        {"start mark only", 0, 60000, 55000, -1, true, 55000, 60000},
        {"end mark only", 0, 60000, -1, 4000, true, 0, 4000},
        {"both marks on one picture", 0, 60000, 4000, 4000, false, 4000, 4000},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t from = -1, to = -1;
        EXPECT_EQ(ClipSpan(c.position, c.duration, c.start, c.end, &from, &to), c.ok);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

TEST(EvidenceRules, StillIsNamedAndCaptionedByTheRecordingsOwnTime)
{
    EXPECT_EQ(StillName("REC_20240309_070503_D.AVI", 14900), QStringLiteral("QT350_20240309_070517_front.jpg"));
    EXPECT_EQ(StillName("REC_20241231_235959_D.AVI", 1000), QStringLiteral("QT350_20250101_000000_front.jpg"));
    EXPECT_EQ(StillName("clip.avi", 1000), QStringLiteral("QT350_clip_front.jpg"));

    CGPSData fix("G$GPRMC,220508.000,A,3733.9900,N,12658.6800,E,45.5,90.0,080324,,,A*00");
    ASSERT_TRUE(fix.m_bValid);
    // The camera's time (UTC+9) shown at UTC, in miles an hour, and at the camera's own zone.
    EXPECT_EQ(StillCaption("REC_20240309_070503_D.AVI", 5000, &fix, 0, SPEED_UNIT_MPH, "none"),
              (QStringList{"2024.03.08 22:05:08 UTC+00:00", QString::fromStdString(SpeedText(fix.GetSpeed(), SPEED_UNIT_MPH)) +
                                                                 "   37.566500 N  126.978000 E"}));
    EXPECT_EQ(StillCaption("REC_20240309_070503_D.AVI", 5000, nullptr, 540, SPEED_UNIT_KMH, "none"),
              (QStringList{"2024.03.09 07:05:08 UTC+09:00", "none"}));
}

class EvidenceWindowTest : public ViewerTest {};

TEST_F(EvidenceWindowTest, ClipStillAndTrackFromTheWindow)
{
    const fs::path card = TwoCameraCard();
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 3);
    const std::string strSource = List(dlg).GetItemPath(1).toStdString();
    PlayRow(dlg, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.IsPlayerOpen(); }, 10000));
    Click(dlg, IDC_BUTTON_PAUSE);
    TakeShownMessages();
    TakeAskedSaveFileNames();
    CScratchFolder out("window");

    // The menus hold their entries.
    QMenu* pPane = dlg.BuildPaneMenu();
    const QStringList pane = ActionTexts(pPane);
    for (const char* entry : {"Export clip", "Export for sharing", "Set start mark", "Set end mark", "Captioned still", "Export track"})
        EXPECT_EQ(pane.filter(QString::fromLatin1(entry)).size(), 1) << entry << " in " << pane.join('|').toStdString();
    delete pPane;
    QMenu* pList = dlg.BuildListMenu(0);
    // The evidence entries of a row, then the card's events search, which the list menu always holds.
    EXPECT_EQ(ActionTexts(pList), (QStringList{"Export this recording as a clip...", "Export this trip as one clip...",
                                               "Export this trip's track (GPX/KML)...", "Find events on the card (L)..."}));
    delete pList;
    QMenu* pNoRow = dlg.BuildListMenu(-1);
    EXPECT_EQ(ActionTexts(pNoRow), QStringList{"Find events on the card (L)..."});
    delete pNoRow;

    // Marks by key, then E: the clip from the key picture at or before the start mark.
    ASSERT_TRUE(PlayTo(dlg, 4500));
    QTest::keyClick(&List(dlg), Qt::Key_I);
    const std::int64_t llStart = dlg.EvidenceMarkMs(false);
    EXPECT_NEAR(static_cast<double>(llStart), 4500, 100);
    ASSERT_TRUE(PlayTo(dlg, 7000));
    QTest::keyClick(&List(dlg), Qt::Key_O);
    const std::int64_t llEnd = dlg.EvidenceMarkMs(true);
    EXPECT_NEAR(static_cast<double>(llEnd), 7000, 100);
    PushFileDialogAnswer(QString::fromStdString(out / "clip"));
    PushMessageBoxAnswer(IDOK);
    QTest::keyClick(&List(dlg), Qt::Key_E);
    ASSERT_TRUE(WaitExport(dlg));
    ASSERT_TRUE(dlg.EvidenceJob()->Succeeded());
    std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].strText.contains("key picture at or before the start mark")) << shown[0].strText.toStdString();
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"clip.gpx", "clip.mp4", "clip.sha256.txt", "clip.sources.sha256.txt"}));
    EXPECT_EQ(EvidenceTest::Probe(out / "clip.mp4").codecs, (std::vector<std::string>{"h264", "h264", "aac"}));

    const int nFps = TestView::Player(dlg).GetFrameRate(0);
    const std::int64_t llFromFrame = llStart * nFps / 1000;
    std::int64_t llKey = -1;
    const auto keys = Lines(Shell("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " + Quote(strSource)));
    for (std::size_t i = 0; i < keys.size() && static_cast<std::int64_t>(i) <= llFromFrame; ++i) {
        if (keys[i].rfind("1", 0) == 0)
            llKey = static_cast<std::int64_t>(i);
    }
    const CClipResult& result = dlg.LastClipResult();
    EXPECT_EQ(result.m_llStartFrame, llKey);
    EXPECT_GE(result.m_llEndFrame, llEnd * nFps / 1000);
    for (int stream : {0, 1}) {
        const auto all = PictureMd5s(strSource, stream);
        ASSERT_GE(all.size(), static_cast<std::size_t>(result.m_llEndFrame));
        EXPECT_EQ(PictureMd5s(out / "clip.mp4", stream),
                  std::vector<std::string>(all.begin() + result.m_llStartFrame, all.begin() + result.m_llEndFrame))
            << "stream " << stream;
    }
    const std::string strSums = EvidenceTest::ReadText(out.Path() / "clip.sources.sha256.txt");
    EXPECT_NE(strSums.find("  " + strSource + "\n"), std::string::npos) << strSums;

    // Cancel in the progress dialog, shown at once here: nothing is left.
    CScratchFolder cancelled("cancelled");
    dlg.SetProgressDelayMs(0);
    PushFileDialogAnswer(QString::fromStdString(cancelled / "trip.mp4"));
    PushMessageBoxAnswer(IDOK);
    pList = dlg.BuildListMenu(0);
    ActionStarting(pList, "Export this trip as one clip")->trigger();
    delete pList;
    ASSERT_TRUE(dlg.EvidenceJob());
    QDialog* pProgress = dlg.EvidenceJob()->ProgressDialog();
    ASSERT_TRUE(pProgress);
    EXPECT_EQ(pProgress->palette().color(QPalette::Window), SkinPalette().color(QPalette::Window));
    auto* pCancel = pProgress->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(pCancel);
    pCancel->click();
    ASSERT_TRUE(WaitExport(dlg));
    EXPECT_TRUE(dlg.EvidenceJob()->WasCancelled());
    EXPECT_FALSE(dlg.EvidenceJob()->Succeeded());
    EXPECT_TRUE(cancelled.Names().empty());
    shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].strText.contains("cancelled")) << shown[0].strText.toStdString();
    dlg.SetProgressDelayMs(1000);

    // S: the front picture at its recorded size, captioned, named by the picture's own time.
    const std::int64_t llStill = TestView::Player(dlg).GetPositionMs();
    TakeAskedSaveFileNames();
    PushFileDialogAnswer(QString::fromStdString(out / "still.jpg"));
    QTest::keyClick(&List(dlg), Qt::Key_S);
    EXPECT_EQ(TakeAskedSaveFileNames(), QStringList{StillName(fs::path(strSource).filename().string(), llStill)});
    EXPECT_TRUE(TakeShownMessages().empty());
    ASSERT_TRUE(TestView::Player(dlg).Capture(0, (out / "plain.bmp").c_str()));
    const QImage still(QString::fromStdString(out / "still.jpg"));
    const QImage plain(QString::fromStdString(out / "plain.bmp"));
    ASSERT_FALSE(still.isNull());
    // The recording's own front size, whatever the pane's.
    const std::string strSize = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                                      Quote(strSource));
    EXPECT_EQ(QStringLiteral("%1,%2\n").arg(still.width()).arg(still.height()).toStdString(), strSize);
    ASSERT_EQ(plain.size(), still.size());
    // The caption band at the bottom is written; above it the picture is the picture.
    EXPECT_GT(ChangedShare(still, plain, still.height() - still.height() / 10, still.height()), 0.05);
    EXPECT_LT(ChangedShare(still, plain, 0, still.height() / 2), 0.01);
    if (const char* pszKeep = std::getenv("QT350_KEEP_STILL"))
        fs::copy_file(out / "still.jpg", pszKeep, fs::copy_options::overwrite_existing);

    // T: the recording's track as GPX; from the list, the trip's as KML. Both load in gpsbabel.
    PushFileDialogAnswer(QString::fromStdString(out / "track"));
    PushMessageBoxAnswer(IDOK);
    QTest::keyClick(&List(dlg), Qt::Key_T);
    ASSERT_TRUE(WaitExport(dlg));
    EXPECT_TRUE(dlg.EvidenceJob()->Succeeded()) << dlg.EvidenceJob()->Message().toStdString();
    PushFileDialogAnswer(QString::fromStdString(out / "trip.kml"));
    PushMessageBoxAnswer(IDOK);
    pList = dlg.BuildListMenu(0);
    ActionStarting(pList, "Export this trip's track")->trigger();
    delete pList;
    ASSERT_TRUE(WaitExport(dlg));
    EXPECT_TRUE(dlg.EvidenceJob()->Succeeded()) << dlg.EvidenceJob()->Message().toStdString();
    std::size_t nPoints[2] = {0, 0};
    int i = 0;
    for (const char* format : {"gpx", "kml"}) {
        int status = -1;
        const std::string file = out / (i == 0 ? "track.gpx" : "trip.kml");
        nPoints[i++] = Lines(Shell(std::string("gpsbabel -i ") + format + " -f " + Quote(file) + " -o csv -F - 2>/dev/null", &status)).size();
        EXPECT_EQ(status, 0) << file;
    }
    EXPECT_GE(nPoints[0], 10u); // a fix a second
    EXPECT_GT(nPoints[1], nPoints[0]); // the trip's three recordings against one
}

// The video for sharing from the big pane's menu, and a trip whose last recording is taken away
// while it is exported: a failure that names it, and nothing left.
TEST_F(EvidenceWindowTest, SharedVideoAndARecordingLostDuringTheExport)
{
    CScratchFolder cardCopy("card");
    fs::copy(TwoCameraCard(), cardCopy.Path(), fs::copy_options::recursive);
    CSamplePlayerDlg& dlg = StartOn(cardCopy.Path());
    ASSERT_EQ(List(dlg).GetItemCount(), 3);
    PlayRow(dlg, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.IsPlayerOpen(); }, 10000));
    Click(dlg, IDC_BUTTON_PAUSE);
    TakeShownMessages();
    CScratchFolder out("window-share");

    // No marks: the 10 s around the position, as for the clip, from its start itself.
    std::int64_t llFrom = 0, llTo = 0;
    ASSERT_TRUE(dlg.EvidenceSpan(&llFrom, &llTo));
    PushFileDialogAnswer(QString::fromStdString(out / "shared.mp4"));
    PushMessageBoxAnswer(IDOK);
    QMenu* pPane = dlg.BuildPaneMenu();
    ActionStarting(pPane, "Export for sharing")->trigger();
    delete pPane;
    ASSERT_TRUE(WaitExport(dlg));
    ASSERT_TRUE(dlg.EvidenceJob()->Succeeded()) << dlg.LastClipResult().m_strError;
    std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].strText.contains("Both cameras")) << shown[0].strText.toStdString();
    const int nFps = TestView::Player(dlg).GetFrameRate(0);
    EXPECT_EQ(EvidenceTest::Probe(out / "shared.mp4").codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "
                    + Quote(out / "shared.mp4")),
              std::to_string((llTo - llFrom) * nFps / 1000) + "\n");

    // A whole recording starts at its first picture: no start mark is spoken of.
    PushFileDialogAnswer(QString::fromStdString(out / "whole.mp4"));
    PushMessageBoxAnswer(IDOK);
    QMenu* pWhole = dlg.BuildListMenu(2);
    ActionStarting(pWhole, "Export this recording as a clip")->trigger();
    delete pWhole;
    ASSERT_TRUE(WaitExport(dlg));
    ASSERT_TRUE(dlg.EvidenceJob()->Succeeded()) << dlg.LastClipResult().m_strError;
    shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].strText.startsWith(QStringLiteral("Saved "))) << shown[0].strText.toStdString();
    EXPECT_FALSE(shown[0].strText.contains(QStringLiteral("start mark"))) << shown[0].strText.toStdString();

    // The whole trip, its newest recording taken away once the copy has begun.
    CScratchFolder lost("window-lost");
    const std::string strNewest = List(dlg).GetItemPath(0).toStdString();
    dlg.SetProgressDelayMs(0);
    PushFileDialogAnswer(QString::fromStdString(lost / "trip.mp4"));
    PushMessageBoxAnswer(IDOK);
    QMenu* pList = dlg.BuildListMenu(2);
    ActionStarting(pList, "Export this trip as one clip")->trigger();
    delete pList;
    ASSERT_TRUE(dlg.EvidenceJob() && dlg.EvidenceJob()->ProgressDialog());
    auto* pBar = dlg.EvidenceJob()->ProgressDialog()->findChild<QProgressBar*>();
    ASSERT_TRUE(pBar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->value() > pBar->minimum(); }, 10000));
    ASSERT_FALSE(dlg.EvidenceJob()->IsDone());
    fs::remove(strNewest);
    ASSERT_TRUE(WaitExport(dlg));
    EXPECT_FALSE(dlg.EvidenceJob()->Succeeded());
    shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    const std::string strText = shown[0].strText.toStdString();
    EXPECT_NE(strText.find("The export failed"), std::string::npos) << strText;
    EXPECT_NE(strText.find(strNewest + ": the recording stops at 00:00.000"), std::string::npos) << strText;
    EXPECT_NE(strText.find("cannot be reached any more"), std::string::npos) << strText;
    EXPECT_TRUE(lost.Names().empty());
}
