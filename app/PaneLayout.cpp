/*
 * Computes the main window's pane state and its placement as pure functions. Each button handler
 * passes the current state and gets the next one back, then calls ArrangePanes or
 * ArrangeSideBySide for rectangles, visibility and button states. A state is written as {front,
 * rear, map}, where 0 is hidden, 1 is the big pane and 2 is the small pane. No state is kept here;
 * the window owns the only copy.
 */
#include "app/PaneLayout.h"

#include <algorithm>

PaneState PanesForNewRecording(int nChannels)
{
    // One camera gives {1, 0, 2}, with the map in the small pane; two cameras give {1, 2, 0}.
    if (nChannels < 2)
        return {1, 0, 2};
    return {1, 2, 0};
}

PaneState PanesAfterChangeView(PaneState s)
{
    int& F = s.nFront;
    int& R = s.nRear;
    // With the map hidden, the pictures swap: {1, 2, 0} becomes {2, 1, 0}. With the map big, only
    // the small pane's picture is exchanged for the hidden one; with the map small, the big pane's
    // is. Any other combination comes back unchanged.
    if (s.nMap == 0) {
        if (F == 1) { F = 2; R = 1; }
        else if (F == 2) { F = 1; R = 2; }
    } else if (s.nMap == 1) {
        if (F == 2) { F = 0; R = 2; }
        else if (R == 2) { R = 0; F = 2; }
    } else if (s.nMap == 2) {
        if (F == 1) { F = 0; R = 1; }
        else if (R == 1) { R = 0; F = 1; }
    }
    return s;
}

PaneState PanesAfterMapSize(PaneState s, int nChannels)
{
    int& F = s.nFront;
    int& R = s.nRear;
    int& M = s.nMap;
    // With two cameras, {1, 2, 0} becomes {2, 0, 1}: the big picture moves to the small pane and
    // the other is hidden. A second press gives {1, 0, 2}.
    if (nChannels >= 2) {
        if (M != 1) {
            M = 1;
            if (F == 1) { F = 2; R = 0; }
            else if (R == 1) { R = 2; F = 0; }
        } else {
            M = 2;
            if (F == 2) { F = 1; R = 0; }
            else if (R == 2) { R = 1; F = 0; }
        }
    } else if (M != 1) {
        F = 2; M = 1; R = 0;
    } else {
        M = 2; F = 1;
    }
    return s;
}

PaneState PanesAfterVideoTab(PaneState s, int nChannels)
{
    if (nChannels < 2)
        return s;
    // With the map big, the default two-camera layout is restored. Otherwise the picture not in
    // the big pane takes the small one, so {1, 0, 2} becomes {1, 2, 0}.
    if (s.nMap == 1) {
        s = {1, 2, 0};
    } else {
        if (s.nFront == 1) s.nRear = 2;
        else if (s.nRear == 1) s.nFront = 2;
        s.nMap = 0;
    }
    return s;
}

PaneState PanesAfterMapTab(PaneState s, int nChannels)
{
    if (nChannels < 2)
        return s;
    if (s.nMap == 1) {
        s.nRear = 2;
        s.nFront = 0;
    } else {
        s.nMap = 2;
        if (s.nFront == 2) s.nFront = 0;
        if (s.nRear == 2) s.nRear = 0;
    }
    return s;
}

PanePlacement ArrangePanes(PaneState s, int nChannels, bool bFullScreen, const QRect& rcFullScreen)
{
    PanePlacement out;
    if (nChannels == 1) {
        out.bFrontRearEnabled = false;
        out.bVideoTabEnabled = false;
        out.bMapTabEnabled = false;
    } else if (nChannels > 1) {
        out.bFrontRearEnabled = true;
    }

    if (bFullScreen) {
        // Both pictures are placed every time: STOP shrinks them to nothing, and a recording
        // started in full screen must not play into a black screen.
        out.front = {rcFullScreen, s.nFront == 1};
        out.rear = {rcFullScreen, s.nRear == 1};
        return out;
    }

    // A picture at 0 keeps an empty rectangle and bShown false, which leaves it where it is.
    auto paneRect = [](int nPane) { return nPane == 1 ? kBigPaneRect : kSmallPaneRect; };
    if (s.nFront == 0)
        out.bVideoTabChecked = false;
    else if (s.nFront == 2)
        out.bVideoTabChecked = true;
    if (s.nFront == 1 || s.nFront == 2)
        out.front = {paneRect(s.nFront), true};
    // With two cameras, the rear's tab setting is written last, so it wins over the front's.
    if (nChannels > 1) {
        if (s.nRear == 0)
            out.bVideoTabChecked = false;
        else if (s.nRear == 2)
            out.bVideoTabChecked = true;
        if (s.nRear == 1 || s.nRear == 2)
            out.rear = {paneRect(s.nRear), true};
    }

    if (s.nMap == 0) {
        out.bMapSmallerText = false;
    } else if (s.nMap == 1) {
        out.rcMap = kBigPaneRect;
        if (s.nFront == 2) {
            out.bVideoTabChecked = true;
        } else if (s.nRear == 2) {
            out.bVideoTabChecked = false;
            out.bMapTabChecked = true;
        }
        out.bMapSmallerText = true;
    } else if (s.nMap == 2) {
        out.rcMap = kSmallPaneRect;
        out.bMapTabChecked = true;
        out.bMapSmallerText = false;
    }
    return out;
}

void SideBySideRects(const QRect& rcArea, QRect* pFront, QRect* pRear)
{
    // A 1280×720 area gives two 640×360 halves starting 180 pixels below its top. A tall area's
    // height is capped at 16:9 of half its width.
    const int nWidth = rcArea.width() / 2;
    const int nHeight = std::min(rcArea.height(), nWidth * 9 / 16);
    const int nTop = rcArea.y() + (rcArea.height() - nHeight) / 2;
    *pFront = QRect(rcArea.x(), nTop, nWidth, nHeight);
    *pRear = QRect(rcArea.x() + nWidth, nTop, nWidth, nHeight);
}

PanePlacement ArrangeSideBySide(PaneState s, int nChannels, bool bFullScreen, const QRect& rcFullScreen)
{
    if (nChannels < 2)
        return ArrangePanes(s, nChannels, bFullScreen, rcFullScreen);
    PanePlacement out;
    out.bFrontRearEnabled = false;
    out.bVideoTabEnabled = false;
    out.bMapTabEnabled = false;
    out.bMapSizeEnabled = false;
    QRect rcFront, rcRear;
    SideBySideRects(bFullScreen ? rcFullScreen : kBigPaneRect, &rcFront, &rcRear);
    out.front = {rcFront, true};
    out.rear = {rcRear, true};
    if (!bFullScreen) {
        out.rcMap = kSmallPaneRect;
        out.bVideoTabChecked = false;
        out.bMapTabChecked = true;
        out.bMapSmallerText = false;
    }
    return out;
}

QRect FullScreenPictureRect(int nWidth, int nHeight)
{
    // A 1920×1080 window gives (320, 154, 1280, 720). A smaller window keeps 29 rows above the
    // picture and 80 below, so 1024×768 gives (0, 29, 1024, 659).
    if (nWidth >= 1280 && nHeight >= 829)
        return QRect((nWidth - 1280) / 2, (nHeight - 829) / 2 + 29, 1280, 720);
    return QRect(0, 29, nWidth, nHeight - 109);
}
