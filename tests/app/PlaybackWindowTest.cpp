// Playing recordings in the window with the real engine: panes, buttons, the tick, full screen,
// capture, volume and keys.
#include "tests/app/ViewerTestUtil.h"
#include "tests/support/PaintCounter.h"

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QImage>
#include <QRegularExpression>
#include <QSurface>
#include <QWindow>
#include <QTest>

using namespace viewer_test;

namespace {

const QRect kBig = kBigPaneRect;
const QRect kSmall = kSmallPaneRect;

// A picture that is not all black: the recording's scene was drawn.
bool HasPicture(CPictureStatic& pane)
{
    const QImage img = pane.LastPicture();
    if (img.isNull())
        return false;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            if (qGray(img.pixel(x, y)) > 40)
                return true;
    return false;
}

// Whether the picture holds a pixel near the colour (lines may be smoothed).
bool HasColour(const QImage& img, QRgb rgb)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (std::abs(qRed(px) - qRed(rgb)) < 70 && std::abs(qGreen(px) - qGreen(rgb)) < 70 &&
                std::abs(qBlue(px) - qBlue(rgb)) < 70)
                return true;
        }
    return false;
}

class PlaybackTest : public ViewerTest {
protected:
    // The player counts as open from its first read step on.
    static bool WaitOpen(CSamplePlayerDlg& dlg)
    {
        return QTest::qWaitFor([&] { return dlg.IsPlayerOpen(); }, 5000);
    }
    static fs::path OneCameraCard() { return SampleCard("one", "--seconds 4 --recordings 2 --front 640x360 --rear none"); }

    void ExpectIdle(CSamplePlayerDlg& dlg)
    {
        EXPECT_FALSE(dlg.IsPlayerOpen());
        EXPECT_EQ(TestView::PlayingRow(dlg), -1);
        EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));
        EXPECT_FALSE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback));
        EXPECT_EQ(Label(dlg, IDC_STATIC_CURRENT).text(), QStringLiteral("00:00:00"));
        EXPECT_EQ(dlg.GetPaneState().nFront + dlg.GetPaneState().nRear + dlg.GetPaneState().nMap, 0);
    }
};

} // namespace

TEST_F(PlaybackTest, DoubleClickPlaysFrontBigRearSmallWithTimesSpeedAndGraph)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.GetItemCount(), 3);
    const QPoint pt = list.visualItemRect(list.topLevelItem(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pt);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, pt);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, pt);
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
    ASSERT_TRUE(WaitOpen(dlg));
    EXPECT_FALSE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback));
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTAL).text(), QStringLiteral("00:00:14"));
    EXPECT_EQ(FrontPane(dlg).geometry(), kBig);
    EXPECT_EQ(RearPane(dlg).geometry(), kSmall);
    EXPECT_EQ(list.GetFirstSelected(), 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return HasPicture(FrontPane(dlg)) && HasPicture(RearPane(dlg)); }, 10000));
    EXPECT_EQ(FrontPane(dlg).LastPicture().size(), kBig.size());
    EXPECT_EQ(RearPane(dlg).LastPicture().size(), kSmall.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos() >= 4; }, 10000));
    EXPECT_NE(Label(dlg, IDC_STATIC_CURRENT).text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+Km/h$")).match(Label(dlg, IDC_STATIC_SPEED).text()).hasMatch())
        << Label(dlg, IDC_STATIC_SPEED).text().toStdString();
    // The graph is rebuilt once a second with three traces.
    EXPECT_GE(TestView::LastGraphSecond(dlg), 3);
    const QImage graph = Graph(dlg).GetBackBuffer();
    graph.save(QString(QT350_TEST_DATA_DIR) + "/viewer-graph.png");
    EXPECT_TRUE(HasColour(graph, qRgb(0, 0, 255)));
    EXPECT_TRUE(HasColour(graph, qRgb(255, 255, 0)));
    EXPECT_TRUE(HasColour(graph, qRgb(255, 0, 0)));
    // A rebuild shows all its points at once: the graph paints once, never half drawn.
    ASSERT_GE(TestView::TextData(dlg).GetGSensorCount(), 2u);
    CPaintCounter paints;
    Graph(dlg).installEventFilter(&paints);
    dlg.UpdateGSensorGraph(TestView::LastGraphSecond(dlg) + 1);
    Graph(dlg).removeEventFilter(&paints);
    EXPECT_EQ(paints.m_nPaints, 1);

    // Space pauses and plays by which button shows; STOP returns to idle.
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
    Button(dlg, IDC_BUTTON_STOP).click();
    ExpectIdle(dlg);
    EXPECT_EQ(FrontPane(dlg).size(), QSize(0, 0));
}

