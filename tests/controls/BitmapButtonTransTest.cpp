// Transparent bitmap button: pixels of exactly the key colour show the parent, every other
// pixel is painted, and the picture follows the pressed/disabled state.

#include "ControlsTestUtil.h"

#include "controls/BitmapButtonTrans.h"
#include "resources/SkinBitmaps.h"

#include <gtest/gtest.h>

namespace {

// This is the fill colour of the test parent. A keyed pixel of the button grabs as this colour, so
// it tells keyed pixels from painted ones as long as no picture uses it.
const QColor kParent(30, 60, 200);

class BitmapButtonTransTest : public ::testing::Test {
protected:
    BitmapButtonTransTest() : m_parent(kParent) {}

    // Each call makes a new button at (10, 10) and shows it together with the parent, so the
    // parent's grab paints it; callers delete it before the next call.
    CBitmapButtonTrans* MakeButton()
    {
        auto* pButton = new CBitmapButtonTrans(&m_parent);
        pButton->move(10, 10);
        pButton->show();
        m_parent.show();
        return pButton;
    }

    // Reads the grabbed parent at a point given in button coordinates by adding the button's
    // position; the whole parent is grabbed anew on each call.
    QRgb Pixel(CBitmapButtonTrans* pButton, const QPoint& pt) { return Screen(&m_parent).pixel(pButton->pos() + pt); }

