/*
 * Expands each WINDOW_CONTROL line of WindowControls.def into one row of a constant table, then
 * answers lookups on that table: the whole table, the row for a control id, and the normal-window
 * corner of the first control that uses a given skin picture. It also builds the palette the
 * skinned controls share.
 */
#include "resources/WindowControls.h"

#include "resources/SkinBitmaps.h"

#include <algorithm>

namespace {

// Each macro use becomes one row; #member turns the member name into the pszMember string, and
// kind and layout name enumerators of their enums.
constexpr WindowControl kControls[] = {
#define WINDOW_CONTROL(member, idName, id, kind, label, normal, selected, focus, disabled, border, x, y, w, h, layout) \
    {id, #member, label, WindowControlKind::kind, normal, selected, focus, disabled, border, QRect(x, y, w, h),      \
     WindowControlLayout::layout},
#include "resources/WindowControls.def"
};

}  // namespace

std::span<const WindowControl> WindowControls()
{
    return kControls;
}

const WindowControl* FindWindowControl(int nId)
{
    const auto it = std::find_if(std::begin(kControls), std::end(kControls),
                                 [nId](const WindowControl& control) { return control.nId == nId; });
    // A linear search over the table. The returned pointer points into static storage, so it stays
    // valid for the whole program.
    return it == std::end(kControls) ? nullptr : &*it;
}

QPoint WindowPicturePosition(int nPictureId)
{
    // 0 means "no picture" in every slot, so without this check picture 0 would match the first
    // control that leaves a slot empty.
    if (nPictureId == 0)
        return {0, 0};
    for (const WindowControl& control : kControls) {
        for (int nPicture : {control.nNormal, control.nSelected, control.nFocus, control.nDisabled}) {
            if (nPicture == nPictureId)
                return control.rcNormal.topLeft();
        }
    }
    // An unknown picture also gives (0, 0), which callers cannot tell apart from a control at the
    // origin.
    return {0, 0};
}

QPalette SkinPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Light, QColor(0x6a, 0x78, 0x88));
    pal.setColor(QPalette::Midlight, QColor(0x4a, 0x56, 0x64));
    pal.setColor(QPalette::Dark, QColor(0x20, 0x27, 0x30));
    pal.setColor(QPalette::Shadow, QColor(0x0a, 0x0d, 0x10));
    pal.setColor(QPalette::Button, QColor(0x23, 0x2a, 0x34));
    pal.setColor(QPalette::ButtonText, QColor(0xe2, 0xe8, 0xef));
    pal.setColor(QPalette::Window, QColor(0x1c, 0x22, 0x2a));
    pal.setColor(QPalette::Highlight, QColor(0x2e, 0xb4, 0xea));
    pal.setColor(QPalette::Base, QColor(43, 52, 61)); // the labels' background
    return pal;
}