TEST_F(PlaybackTest, NextAndPreviousWalkTheListAndStopAtItsEnds)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 1);
    ASSERT_EQ(TestView::PlayingRow(dlg), 1);
    QTest::keyClick(&dlg, Qt::Key_PageUp);   // NEXT: the newer row above
    EXPECT_EQ(TestView::PlayingRow(dlg), 0);
    EXPECT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(List(dlg).GetFirstSelected(), 0);
    Button(dlg, IDC_BUTTON_NEXT).click();                   // above the newest: stop
    ExpectIdle(dlg);
    Button(dlg, IDC_BUTTON_PREV).click();                   // from idle: the newest row
    EXPECT_EQ(TestView::PlayingRow(dlg), 0);
    EXPECT_TRUE(WaitOpen(dlg));
    QTest::keyClick(&dlg, Qt::Key_PageDown);
    QTest::keyClick(&dlg, Qt::Key_PageDown);
    EXPECT_EQ(TestView::PlayingRow(dlg), 2);
    Button(dlg, IDC_BUTTON_PREV).click();                   // below the oldest: stop
    ExpectIdle(dlg);

    // PLAY on the last row plays it and forgets the index, so NEXT then stops.
    List(dlg).SelectOnly(2);
    Button(dlg, IDC_BUTTON_PLAY).click();
    EXPECT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(TestView::PlayingRow(dlg), -1);
    Click(dlg, IDC_BUTTON_NEXT);
    ExpectIdle(dlg);
}

TEST_F(PlaybackTest, JumpsKeepTheirLimitsAndASeekMovesThePosition)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(WaitOpen(dlg));
    // Less than 11 s played: back does nothing.
    QTest::keyClick(&dlg, Qt::Key_Left);
    EXPECT_LT(TestView::Player(dlg).GetPositionMs(), 11000);
    // Releasing the position slider seeks there.
    MoveSlider(dlg, IDC_SLIDER_POSITION, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() >= 5000; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos() >= 5; }, 5000));
    // Less than 10 s left: forward does nothing.
    const int nBefore = TestView::Player(dlg).GetPositionMs();
    QTest::keyClick(&dlg, Qt::Key_Right);
    EXPECT_LT(TestView::Player(dlg).GetPositionMs() - nBefore, 5000);
}

TEST_F(PlaybackTest, AnUnreadableRecordingIsSkippedUpward)
{
    const fs::path good = TwoCameraCard() / "DRIVING";
    const fs::path card = TestRoot() / "broken";
    fs::remove_all(card);
    fs::create_directories(card / "DRIVING");
    const fs::path source = *fs::directory_iterator(good);
    fs::copy_file(source, card / "DRIVING" / "REC_20240101_000001_D.AVI");
    WriteFile(card / "DRIVING" / "REC_20240101_000002_D.AVI", 5000);
    fs::copy_file(source, card / "DRIVING" / "REC_20240101_000003_D.AVI");
    CSamplePlayerDlg& dlg = StartOn(card);
    TakeShownMessages();
    PlayRow(dlg, 1);
    EXPECT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(List(dlg).GetFirstSelected(), 0);
    EXPECT_TRUE(TakeShownMessages().empty());

    // With nothing readable above, playback stops.
    fs::resize_file(card / "DRIVING" / "REC_20240101_000003_D.AVI", 100);
    PlayRow(dlg, 1);
    ExpectIdle(dlg);
}