    CMessageParent m_parent;
};

TEST_F(BitmapButtonTransTest, OnlyExactKeyPixelsShowTheParent)
{
    struct Case {
        const char* pszName;
        bool bSetKey;
        COLORREF crKey;
        QColor pixel;
        bool bShowsParent;
    };
    // Only a pixel equal to the key in all three channels is keyed, and one unit off in red or
    // blue is painted. Without SetKeyColor the cases expect magenta (255, 0, 255) to be keyed and
    // black to be painted.
    const Case cases[] = {
        {"black with key black", true, MakeColorRef(0, 0, 0), QColor(0, 0, 0), true},
        {"RGB(1,0,0) with key black", true, MakeColorRef(0, 0, 0), QColor(1, 0, 0), false},
        {"RGB(0,0,1) with key black", true, MakeColorRef(0, 0, 0), QColor(0, 0, 1), false},
        {"black with the default key", false, 0, QColor(0, 0, 0), false},
        {"magenta with the default key", false, 0, QColor(255, 0, 255), true},
        {"red with key red", true, MakeColorRef(255, 0, 0), QColor(255, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CBitmapButtonTrans* pButton = MakeButton();
        if (c.bSetKey)
            pButton->SetKeyColor(c.crKey);
        // Left half the colour under test, right half a plain grey.
        QImage img = Solid(20, 10, QColor(128, 128, 128));
        // The left 10 columns take the colour under test, so (4, 4) samples it, while (15, 4)
        // samples the grey, which matches no case's key.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                img.setPixelColor(x, y, c.pixel);
        ASSERT_TRUE(pButton->LoadBitmaps(img));
        pButton->SizeToContent();
        EXPECT_EQ(pButton->size(), QSize(20, 10));
        EXPECT_EQ(Pixel(pButton, QPoint(4, 4)), c.bShowsParent ? Rgb(kParent) : Rgb(c.pixel));
        EXPECT_EQ(Pixel(pButton, QPoint(15, 4)), Rgb(QColor(128, 128, 128)));
        // Each case places a new button at the same spot, and a leftover one could show through
        // the new button's keyed pixels.
        delete pButton;
    }
}

TEST_F(BitmapButtonTransTest, KeyColourSetAfterLoadingApplies)
{
    CBitmapButtonTrans* pButton = MakeButton();
    // With no key set, a black picture is painted; setting the key afterwards must change the
    // drawing without reloading.
    ASSERT_TRUE(pButton->LoadBitmaps(Solid(10, 10, Qt::black)));
    pButton->SizeToContent();
    EXPECT_EQ(Pixel(pButton, QPoint(5, 5)), Rgb(Qt::black));
    pButton->SetKeyColor(MakeColorRef(0, 0, 0));
    EXPECT_EQ(Pixel(pButton, QPoint(5, 5)), Rgb(kParent));
}

TEST_F(BitmapButtonTransTest, PicksThePictureOfTheState)
{
    using Picture = CBitmapButtonTrans::Picture;
    const QColor normal(200, 10, 10), selected(10, 200, 10), disabled(90, 90, 90);
    struct Case {
        const char* pszName;
        bool bSelected, bDisabled;   // which extra pictures are loaded
        bool bDown, bEnabled;
        Picture expected;
        QColor shown;
    };
    // A pressed or disabled state without its own picture falls back to the normal one. The key is
    // black, which no solid colour here matches, so (8, 8) shows the chosen picture itself.
    const Case cases[] = {
        {"normal", true, true, false, true, Picture::Normal, normal},
        {"pressed", true, true, true, true, Picture::Selected, selected},
        {"pressed without a selected picture", false, true, true, true, Picture::Normal, normal},
        {"disabled", true, true, false, false, Picture::Disabled, disabled},
        {"disabled without a disabled picture", true, false, false, false, Picture::Normal, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CBitmapButtonTrans* pButton = MakeButton();
        pButton->SetKeyColor(MakeColorRef(0, 0, 0));
        // The third picture argument stays null in every case; only the normal, selected and
        // disabled pictures vary.
        ASSERT_TRUE(pButton->LoadBitmaps(Solid(16, 16, normal), c.bSelected ? Solid(16, 16, selected) : QImage(),
                                         QImage(), c.bDisabled ? Solid(16, 16, disabled) : QImage()));
        pButton->SizeToContent();
        pButton->setDown(c.bDown);
        pButton->setEnabled(c.bEnabled);
        EXPECT_EQ(pButton->CurrentPicture(), c.expected);
        EXPECT_EQ(Pixel(pButton, QPoint(8, 8)), Rgb(c.shown));
        delete pButton;
    }
}

TEST_F(BitmapButtonTransTest, PressedWithTheMouseShowsTheSelectedPicture)
{
    CBitmapButtonTrans* pButton = MakeButton();
    pButton->SetKeyColor(MakeColorRef(0, 0, 0));
    // These are skin resources, the normal and pressed pictures of the round play button, both 54
    // x 54.
    ASSERT_TRUE(pButton->LoadBitmaps(IDB_PLAY, IDB_PLAY_DOWN));
    pButton->SizeToContent();
    EXPECT_EQ(pButton->size(), QSize(54, 54));
    int nClicks = 0;
    QObject::connect(pButton, &QAbstractButton::clicked, [&nClicks] { ++nClicks; });
    // The press and release are sent directly, so the checks between them see the held-down state;
    // (27, 27) is the centre.
    Press(pButton, QPoint(27, 27));
    EXPECT_EQ(pButton->CurrentPicture(), CBitmapButtonTrans::Picture::Selected);
    const QImage down = LoadSkinBitmap(IDB_PLAY_DOWN);
    // The centre must match the pressed picture's own pixel, while its black corner is removed by
    // the black key.
    EXPECT_EQ(Pixel(pButton, QPoint(27, 27)), down.pixel(27, 27));
    EXPECT_EQ(Pixel(pButton, QPoint(0, 0)), Rgb(kParent)) << "the round button's corner is keyed";
    Release(pButton, QPoint(27, 27));
    EXPECT_EQ(nClicks, 1);
    EXPECT_EQ(pButton->CurrentPicture(), CBitmapButtonTrans::Picture::Normal);
}

TEST_F(BitmapButtonTransTest, RefusesPicturesThatCannotBeLoaded)
{
    // This button has no parent and is never shown; every refused load must leave it with no
    // picture at all.
    CBitmapButtonTrans button;
    EXPECT_FALSE(button.LoadBitmaps(0));
    EXPECT_FALSE(button.LoadBitmaps(99999));
    EXPECT_FALSE(button.LoadBitmaps(IDB_PLAY, 99999));
    EXPECT_FALSE(button.LoadBitmaps(QImage()));
    EXPECT_EQ(button.CurrentPicture(), CBitmapButtonTrans::Picture::None);
}

}  // namespace
