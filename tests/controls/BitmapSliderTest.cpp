// Bitmap slider: position/pixel conversion, dragging with the grab offset, keys, the two posted
// messages and the key-colour drawing of channel and thumb.

#include "ControlsTestUtil.h"

#include "controls/BitmapSlider.h"
#include "resources/SkinBitmaps.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int kSliderId = 1002;
const QColor kChannel(90, 90, 90);
const QColor kActive(20, 160, 220);
const QColor kThumb(240, 240, 240);
const QColor kKey(0, 255, 0);   // the colour of the channel's pixel (0, 0)

// 300 x 20 channel whose top three rows are the key colour; a 20 x 20 thumb with keyed corners.
QImage ChannelPicture(const QColor& body)
{
    // Rows 0 to 2 are the key colour, which KeyPixelsShowTheParent expects to show the parent;
    // rows 3 to 19 are drawn in the body colour.
    QImage img = Solid(300, 20, body);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 300; ++x)
            img.setPixelColor(x, y, kKey);
    return img;
}

QImage ThumbPicture()
{
    // Only the top-left 4 x 4 corner is black; with the thumb keyed, the tests expect the channel
    // or the parent to show there.
    QImage img = Solid(20, 20, kThumb);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixelColor(x, y, Qt::black);
    return img;
}

// Thumb centre of the current position.
int PosToCentreHelper(const CBitmapSlider* pSlider)
{
    return pSlider->PosToPixel(pSlider->GetSliderPos());
}

class BitmapSliderTest : public ::testing::Test {
protected:
    // Every test starts from a keyed 300 x 20 slider at (10, 10) with range 0..60 and an empty
    // message list.
    void SetUp() override
    {
        m_pSlider = new CBitmapSlider(&m_parent);
        m_pSlider->SetDlgCtrlID(kSliderId);
        ASSERT_TRUE(m_pSlider->SetChannelImages(ChannelPicture(kChannel), ChannelPicture(kActive), true));
        ASSERT_TRUE(m_pSlider->SetThumbImages(ThumbPicture(), QImage(), true));
        m_pSlider->move(10, 10);
        m_pSlider->SetSliderRange(0, 60);
        m_parent.show();
        // Messages posted during setup are delivered now and dropped, so each test sees only the
        // messages it causes.
        DeliverPosted();
        m_parent.m_messages.clear();
    }

    std::vector<RecordedMessage> TakeMessages()
    {
        DeliverPosted();
        // The vector is cleared after the move because a moved-from vector is only guaranteed
        // valid, not empty.
        std::vector<RecordedMessage> messages = std::move(m_parent.m_messages);
        m_parent.m_messages.clear();
        return messages;
    }

    CMessageParent m_parent;
    CBitmapSlider* m_pSlider = nullptr;
};

TEST_F(BitmapSliderTest, TakesTheChannelSize)
{
    EXPECT_EQ(m_pSlider->size(), QSize(300, 20));
    // An id with no bitmap is refused; the skin channel loaded next resizes the slider to its own
    // picture.
    EXPECT_FALSE(m_pSlider->SetChannelImages(99999, 0, true));
    EXPECT_TRUE(m_pSlider->SetChannelImages(IDB_CHANNEL_POS, IDB_CHANNEL_POS_ACTIVE, true));
    EXPECT_EQ(m_pSlider->size(), SkinBitmapSize(IDB_CHANNEL_POS));
}