TEST_F(PlaybackTest, ANameThatIsNotUtf8PlaysItsOwnRecording)
{
    // A Latin-1 name (from an old camera or a copy made elsewhere) below a normal one: the row
    // must open its own file, not fail and fall through to the row above.
    const fs::path card = TestRoot() / "latin1";
    fs::remove_all(card);
    fs::create_directories(card / "DRIVING");
    fs::copy_file(*fs::directory_iterator(TwoCameraCard() / "DRIVING"), card / "DRIVING" / "REC_20240101_000002_D.AVI");
    const std::string latin1 = "REC_20240101_000001_caf\xe9.AVI";
    fs::copy_file(*fs::directory_iterator(OneCameraCard() / "DRIVING"), card / "DRIVING" / latin1);
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_EQ(List(dlg).GetItemText(1, 0), QStringLiteral("REC_20240101_000001_caf\uFFFD.AVI"));
    EXPECT_EQ(List(dlg).GetItemPath(1).toStdString(), (card / "DRIVING" / latin1).string());

    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
    EXPECT_EQ(List(dlg).GetFirstSelected(), 1);
    EXPECT_EQ(TestView::Player(dlg).GetChannelCount(), 1) << "the two-camera recording above was played instead";

    // The next one up is the normal name.
    Click(dlg, IDC_BUTTON_NEXT);
    ASSERT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(TestView::PlayingRow(dlg), 0);
    EXPECT_EQ(TestView::Player(dlg).GetChannelCount(), 2);
}

struct ArrangeStep {
    int nButton;   // the button clicked first; 0 for none
    int F, R, M;
    int nVideoTab, nMapTab;
    const char* pszMapSizeText;
};

void CheckSteps(CSamplePlayerDlg& dlg, const std::vector<ArrangeStep>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const ArrangeStep& step = steps[i];
        if (step.nButton)
            Click(dlg, step.nButton);
        EXPECT_EQ(dlg.GetPaneState().nFront, step.F);
        EXPECT_EQ(dlg.GetPaneState().nRear, step.R);
        EXPECT_EQ(dlg.GetPaneState().nMap, step.M);
        EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_VIDEOTAB).GetCheck(), step.nVideoTab);
        EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MAPTAB).GetCheck(), step.nMapTab);
        EXPECT_EQ(Button(dlg, IDC_BUTTON_MAPSIZE).text(), QString::fromUtf8(step.pszMapSizeText));
        const QRect panes[3] = {QRect(), kBig, kSmall};
        if (step.F) {
            EXPECT_EQ(FrontPane(dlg).geometry(), panes[step.F]);
        }
        EXPECT_EQ(FrontPane(dlg).isVisibleTo(&dlg), step.F != 0);
        if (step.R) {
            EXPECT_EQ(RearPane(dlg).geometry(), panes[step.R]);
        }
        EXPECT_EQ(RearPane(dlg).isVisibleTo(&dlg), step.R != 0);
        QWidget* pMap = dlg.findChild<QWidget*>(QStringLiteral("100000"));
        // The map and its browser are made when the map is first shown.
        if (!pMap && step.M == 0)
            continue;
        ASSERT_NE(pMap, nullptr);
        EXPECT_EQ(pMap->size(), step.M ? panes[step.M].size() : QSize(0, 0));
        // The map shows in a window of its own, a child window of the main window in its pane
        // (its pixels on the screen: app_placement_tests).
        EXPECT_NE(pMap->window(), &dlg);
        ASSERT_NE(pMap->window()->windowHandle(), nullptr);
        EXPECT_EQ(pMap->window()->windowHandle()->parent(), dlg.windowHandle());
        EXPECT_EQ(pMap->isVisible(), step.M != 0);
        if (step.M) {
            EXPECT_EQ(pMap->window()->windowHandle()->geometry(), panes[step.M]);
        }
    }
}

