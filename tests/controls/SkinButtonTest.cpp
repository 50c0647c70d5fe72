// Skin button: its own check logic (toggled before the parent hears the click), press-drag-
// release elsewhere, push style, radio groups with the posted uncheck, and the picture it draws.

#include "ControlsTestUtil.h"

#include "controls/SkinButton.h"
#include "resources/SkinBitmaps.h"

#include <gtest/gtest.h>

namespace {

// Three distinct solid colours let a single pixel read tell which loaded picture was drawn:
// normal, down or disabled.
const QColor kNormal(10, 100, 10);
const QColor kDown(10, 10, 160);
const QColor kDisabled(120, 120, 120);

class SkinButtonTest : public ::testing::Test {
protected:
    // The type is set before the skin is loaded, and the pictures are 40x20 to match the geometry
    // below. The parent is shown as well as the button, because Screen grabs the parent. Tests
    // that loop delete each button themselves, so every case has one button at the same place.
    CxSkinButton* MakeButton(unsigned int nType, const QImage& disabled = Solid(40, 20, kDisabled), short nBorder = 0)
    {
        auto* pButton = new CxSkinButton(&m_parent);
        pButton->PreSubclassWindow(nType);
        pButton->LoadSkin(Solid(40, 20, kNormal), Solid(40, 20, kDown), QImage(), disabled, QImage(), QImage(), 0,
                          nBorder, 0);
        // The geometry is the size of the pictures, so a point such as (20, 10) is the picture's
        // centre and (0, 0) is its corner.
        pButton->setGeometry(10, 10, 40, 20);
        pButton->show();
        m_parent.show();
        return pButton;
    }

    // The press and the release come at the same point inside the button, so the pair counts as
    // one click.
    static void Click(CxSkinButton* pButton)
    {
        Press(pButton, QPoint(20, 10));
        Release(pButton, QPoint(20, 10));
    }

    // Screen grabs the parent, so the button-local point is moved by the button's position. For
    // example, (20, 10) becomes (30, 20) at the position (10, 10).
    QRgb Pixel(CxSkinButton* pButton, const QPoint& pt)
    {
        return Screen(&m_parent).pixel(pButton->pos() + pt);
    }