TEST_F(BitmapSliderTest, ConvertsBetweenPositionAndPixel)
{
    struct Case {
        int nMin, nMax;
        int nPos, nPixel;      // PosToPixel(nPos) == nPixel
        int nX, nPosOfX;       // PixelToPos(nX) == nPosOfX
    };
    // The expected values follow pixel = 10 + (pos - min) * 280 / (max - min), that is the
    // 300-pixel channel less half the 20-pixel thumb at each end. For 0..60 at x = 200, (200 - 10)
    // * 60 / 280 = 40.71, which truncates to 40.
    const Case cases[] = {
        {0, 60, 30, 150, 200, 40},    // 40.71 truncated
        {0, 60, 0, 10, 10, 0},
        {0, 60, 60, 290, 290, 60},
        {-5, 5, 0, 150, 100, -1},     // -1.79 truncated toward zero
        {-5, 5, -5, 10, 149, 0},      // -0.04 truncated toward zero
        {0, 99, 50, 151, 151, 49},     // 49.85: the round trip can lose one
        {7, 7, 7, 10, 250, 7},        // empty range: thumb at the left end, position fixed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMin << ".." << c.nMax << " pos " << c.nPos << " x " << c.nX);
        m_pSlider->SetSliderRange(c.nMin, c.nMax);
        EXPECT_EQ(m_pSlider->PosToPixel(c.nPos), c.nPixel);
        EXPECT_EQ(m_pSlider->PixelToPos(c.nX), c.nPosOfX);
    }
}

TEST_F(BitmapSliderTest, SetSliderPosLimitsToTheRange)
{
    // The last case gives a minimum above the maximum; the test expects the position to end at 10,
    // the value passed as the minimum.
    const struct { int nMin, nMax, nPos, nExpected; } cases[] = {
        {0, 99, 150, 99}, {0, 99, -3, 0}, {-5, 5, 3, 3}, {-5, 5, -200, -5}, {10, 0, 5, 10},
    };
    for (const auto& c : cases) {
        m_pSlider->SetSliderRange(c.nMin, c.nMax);
        m_pSlider->SetSliderPos(c.nPos);
        EXPECT_EQ(m_pSlider->GetSliderPos(), c.nExpected) << c.nMin << ".." << c.nMax << " set " << c.nPos;
    }
}

TEST_F(BitmapSliderTest, DragKeepsTheGrabOffset)
{
    struct Case {
        const char* pszName;
        int nPressX, nExpectedOffset, nPosAfterPress;
        int nMoveX, nPosAfterMove;
    };
    // Range 0..60 from position 30: thumb centre at x = 150, thumb 20 wide.
    const Case cases[] = {
        {"press on the thumb, 5 right of centre", 155, 5, 30, 205, 40},
        {"press on the thumb, 10 left of centre", 140, -10, 30, 100, 21},
        {"press beside the thumb centres it", 200, 0, 40, 205, 41},
        {"press at the far left", 0, 0, 0, 0, 0},
        {"drag beyond the right end", 150, 0, 30, 1000, 60},
        {"drag beyond the left end", 150, 0, 30, -500, 0},
    };
    // A press at 155 keeps a 5-pixel offset, so a move to 205 puts the centre at 200 and gives
    // (200 - 10) * 60 / 280 = 40.71, position 40. A press beside the thumb puts its centre under
    // the mouse with no offset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pSlider->SetSliderPos(30);
        TakeMessages();
        // Press, move and release are sent one after another without running the loop, and the
        // position is read back at once.
        Press(m_pSlider, QPoint(c.nPressX, 10));
        EXPECT_TRUE(m_pSlider->IsDragging());
        EXPECT_EQ(m_pSlider->GetGrabOffset(), c.nExpectedOffset);
        EXPECT_EQ(m_pSlider->GetSliderPos(), c.nPosAfterPress);
        MoveHeld(m_pSlider, QPoint(c.nMoveX, 10));
        EXPECT_EQ(m_pSlider->GetSliderPos(), c.nPosAfterMove);
        Release(m_pSlider, QPoint(c.nMoveX, 10));
        EXPECT_FALSE(m_pSlider->IsDragging());
        const std::vector<RecordedMessage> messages = TakeMessages();
        ASSERT_FALSE(messages.empty());
        // Only the last message is checked; it must be the changed message carrying the position
        // after the move, whatever tracking messages came before it.
        EXPECT_EQ(messages.back(), (RecordedMessage{WM_SLIDER_CHANGED, kSliderId, c.nPosAfterMove}));
    }
}