TEST_F(PlaybackTest, TwoCameraArrangements)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    CheckSteps(dlg, {
                        {0, 1, 2, 0, 1, 0, "지도 크게보기"},
                        {IDC_BUTTON_FRONTREAR, 2, 1, 0, 1, 0, "지도 크게보기"},
                        {IDC_BUTTON_MAPSIZE, 0, 2, 1, 0, 1, "지도 작게보기"},
                        {IDC_BUTTON_FRONTREAR, 2, 0, 1, 1, 0, "지도 작게보기"},
                        {IDC_BUTTON_MAPSIZE, 1, 0, 2, 0, 1, "지도 크게보기"},
                        {IDC_BUTTON_VIDEOTAB, 1, 2, 0, 1, 0, "지도 크게보기"},
                        {IDC_BUTTON_MAPTAB, 1, 0, 2, 0, 1, "지도 크게보기"},
                        {IDC_BUTTON_FRONTREAR, 0, 1, 2, 0, 1, "지도 크게보기"},
                    });
    for (int nId : {IDC_BUTTON_FRONTREAR, IDC_BUTTON_VIDEOTAB, IDC_BUTTON_MAPTAB, IDC_BUTTON_MAPSIZE})
        EXPECT_TRUE(Button(dlg, nId).isEnabled()) << nId;
    // The main window itself never takes the browser's OpenGL composition: it would compose the
    // whole window again for every picture.
    ASSERT_NE(dlg.windowHandle(), nullptr);
    EXPECT_EQ(dlg.windowHandle()->surfaceType(), QSurface::RasterSurface);
    // The map's window is the main window's child: moved, minimised and restored, it stays in
    // its pane, where the main window's coordinates put it.
    QWidget* pMapWindow = dlg.findChild<QWidget*>(QStringLiteral("100000"))->window();
    dlg.move(dlg.pos() + QPoint(40, 30));
    EXPECT_EQ(pMapWindow->windowHandle()->geometry(), kSmall);
    EXPECT_EQ(pMapWindow->windowHandle()->mapToGlobal(QPoint(0, 0)), dlg.mapToGlobal(kSmall.topLeft()));
    dlg.showMinimized();
    dlg.showNormal();
    EXPECT_TRUE(pMapWindow->isVisible());
    EXPECT_EQ(pMapWindow->windowHandle()->geometry(), kSmall);
    Click(dlg, IDC_BUTTON_VIDEOTAB);
    EXPECT_FALSE(pMapWindow->isVisible());
    // Rear flip reaches the decoder on a two-camera recording.
    QTest::mouseClick(&SkinButton(dlg, IDC_BUTTON_REARFLIP), Qt::LeftButton);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_REARFLIP).GetCheck(), 1);
    EXPECT_EQ(TestView::Decoder(dlg).GetFlipMode(1), 1);
}

TEST_F(PlaybackTest, OneCameraArrangements)
{
    CSamplePlayerDlg& dlg = StartOn(OneCameraCard());
    PlayRow(dlg, 0);
    CheckSteps(dlg, {
                        {0, 1, 0, 2, 0, 1, "지도 크게보기"},
                        {IDC_BUTTON_FRONTREAR, 1, 0, 2, 0, 1, "지도 크게보기"},
                        {IDC_BUTTON_MAPSIZE, 2, 0, 1, 1, 0, "지도 작게보기"},
                        // Only the rear picture's branch unchecks the rear-view tab: with one
                        // camera it keeps the mark the small front picture gave it.
                        {IDC_BUTTON_MAPSIZE, 1, 0, 2, 1, 1, "지도 크게보기"},
                    });
    EXPECT_FALSE(Button(dlg, IDC_BUTTON_FRONTREAR).isEnabled());
    EXPECT_FALSE(SkinButton(dlg, IDC_BUTTON_VIDEOTAB).isEnabled());
    EXPECT_FALSE(SkinButton(dlg, IDC_BUTTON_MAPTAB).isEnabled());
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_MAPSIZE).isEnabled());
    QTest::mouseClick(&SkinButton(dlg, IDC_BUTTON_REARFLIP), Qt::LeftButton);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_REARFLIP).GetCheck(), 0);
}

