// The window as a user drives it: keys outside the table, full screen after STOP, the rear flip
// after STOP, the quit question answered No, and the position slider and jumps by real input.
#include "tests/app/ViewerTestUtil.h"

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tools/FrameMarker.h"

#include <QImage>
#include <QKeyEvent>
#include <QTest>

using namespace viewer_test;

namespace {

// The marker of a picture, in whatever flip it is shown; -1 when none reads.
int MarkerOf(const QImage& image, int* pChannel = nullptr, int* pFlip = nullptr)
{
    const QImage img = image.convertToFormat(QImage::Format_BGR888);
    int nFrame = -1, nChannel = -1, nFlip = -1;
    if (!ReadFrameMarkerAnyFlip(img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()),
                                &nFrame, &nChannel, &nFlip))
        return -1;
    if (pChannel)
        *pChannel = nChannel;
    if (pFlip)
        *pFlip = nFlip;
    return nFrame;
}

class WindowFaultsTest : public ViewerTest {
protected:
    static bool WaitPlaying(CSamplePlayerDlg& dlg, int nMinMs = 300)
    {
        return QTest::qWaitFor([&] { return dlg.IsPlayerOpen() && TestView::Player(dlg).GetPositionMs() >= nMinMs; }, 10000);
    }
};

struct KeyCase {
    const char* name;
    int nKey;
    Qt::KeyboardModifiers modifiers;
};

// Keys without a code of their own in the key table do nothing while a recording plays: their
// low bytes used to fold onto Space, Page Up/Down, the arrows and F2/F3.
TEST_F(WindowFaultsTest, KeysOutsideTheTableDoNothing)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitPlaying(dlg));
    const KeyCase inert[] = {
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier},
        {"Control", Qt::Key_Control, Qt::ControlModifier},
        {"Meta", Qt::Key_Meta, Qt::MetaModifier},
        {"Alt", Qt::Key_Alt, Qt::AltModifier},
        {"NumLock", Qt::Key_NumLock, Qt::NoModifier},
        {"ScrollLock", Qt::Key_ScrollLock, Qt::NoModifier},
        {"CapsLock", Qt::Key_CapsLock, Qt::NoModifier},
        {"VolumeMute", Qt::Key_VolumeMute, Qt::NoModifier},
        {"VolumeUp", Qt::Key_VolumeUp, Qt::NoModifier},
        {"VolumeDown", Qt::Key_VolumeDown, Qt::NoModifier},
        {"MediaPlay", Qt::Key_MediaPlay, Qt::NoModifier},
        {"MediaNext", Qt::Key_MediaNext, Qt::NoModifier},
        {"Keypad 4", Qt::Key_4, Qt::KeypadModifier},
        {"Keypad 8", Qt::Key_8, Qt::KeypadModifier},
        {"Keypad plus", Qt::Key_Plus, Qt::KeypadModifier},
        {"Keypad point", Qt::Key_Period, Qt::KeypadModifier},
        {"Dead grave", Qt::Key_Dead_Grave, Qt::NoModifier},
        {"Dead circumflex", Qt::Key_Dead_Circumflex, Qt::NoModifier},
        {"Exclamation (!)", Qt::Key_Exclam, Qt::ShiftModifier},
        {"Quote (\")", Qt::Key_QuoteDbl, Qt::ShiftModifier},
        {"Percent (%)", Qt::Key_Percent, Qt::ShiftModifier},
        {"Ampersand (&)", Qt::Key_Ampersand, Qt::ShiftModifier},
        {"Apostrophe (')", Qt::Key_Apostrophe, Qt::NoModifier},
        {"Parenthesis (()", Qt::Key_ParenLeft, Qt::ShiftModifier},
    };
    TakeShownMessages();
    TakeAskedSaveFileNames();
    for (const KeyCase& c : inert) {
        SCOPED_TRACE(c.name);
        const int nVolume = Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos();
        const int nPosition = TestView::Player(dlg).GetPositionMs();
        // Sent as the window system sends them: QTest's own key clicks know only typed keys.
        QKeyEvent press(QEvent::KeyPress, c.nKey, c.modifiers);
        QKeyEvent release(QEvent::KeyRelease, c.nKey, c.modifiers);
        QApplication::sendEvent(&List(dlg), &press);
        QApplication::sendEvent(&List(dlg), &release);
        EXPECT_TRUE(dlg.IsPlayerOpen());
        EXPECT_TRUE(TestView::Player(dlg).IsRunning());
        EXPECT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
        EXPECT_EQ(TestView::PlayingRow(dlg), 1);
        EXPECT_EQ(TestView::ViewMode(dlg), 1);
        EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), nVolume);
        EXPECT_EQ(List(dlg).GetItemCount(), 3);
        EXPECT_LT(std::abs(TestView::Player(dlg).GetPositionMs() - nPosition), 2000);
    }
    EXPECT_TRUE(TakeShownMessages().empty());

    // Beside them, the table's own keys still act.
    QTest::keyClick(&List(dlg), Qt::Key_Space);
    EXPECT_FALSE(TestView::Player(dlg).IsRunning());
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));
    QTest::keyClick(&List(dlg), Qt::Key_Space);
    EXPECT_TRUE(TestView::Player(dlg).IsRunning());
    Slider(dlg, IDC_SLIDER_VOLUME).SetSliderPos(50);
    QTest::keyClick(&List(dlg), Qt::Key_Up);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), 55);
    QTest::keyClick(&List(dlg), Qt::Key_PageUp);
    EXPECT_EQ(TestView::PlayingRow(dlg), 0);
}