TEST_F(BitmapSliderTest, PostsTrackOnEachNewPixelAndChangedOnRelease)
{
    // One position per pixel: range 0..280 over a 280-pixel track.
    m_pSlider->SetSliderRange(0, 280);
    // Position 30 puts the centre at x = 40, so the press there has no offset.
    m_pSlider->SetSliderPos(30);
    Press(m_pSlider, QPoint(40, 10));   // on the centre: nothing moves
    MoveHeld(m_pSlider, QPoint(40, 10));
    EXPECT_TRUE(TakeMessages().empty());

    // x = 90 gives position 90 - 10 = 80, and x = 91 later gives 81.
    MoveHeld(m_pSlider, QPoint(90, 10));
    // Posted, not sent: nothing has arrived before the event loop runs.
    EXPECT_TRUE(m_parent.m_messages.empty());
    MoveHeld(m_pSlider, QPoint(90, 12));   // same pixel column: no message
    MoveHeld(m_pSlider, QPoint(91, 10));
    Release(m_pSlider, QPoint(91, 10));
    const std::vector<RecordedMessage> expected = {
        {WM_SLIDER_TRACK, kSliderId, 80},
        {WM_SLIDER_TRACK, kSliderId, 81},
        {WM_SLIDER_CHANGED, kSliderId, 81},
    };
    EXPECT_EQ(TakeMessages(), expected);

    // A click that changes nothing still reports the position on release.
    Press(m_pSlider, QPoint(PosToCentreHelper(m_pSlider), 10));
    Release(m_pSlider, QPoint(PosToCentreHelper(m_pSlider), 10));
    const std::vector<RecordedMessage> unchanged = {{WM_SLIDER_CHANGED, kSliderId, 81}};
    EXPECT_EQ(TakeMessages(), unchanged);
}

TEST_F(BitmapSliderTest, KeysMoveThePositionAndPostChanged)
{
    struct Case {
        int nStart;
        int nKey;
        int nExpected;
    };
    const Case cases[] = {
        {90, Qt::Key_PageDown, 99}, {50, Qt::Key_PageDown, 75}, {10, Qt::Key_PageUp, 0},
        {60, Qt::Key_PageUp, 35}, {40, Qt::Key_Home, 0}, {40, Qt::Key_End, 99},
        {5, Qt::Key_Left, 4}, {5, Qt::Key_Up, 4}, {5, Qt::Key_Right, 6},
        {5, Qt::Key_Down, 6}, {0, Qt::Key_Left, 0}, {99, Qt::Key_Down, 99},
    };
    m_pSlider->SetSliderRange(0, 99);
    // The call is expected to return 20, and PageDown from 50 to 75 then shows the step of 25 in
    // use. Each arrow key moves by one, with Left and Up going down and Right and Down going up,
    // clamped to 0..99.
    EXPECT_EQ(m_pSlider->SetPageStep(25), 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.nKey << " from " << c.nStart);
        m_pSlider->SetSliderPos(c.nStart);
        TakeMessages();
        Key(m_pSlider, c.nKey);
        EXPECT_EQ(m_pSlider->GetSliderPos(), c.nExpected);
        const std::vector<RecordedMessage> expected = {{WM_SLIDER_CHANGED, kSliderId, c.nExpected}};
        EXPECT_EQ(TakeMessages(), expected);
    }
    // A key the slider does not handle leaves the position alone and posts nothing.
    m_pSlider->SetSliderPos(20);
    Key(m_pSlider, Qt::Key_A);
    EXPECT_EQ(m_pSlider->GetSliderPos(), 20);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(BitmapSliderTest, KeyPixelsShowTheParent)
{
    // Position 30: thumb centre at x = 150, thumb covering columns 140..159.
    m_pSlider->SetSliderPos(30);
    const QImage screen = Screen(&m_parent);
    const QPoint origin = m_pSlider->pos();
    auto at = [&](int x, int y) { return screen.pixel(origin + QPoint(x, y)); };
    // The parent's default fill shows wherever both the channel and the thumb are keyed.
    const QRgb parent = Rgb(QColor(200, 0, 200));
    EXPECT_EQ(at(50, 1), parent) << "key rows of the channel";
    EXPECT_EQ(at(280, 2), parent);
    EXPECT_EQ(at(50, 10), Rgb(kActive)) << "left of the thumb: active channel";
    EXPECT_EQ(at(250, 10), Rgb(kChannel)) << "right of the thumb: channel";
    EXPECT_EQ(at(150, 10), Rgb(kThumb));
    EXPECT_EQ(at(141, 1), parent) << "keyed thumb corner over a keyed channel row";
    // At (141, 3) the thumb corner is keyed but the channel row is not, so the active channel
    // shows through the thumb.
    EXPECT_EQ(at(141, 3), Rgb(kActive)) << "keyed thumb corner over the channel";
}