TEST_F(PlaybackTest, EnterGoesFullScreenAndBack)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    QTest::keyClick(&List(dlg), Qt::Key_Return);
    ASSERT_EQ(TestView::ViewMode(dlg), 2);
    const int W = dlg.width();
    const int H = dlg.height();
    const QRect expected = W >= 1280 && H >= 829 ? QRect((W - 1280) / 2, (H - 829) / 2 + 29, 1280, 720)
                                                 : QRect(0, 29, W, H - 109);
    EXPECT_EQ(FrontPane(dlg).geometry(), expected);
    EXPECT_TRUE(FrontPane(dlg).isVisibleTo(&dlg));
    EXPECT_FALSE(RearPane(dlg).isVisibleTo(&dlg));
    EXPECT_FALSE(List(dlg).isVisibleTo(&dlg));
    EXPECT_FALSE(Graph(dlg).isVisibleTo(&dlg));
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_RESTORE).isVisibleTo(&dlg));
    EXPECT_EQ(Button(dlg, IDC_BUTTON_CLOSE).geometry(), QRect(W - 45, 10, 25, 25));
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).geometry().topLeft(), QPoint(55, H - 50));
    EXPECT_TRUE(TestView::Background(dlg).isNull());

    // The picture area on other screen sizes: 1280×720 centred where it fits, else the client
    // less the control rows.
    struct Screen {
        QSize size;
        QRect rcPicture;
    };
    for (const Screen& screen : {Screen{{1920, 1080}, {320, 154, 1280, 720}}, Screen{{1024, 768}, {0, 29, 1024, 659}},
                                 Screen{{1280, 829}, {0, 29, 1280, 720}}, Screen{{1280, 828}, {0, 29, 1280, 719}}}) {
        dlg.resize(screen.size);
        dlg.LayoutControls(2);
        EXPECT_EQ(FrontPane(dlg).geometry(), screen.rcPicture) << screen.size.width() << "x" << screen.size.height();
        EXPECT_EQ(Button(dlg, IDC_BUTTON_NEXT).geometry(), QRect(screen.size.width() - 104, screen.size.height() - 40, 30, 30));
    }

    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_EQ(TestView::ViewMode(dlg), 1);
    EXPECT_EQ(dlg.size(), QSize(975, 635));
    EXPECT_FALSE(TestView::Background(dlg).isNull());
    EXPECT_EQ(FrontPane(dlg).geometry(), kBig);
    EXPECT_EQ(RearPane(dlg).geometry(), kSmall);
    EXPECT_TRUE(List(dlg).isVisibleTo(&dlg));
    EXPECT_FALSE(Button(dlg, IDC_BUTTON_RESTORE).isVisibleTo(&dlg));
}