// STOP shrinks the pictures to nothing; a recording started in full screen after it must fill
// the screen again, read from the screen itself.
TEST_F(WindowFaultsTest, FullScreenShowsThePictureAfterStop)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    List(dlg).SelectOnly(1);
    QTest::keyClick(&List(dlg), Qt::Key_Return);
    ASSERT_EQ(TestView::ViewMode(dlg), 2);
    QTest::keyClick(&List(dlg), Qt::Key_Space);
    ASSERT_TRUE(WaitPlaying(dlg));
    Click(dlg, IDC_BUTTON_STOP);
    ASSERT_FALSE(dlg.IsPlayerOpen());
    QTest::keyClick(&List(dlg), Qt::Key_Space);
    ASSERT_TRUE(WaitPlaying(dlg, 1000));
    const QRect rcPicture = dlg.FullScreenPicture();
    EXPECT_EQ(FrontPane(dlg).geometry(), rcPicture);
    int nChannel = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return MarkerOf(dlg.grab(rcPicture).toImage(), &nChannel) > 0; }, 5000))
        << "full screen shows no picture after STOP";
    EXPECT_EQ(nChannel, 0);
}

// The rear-flip button and the rear picture always agree, across STOP.
TEST_F(WindowFaultsTest, RearFlipFollowsTheButtonAfterStop)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitPlaying(dlg));
    QTest::mouseClick(&SkinButton(dlg, IDC_BUTTON_REARFLIP), Qt::LeftButton);
    ASSERT_EQ(SkinButton(dlg, IDC_BUTTON_REARFLIP).GetCheck(), 1);
    int nFlip = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return MarkerOf(RearPane(dlg).grab().toImage(), nullptr, &nFlip) >= 0 && nFlip == 1; }, 5000));
    Click(dlg, IDC_BUTTON_STOP);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_REARFLIP).GetCheck(), 0);
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitPlaying(dlg, 1000));
    nFlip = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return MarkerOf(RearPane(dlg).grab().toImage(), nullptr, &nFlip) >= 0; }, 5000));
    EXPECT_EQ(nFlip, 0) << "the rear picture is flipped with the button off";
}

// No to the quit question leaves the recording playing as the window shows it.
TEST_F(WindowFaultsTest, NoToQuitKeepsPlaying)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitPlaying(dlg));
    TakeShownMessages();
    PushMessageBoxAnswer(IDNO);
    Button(dlg, IDC_BUTTON_CLOSE).click();
    EXPECT_EQ(TakeShownMessages().size(), 1u);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsPlayerOpen());
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback));
    const int nPosition = TestView::Player(dlg).GetPositionMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() > nPosition + 500; }, 5000));
    // Pause still works, as it shows.
    Button(dlg, IDC_BUTTON_PAUSE).click();
    EXPECT_FALSE(TestView::Player(dlg).IsRunning());
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisibleTo(&dlg));
}

// The position slider let go with a real mouse, and the ten-second jumps with real keys.
TEST_F(WindowFaultsTest, SliderAndJumpsMoveThePosition)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard()); // 14 s recordings
    PlayRow(dlg, 1);
    ASSERT_TRUE(WaitPlaying(dlg));
    ASSERT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax(), 14);

    // A click at three quarters of the slider's track seeks near there.
    const QPoint pt(Slider(dlg, IDC_SLIDER_POSITION).width() * 3 / 4, Slider(dlg, IDC_SLIDER_POSITION).height() / 2);
    QTest::mousePress(&Slider(dlg, IDC_SLIDER_POSITION), Qt::LeftButton, {}, pt);
    QTest::mouseRelease(&Slider(dlg, IDC_SLIDER_POSITION), Qt::LeftButton, {}, pt);
    const int nTarget = Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos();
    EXPECT_GE(nTarget, 8);
    EXPECT_LE(nTarget, 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(TestView::Player(dlg).GetPositionMs() - nTarget * 1000) < 1000; }, 5000))
        << TestView::Player(dlg).GetPositionMs() << " for " << nTarget;

    // Back to the start, then → moves 10 s on and ← 10 s back.
    MoveSlider(dlg, IDC_SLIDER_POSITION, 1);
    // More than 10 s left from here: → acts.
    CESVMediaPlayer& player = TestView::Player(dlg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetPositionMs() >= 1000 && player.GetPositionMs() < 3000; }, 5000));
    const int nBeforeForward = TestView::Player(dlg).GetPositionMs();
    QTest::keyClick(&List(dlg), Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() >= nBeforeForward + 9000; }, 5000));
    EXPECT_LT(TestView::Player(dlg).GetPositionMs(), nBeforeForward + 11500);
    // Now under 10 s remain: → does nothing; more than 11 s played: ← goes 10 s back.
    const int nAt = TestView::Player(dlg).GetPositionMs();
    QTest::keyClick(&List(dlg), Qt::Key_Right);
    QTest::qWait(300);
    EXPECT_LT(TestView::Player(dlg).GetPositionMs(), nAt + 1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() > 11100; }, 5000));
    const int nBeforeBack = TestView::Player(dlg).GetPositionMs();
    QTest::keyClick(&List(dlg), Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() < nBeforeBack - 8000; }, 5000));
}

} // namespace