TEST_F(BitmapSliderTest, UnkeyedPicturesAreCopiedWhole)
{
    // With keying off, the green rows and the black thumb corner must appear as drawn; no active
    // channel picture is given here.
    ASSERT_TRUE(m_pSlider->SetChannelImages(ChannelPicture(kChannel), QImage(), false));
    ASSERT_TRUE(m_pSlider->SetThumbImages(ThumbPicture(), QImage(), false));
    m_pSlider->SetSliderPos(30);
    const QImage screen = Screen(&m_parent);
    const QPoint origin = m_pSlider->pos();
    EXPECT_EQ(screen.pixel(origin + QPoint(50, 1)), Rgb(kKey));
    EXPECT_EQ(screen.pixel(origin + QPoint(50, 10)), Rgb(kChannel));
    EXPECT_EQ(screen.pixel(origin + QPoint(141, 1)), Rgb(Qt::black));
}

TEST_F(BitmapSliderTest, ExtremeValuesGiveDefinedResults)
{
    // This range spans more than an int can hold. The test expects its ends still to map to pixels
    // 10 and 290, and expects page steps to clamp instead of wrapping.
    m_pSlider->SetSliderRange(INT_MIN, INT_MAX);
    m_pSlider->SetPageStep(INT_MAX);
    m_pSlider->SetSliderPos(INT_MAX);
    EXPECT_EQ(m_pSlider->PosToPixel(INT_MAX), 290);
    EXPECT_EQ(m_pSlider->PosToPixel(INT_MIN), 10);
    Key(m_pSlider, Qt::Key_PageDown);
    EXPECT_EQ(m_pSlider->GetSliderPos(), INT_MAX);
    Key(m_pSlider, Qt::Key_Home);
    Key(m_pSlider, Qt::Key_PageUp);
    EXPECT_EQ(m_pSlider->GetSliderPos(), INT_MIN);
    // x = 299 lies beyond the last thumb centre at 290, so the position is expected to land in the
    // upper half of the range.
    Press(m_pSlider, QPoint(299, 10));
    Release(m_pSlider, QPoint(299, 10));
    EXPECT_GT(m_pSlider->GetSliderPos(), INT_MAX / 2);

    // A thumb wider than the channel, and a key point outside the picture.
    ASSERT_TRUE(m_pSlider->SetThumbImages(Solid(400, 30, kThumb), QImage(), true, SLIDER_KEY_FROM_PIXEL, -1, 1000));
    m_pSlider->SetSliderRange(0, 10);
    Press(m_pSlider, QPoint(150, 10));
    MoveHeld(m_pSlider, QPoint(-50, 10));
    Release(m_pSlider, QPoint(-50, 10));
    EXPECT_GE(m_pSlider->GetSliderPos(), 0);
    EXPECT_LE(m_pSlider->GetSliderPos(), 10);
    EXPECT_EQ(Screen(&m_parent).pixel(m_pSlider->pos() + QPoint(0, 0)), Rgb(kThumb)) << "nothing keyed";
}

}  // namespace