TEST_F(PlaybackTest, CaptureWritesBothPicturesNamedAfterTheChosenFile)
{
    const fs::path out = TestRoot() / "captures";
    fs::remove_all(out);
    fs::create_directories(out);
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPicture(FrontPane(dlg)) && HasPicture(RearPane(dlg)); }, 10000));
    TakeAskedSaveFileNames();
    struct Case {
        const char* pszChosen;
        const char* pszFront;
        const char* pszRear;
    };
    // Only ".jpg" (any case) is taken off the chosen name; any other dot stays part of it.
    fs::create_directories(out / "shots");
    for (const Case& c : {Case{"a.jpg", "a_front.jpg", "a_rear.jpg"}, Case{"clip", "clip_front.jpg", "clip_rear.jpg"},
                          Case{"b.jpeg", "b.jpeg_front.jpg", "b.jpeg_rear.jpg"}, Case{"C.JPG", "C_front.jpg", "C_rear.jpg"},
                          Case{"shots/a.b", "shots/a.b_front.jpg", "shots/a.b_rear.jpg"}}) {
        SCOPED_TRACE(c.pszChosen);
        Click(dlg, IDC_BUTTON_PAUSE);
        PushFileDialogAnswer(QString::fromStdString((out / c.pszChosen).string()));
        Button(dlg, IDC_BUTTON_CAPTURE).click();
        EXPECT_EQ(QImage(QString::fromStdString((out / c.pszFront).string())).size(), QSize(640, 360));
        EXPECT_EQ(QImage(QString::fromStdString((out / c.pszRear).string())).size(), QSize(320, 180));
        EXPECT_FALSE(fs::exists(out / c.pszChosen));
        EXPECT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
    }
    EXPECT_FALSE(fs::exists(out / "shots_front.jpg"));
    const QStringList asked = TakeAskedSaveFileNames();
    ASSERT_EQ(asked.size(), 5);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Capture_\\d{5,8}_\\d{3,6}\\.jpg$")).match(asked[0]).hasMatch())
        << asked[0].toStdString();
    EXPECT_TRUE(TakeShownMessages().empty()) << "no file was replaced, nothing to ask";
    // Playback runs on after a capture.
    const int nPictures = FrontPane(dlg).PictureCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrontPane(dlg).PictureCount() > nPictures + 5; }, 5000));

    // Captured again as clip.jpg: the question is about each file really replaced. No keeps the
    // front picture as it was, Yes replaces the rear one.
    const fs::path front = out / "clip_front.jpg";
    const fs::path rear = out / "clip_rear.jpg";
    std::ofstream(front, std::ios::trunc) << "kept";
    std::ofstream(rear, std::ios::trunc) << "replaced";
    PushMessageBoxAnswer(IDNO);
    PushMessageBoxAnswer(IDYES);
    PushFileDialogAnswer(QString::fromStdString((out / "clip.jpg").string()));
    Button(dlg, IDC_BUTTON_CAPTURE).click();
    const std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].strText.contains(QString::fromStdString(front.string()))) << shown[0].strText.toStdString();
    EXPECT_TRUE(shown[1].strText.contains(QString::fromStdString(rear.string()))) << shown[1].strText.toStdString();
    EXPECT_EQ(fs::file_size(front), 4u);
    EXPECT_EQ(QImage(QString::fromStdString(rear.string())).size(), QSize(320, 180));
    TakeAskedSaveFileNames();
}

// Started with a recording and no card, capture still works and asks in the recording's folder.
TEST_F(PlaybackTest, CaptureWithoutACardOpensInTheRecordingsFolder)
{
    CSamplePlayerDlg& dlg = Start();
    ASSERT_TRUE(TestView::Card(dlg).empty());
    const fs::path file = TwoCameraCard() / "DRIVING";
    const fs::path recording = fs::directory_iterator(file)->path();
    ASSERT_TRUE(dlg.PlayFile(QByteArray::fromStdString(recording.string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPicture(FrontPane(dlg)); }, 10000));
    TakeAskedSaveFileNames();
    const fs::path out = TestRoot() / "captures-nocard";
    fs::create_directories(out);
    PushFileDialogAnswer(QString::fromStdString((out / "x.jpg").string()));
    Button(dlg, IDC_BUTTON_CAPTURE).click();
    EXPECT_EQ(TakeAskedSaveFileNames().size(), 1);
    EXPECT_EQ(LastSaveFileFolder(), QString::fromStdString(file.string()));
    EXPECT_TRUE(fs::exists(out / "x_front.jpg"));
}

