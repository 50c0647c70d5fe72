#pragma once
// The main window's controls as one table (WindowControls.def): ids, skin pictures and places in
// the normal window, and the one palette the skinned controls share.

#include <QPalette>
#include <QRect>

#include <span>

enum WindowControlId : int {
#define WINDOW_CONTROL(member, idName, id, ...) idName = id,
#include "resources/WindowControls.def"
};

enum class WindowControlKind { TransButton, SkinButton, Slider, Label, List, Graph, Picture };
enum class WindowControlLayout { Shown, Placed, Hidden, Panes };

struct WindowControl {
    int nId;
    const char* pszMember;   // the window's member that is this control
    const char* pszLabel;    // what the control is, for people (the skin sheet's captions)
    WindowControlKind kind;
    int nNormal, nSelected, nFocus, nDisabled;   // skin pictures; 0 for none
    int nBorder;                                 // skin buttons: border width
    QRect rcNormal;                              // place in the normal window
    WindowControlLayout layout;
};

// The place of control nId in the normal window, known when compiling; empty for an unknown id.
constexpr QRect WindowControlRect(int nId)
{
#define WINDOW_CONTROL(member, idName, id, kind, label, normal, selected, focus, disabled, border, x, y, w, h, layout) \
    if (nId == (id))                                                                                                    \
        return QRect(x, y, w, h);
#include "resources/WindowControls.def"
    return QRect();
}

// Every control, in id order.
std::span<const WindowControl> WindowControls();
// The row of nId, or null.
const WindowControl* FindWindowControl(int nId);
// Where picture nId sits in the normal window: the place of the first control that shows it.
QPoint WindowPicturePosition(int nPictureId);

// The colours of the skinned controls' edges and text: slate shades under a cyan highlight; Base
// is the labels' background.
QPalette SkinPalette();
