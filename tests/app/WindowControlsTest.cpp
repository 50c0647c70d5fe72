// The window's table of controls: what the window, the skin and the skin sheet all read.
#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// What a control shows: a slider's channel picture is narrower than the slider.
QRect DrawnRect(const WindowControl& control)
{
    if (control.kind == WindowControlKind::Slider)
        return QRect(control.rcNormal.topLeft(), SkinBitmapSize(control.nNormal));
    return control.rcNormal;
}

} // namespace

// Every control lies inside the normal window, ids are unique, no two controls shown at once
// overlap (PLAY and Pause share a spot, as do full screen and restore, never shown together),
// and each picture has the size of its control.
TEST(WindowControlsTest, TheTableDescribesOneWindow)
{
    const QRect rcWindow(0, 0, 975, 635);
    std::set<int> ids;
    for (const WindowControl& control : WindowControls()) {
        SCOPED_TRACE(control.pszMember);
        EXPECT_TRUE(ids.insert(control.nId).second);
        EXPECT_TRUE(rcWindow.contains(control.rcNormal));
        EXPECT_EQ(FindWindowControl(control.nId), &control);
        if (control.kind == WindowControlKind::TransButton || control.kind == WindowControlKind::SkinButton) {
            for (int nPicture : {control.nNormal, control.nSelected, control.nFocus, control.nDisabled}) {
                if (nPicture != 0) {
                    EXPECT_EQ(SkinBitmapSize(nPicture), control.rcNormal.size()) << nPicture;
                }
            }
        }
        if (control.layout != WindowControlLayout::Shown)
            continue;
        for (const WindowControl& other : WindowControls()) {
            if (&other != &control && other.layout == WindowControlLayout::Shown) {
                EXPECT_FALSE(DrawnRect(control).intersects(DrawnRect(other))) << other.pszMember;
            }
        }
    }
    EXPECT_EQ(FindWindowControl(4242), nullptr);
}

// The skin blends each picture's soft edge with the background where the picture sits.
TEST(WindowControlsTest, PicturesSitWhereTheirControlIs)
{
    EXPECT_EQ(WindowPicturePosition(IDB_PAUSE), QPoint(244, 457));
    EXPECT_EQ(WindowPicturePosition(IDB_RESTORE_DOWN), QPoint(919, 5));
    EXPECT_EQ(WindowPicturePosition(IDB_THUMB), QPoint(92, 432));
    EXPECT_EQ(WindowPicturePosition(IDB_CHANNEL_SMALL_ACTIVE), QPoint(719, 477));
    EXPECT_EQ(WindowPicturePosition(IDB_BACKGROUND), QPoint(0, 0));
}
