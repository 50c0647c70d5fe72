#pragma once
// Drawing code of the skin pictures (used by SkinBitmaps.cpp, which keeps the finished bitmaps).

#include <QImage>
#include <QPoint>

namespace skin {

// How a picture is finished for the control that draws it.
enum class Finish {
    Keyed,    // drawn through the black key colour: uncovered pixels become pure black
    Opaque,   // drawn as it is: uncovered pixels take the background under the control
    Plain,    // the background itself
};

// Draws picture nId on a transparent canvas of its size; a null image for an unknown id.
QImage DrawPicture(int nId);

// The application icon at nSize x nSize pixels (the desktop's icon theme sizes).
QImage DrawAppIcon(int nSize);

Finish FinishOf(int nId);

}  // namespace skin