TEST_F(PlaybackTest, VolumeMuteAndKeysReachOnlyTheirTargets)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    struct VolumeCase {
        int nPos;
        int nMute;
        unsigned int nVolume;
    };
    for (const VolumeCase& c : {VolumeCase{0, 1, 0u}, VolumeCase{1, 0, 655u | (655u << 16)},
                                VolumeCase{50, 0, 32767u | (32767u << 16)}, VolumeCase{99, 0, 64879u | (64879u << 16)}}) {
        MoveSlider(dlg, IDC_SLIDER_VOLUME, c.nPos);
        EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), c.nMute) << c.nPos;
        EXPECT_EQ(TestView::OutputVolume(dlg), c.nVolume) << c.nPos;
    }
    QTest::mouseClick(&SkinButton(dlg, IDC_BUTTON_MUTE), Qt::LeftButton);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 1);
    EXPECT_EQ(TestView::OutputVolume(dlg), 0u);
    QTest::mouseClick(&SkinButton(dlg, IDC_BUTTON_MUTE), Qt::LeftButton);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 0);
    EXPECT_EQ(TestView::OutputVolume(dlg), 64879u | (64879u << 16));

    // Up and Down move only the thumb, within the range.
    Slider(dlg, IDC_SLIDER_VOLUME).SetSliderPos(97);
    QTest::keyClick(&List(dlg), Qt::Key_Up);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), 99);
    Slider(dlg, IDC_SLIDER_VOLUME).SetSliderPos(3);
    QTest::keyClick(&List(dlg), Qt::Key_Down);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), 0);
    EXPECT_EQ(TestView::OutputVolume(dlg), 64879u | (64879u << 16));
    // The list never sees a key.
    List(dlg).SelectOnly(1);
    List(dlg).setFocus();
    QTest::keyClick(&List(dlg), Qt::Key_Down);
    QTest::keyClick(&List(dlg), Qt::Key_Home);
    EXPECT_EQ(List(dlg).GetFirstSelected(), 1);

    // Brightness reaches both decoders in tenths.
    PlayRow(dlg, 0);
    MoveSlider(dlg, IDC_SLIDER_BRIGHTNESS, 3);
    EXPECT_FLOAT_EQ(TestView::Decoder(dlg).GetChannelDecoder(0).GetBrightness(), 0.3f);
    EXPECT_FLOAT_EQ(TestView::Decoder(dlg).GetChannelDecoder(1).GetBrightness(), 0.3f);
}

// A 60.9 s recording (duration 60) plays to its last picture: the ticks in its last seconds keep
// it, and the tick that finds the reader at the end (the stopped branch) opens the next row.
TEST_F(PlaybackTest, TheTickAdvancesWhenTheRecordingHasEnded)
{
    const fs::path card = SampleCard("long", "--seconds 60.9 --recordings 2 --front 320x180 --rear 160x90 --preset ultrafast");
    CSamplePlayerDlg& dlg = StartOn(card);
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTAL).text(), QStringLiteral("00:01:00"));
    MoveSlider(dlg, IDC_SLIDER_POSITION, 57);
    // The tick is run by hand from here.
    dlg.KillTimer(CSamplePlayerDlg::kTimerPlayback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() >= 59000; }, 10000));
    dlg.UpdatePlayback();
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
    EXPECT_EQ(Label(dlg, IDC_STATIC_CURRENT).text(), QStringLiteral("00:00:59"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsPlayerOpen(); }, 10000));
    EXPECT_EQ(TestView::Player(dlg).GetPositionMs(), 1826 * 1000 / 30); // the last of 1827 pictures at 30 a second
    dlg.UpdatePlayback();
    EXPECT_EQ(TestView::PlayingRow(dlg), 0);
    EXPECT_TRUE(WaitOpen(dlg));
    EXPECT_EQ(List(dlg).GetFirstSelected(), 0);
}