    CMessageParent m_parent;
};

TEST_F(SkinButtonTest, ButtonTypeGivesTheCheckStyle)
{
    // Only the auto types get a check or radio style. The plain BS_CHECKBOX stays a push button,
    // and BS_PUSHLIKE does not change the style.
    const struct { unsigned int nType; int nStyle; } cases[] = {
        {BS_PUSHBUTTON, CxSkinButton::CHECKSTYLE_PUSH},
        {BS_CHECKBOX, CxSkinButton::CHECKSTYLE_PUSH},
        {BS_AUTOCHECKBOX, CxSkinButton::CHECKSTYLE_CHECK},
        {BS_AUTOCHECKBOX | BS_PUSHLIKE, CxSkinButton::CHECKSTYLE_CHECK},
        {BS_AUTORADIOBUTTON, CxSkinButton::CHECKSTYLE_RADIO},
        {BS_AUTORADIOBUTTON | BS_PUSHLIKE, CxSkinButton::CHECKSTYLE_RADIO},
    };
    for (const auto& c : cases) {
        // A button with no parent that is never shown is enough here, since only the style is
        // read.
        CxSkinButton button;
        button.PreSubclassWindow(c.nType);
        EXPECT_EQ(button.GetCheckStyle(), c.nStyle) << "type " << c.nType;
    }
}

TEST_F(SkinButtonTest, ClickChangesTheCheckBeforeTheParentHearsIt)
{
    struct Case {
        const char* pszName;
        unsigned int nType;
        std::vector<int> seenByHandler;   // GetCheck() inside the click handler, click by click
    };
    // The handler reads the check that the click has already set. A check button alternates 1, 0,
    // 1. A radio button stays on once it is on. A push button never reports a check.
    const Case cases[] = {
        {"check", BS_AUTOCHECKBOX | BS_PUSHLIKE, {1, 0, 1}},
        {"radio", BS_AUTORADIOBUTTON | BS_PUSHLIKE, {1, 1, 1}},
        {"push", BS_PUSHBUTTON, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CxSkinButton* pButton = MakeButton(c.nType);
        std::vector<int> seen;
        // The lambda captures seen by reference, which holds because the button is deleted at the
        // end of the same iteration.
        QObject::connect(pButton, &QAbstractButton::clicked, [&seen, pButton] { seen.push_back(pButton->GetCheck()); });
        for (std::size_t i = 0; i < c.seenByHandler.size(); ++i)
            Click(pButton);
        EXPECT_EQ(seen, c.seenByHandler);
        delete pButton;
    }
}

TEST_F(SkinButtonTest, SpaceKeyTogglesLikeAClick)
{
    CxSkinButton* pButton = MakeButton(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    std::vector<int> seen;
    QObject::connect(pButton, &QAbstractButton::clicked, [&seen, pButton] { seen.push_back(pButton->GetCheck()); });
    Key(pButton, Qt::Key_Space);
    Key(pButton, Qt::Key_Space);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

TEST_F(SkinButtonTest, DoubleClickCountsAsTwoClicks)
{
    CxSkinButton* pButton = MakeButton(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    std::vector<int> seen;
    QObject::connect(pButton, &QAbstractButton::clicked, [&seen, pButton] { seen.push_back(pButton->GetCheck()); });
    Press(pButton, QPoint(20, 10));
    Release(pButton, QPoint(20, 10));
    // The double-click event stands in for the second press, and the expected {1, 0} shows that it
    // toggles like one.
    SendMouse(pButton, QEvent::MouseButtonDblClick, QPoint(20, 10), Qt::LeftButton, Qt::LeftButton);
    Release(pButton, QPoint(20, 10));
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

TEST_F(SkinButtonTest, ReleaseElsewhereLeavesTheCheckAndDrawsReleased)
{
    // Both starting checks are tried, since a checked button already shows the down picture.
    for (int nStart : {0, 1}) {
        SCOPED_TRACE(nStart);
        CxSkinButton* pButton = MakeButton(BS_AUTOCHECKBOX | BS_PUSHLIKE);
        pButton->SetCheck(nStart);
        int nClicks = 0;
        QObject::connect(pButton, &QAbstractButton::clicked, [&nClicks] { ++nClicks; });
        Press(pButton, QPoint(20, 10));
        EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(kDown)) << "pressed shows the down picture";
        // (120, 60) lies outside the 40x20 button, so the held mouse has been dragged off.
        MoveHeld(pButton, QPoint(120, 60));
        // Only the unchecked start can show the released look here, because a checked button draws
        // kDown either way.
        if (nStart == 0) {
            EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(kNormal)) << "dragged off: released look";
        }
        Release(pButton, QPoint(120, 60));
        // Releasing outside leaves the check as it was, emits no click and clears the down state.
        // The picture then goes back to the one for the check.
        EXPECT_EQ(pButton->GetCheck(), nStart);
        EXPECT_EQ(nClicks, 0);
        EXPECT_FALSE(pButton->isDown());
        EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(nStart ? kDown : kNormal));
        delete pButton;
    }
}

TEST_F(SkinButtonTest, SetCheckFollowsTheStyle)
{
    // A push button ignores SetCheck, and any nonzero value for a check style reads back as 1 (7
    // gives 1).
    const struct { unsigned int nType; int nSet; int nExpected; } cases[] = {
        {BS_PUSHBUTTON, 1, 0},
        {BS_AUTOCHECKBOX, 1, 1},
        {BS_AUTOCHECKBOX, 7, 1},
        {BS_AUTOCHECKBOX, 0, 0},
        {BS_AUTORADIOBUTTON, 1, 1},
    };
    for (const auto& c : cases) {
        CxSkinButton button;
        button.PreSubclassWindow(c.nType);
        button.SetCheck(c.nSet);
        EXPECT_EQ(button.GetCheck(), c.nExpected) << "type " << c.nType << " set " << c.nSet;
    }
}

TEST_F(SkinButtonTest, CheckingARadioUnchecksItsGroupByPostedMessage)
{
    CxSkinButton* pA = MakeButton(BS_AUTORADIOBUTTON);
    CxSkinButton* pB = MakeButton(BS_AUTORADIOBUTTON);
    // pC is a check box in the same default group as the radios, and pOtherGroup is moved to group
    // 1.
    CxSkinButton* pC = MakeButton(BS_AUTOCHECKBOX);
    CxSkinButton* pOtherGroup = MakeButton(BS_AUTORADIOBUTTON);
    pOtherGroup->SetDialogGroup(1);
    pB->SetCheck(1);
    pC->SetCheck(1);
    pOtherGroup->SetCheck(1);
    // B is still checked after the delivery, although C and the other group's button were checked
    // after it. This shows that SetCheck alone does not clear the group.
    DeliverPosted();
    ASSERT_EQ(pB->GetCheck(), 1);

    Click(pA);
    EXPECT_EQ(pA->GetCheck(), 1);
    // Right after the click only A has changed, because B is cleared only once the posted messages
    // are delivered.
    EXPECT_EQ(pB->GetCheck(), 1) << "the uncheck is posted, not sent";
    DeliverPosted();
    EXPECT_EQ(pA->GetCheck(), 1);
    EXPECT_EQ(pB->GetCheck(), 0);
    // The group's uncheck reaches every skin button in it, including the check box.
    EXPECT_EQ(pC->GetCheck(), 0) << "every other skin button of the group hears it";
    EXPECT_EQ(pOtherGroup->GetCheck(), 1);
}

TEST_F(SkinButtonTest, UncheckMessageClearsACheckedButton)
{
    CxSkinButton* pButton = MakeButton(BS_AUTOCHECKBOX);
    pButton->SetCheck(1);
    // The message is queued, so the check stays until DeliverPosted runs it.
    PostCtrlMessage(pButton, WM_SKINBUTTON_UNCHECK, 0, 0);
    EXPECT_EQ(pButton->GetCheck(), 1);
    DeliverPosted();
    EXPECT_EQ(pButton->GetCheck(), 0);
}

TEST_F(SkinButtonTest, DrawsThePictureOfItsState)
{
    struct Case {
        const char* pszName;
        bool bDisabledPicture;
        int nCheck;
        bool bEnabled;
        bool bDown;
        QColor expected;
    };
    // A checked button shows the down picture, and a disabled button shows the disabled picture
    // whatever its check. A button without a disabled picture falls back to the normal one.
    const Case cases[] = {
        {"unchecked", true, 0, true, false, kNormal},
        {"checked", true, 1, true, false, kDown},
        {"held down", true, 0, true, true, kDown},
        {"disabled", true, 0, false, false, kDisabled},
        {"disabled and checked", true, 1, false, false, kDisabled},
        {"disabled without its own picture", false, 0, false, false, kNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CxSkinButton* pButton =
            MakeButton(BS_AUTOCHECKBOX | BS_PUSHLIKE, c.bDisabledPicture ? Solid(40, 20, kDisabled) : QImage());
        pButton->SetCheck(c.nCheck);
        pButton->setEnabled(c.bEnabled);
        pButton->setDown(c.bDown);
        EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(c.expected));
        // With nBorder 0, the corner pixel is picture rather than edge.
        EXPECT_EQ(Pixel(pButton, QPoint(0, 0)), Rgb(c.expected)) << "no border asked for";
        delete pButton;
    }
}

TEST_F(SkinButtonTest, BorderDrawsAnEdgeAroundThePicture)
{
    // A border of 1 and no disabled picture. Unchecked, the edge is raised: Midlight on the outer
    // left and Shadow on the outer right, while the centre still shows the picture.
    CxSkinButton* pButton = MakeButton(BS_AUTOCHECKBOX | BS_PUSHLIKE, QImage(), 1);
    const QPalette& pal = pButton->palette();
    EXPECT_EQ(Pixel(pButton, QPoint(0, 5)), Rgb(pal.color(QPalette::Midlight))) << "raised: light outer left";
    EXPECT_EQ(Pixel(pButton, QPoint(39, 5)), Rgb(pal.color(QPalette::Shadow)));
    EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(kNormal));
    pButton->SetCheck(1);
    // Checking the button turns the edge sunken, and its outer left becomes Dark.
    EXPECT_EQ(Pixel(pButton, QPoint(0, 5)), Rgb(pal.color(QPalette::Dark))) << "sunken: dark outer left";
    EXPECT_EQ(Pixel(pButton, QPoint(20, 10)), Rgb(kDown));
}

TEST_F(SkinButtonTest, LoadsTheSkinPicturesById)
{
    CxSkinButton button(&m_parent);
    button.PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    // Pictures are loaded by resource id, and the geometry is the bitmap's own size, so the whole
    // grabbed area can be compared with it.
    button.LoadSkin(IDB_MAPTAB, IDB_MAPTAB_DOWN, 0, IDB_MAPTAB_DISABLED, 0, 0, 0, 0, 0);
    button.setGeometry(QRect(QPoint(0, 0), SkinBitmapSize(IDB_MAPTAB)));
    m_parent.show();
    const struct { int nCheck; bool bEnabled; int nId; } cases[] = {
        {0, true, IDB_MAPTAB}, {1, true, IDB_MAPTAB_DOWN}, {0, false, IDB_MAPTAB_DISABLED}};
    for (const auto& c : cases) {
        button.SetCheck(c.nCheck);
        button.setEnabled(c.bEnabled);
        const QImage shown = Screen(&m_parent).copy(button.geometry());
        // The bitmap is converted to RGB32 so both images being compared are in the same pixel
        // format.
        EXPECT_EQ(shown, LoadSkinBitmap(c.nId).convertToFormat(QImage::Format_RGB32)) << c.nId;
    }
}

}  // namespace
