#pragma once
// The pane arrangement of the main window as plain functions: which pane the front picture, the
// rear picture and the map are in, how the buttons change that, and where everything goes. The
// window's handlers keep the state and apply the placement.

#include <QRect>

#include "resources/WindowControls.h"

#include <optional>

// Each value says where a view is: 0 nowhere, 1 the big pane, 2 the small pane.
struct PaneState {
    int nFront = 0;
    int nRear = 0;
    int nMap = 0;
    bool operator==(const PaneState&) const = default;
};

// The panes of the normal window: the home places of the front and rear pictures.
inline constexpr QRect kBigPaneRect = WindowControlRect(IDC_PICTURE_FRONT);
inline constexpr QRect kSmallPaneRect = WindowControlRect(IDC_PICTURE_REAR);

// A recording of nChannels cameras has just opened: front big, and the rear small, or the map
// small when there is no rear camera.
PaneState PanesForNewRecording(int nChannels);
// The front/rear button (two cameras only): the pictures trade places, the map stays.
PaneState PanesAfterChangeView(PaneState state);
// The map size button: the map goes big (the big picture goes small) or back small.
PaneState PanesAfterMapSize(PaneState state, int nChannels);
// The rear view tab: the small pane shows the other picture again, the map goes away.
PaneState PanesAfterVideoTab(PaneState state, int nChannels);
// The map tab: the map takes the small pane.
PaneState PanesAfterMapTab(PaneState state, int nChannels);

// Where a picture goes. An empty rectangle leaves the picture where it is.
struct PicturePlacement {
    QRect rc;
    bool bShown = false;
};

struct PanePlacement {
    PicturePlacement front;
    PicturePlacement rear;
    QRect rcMap;   // empty: hidden
    bool bVideoTabEnabled = true;
    bool bMapTabEnabled = true;
    bool bMapSizeEnabled = true;
    std::optional<bool> bFrontRearEnabled;   // unset: as it is (no recording open)
    std::optional<bool> bVideoTabChecked;    // unset: as it is
    bool bMapTabChecked = false;
    std::optional<bool> bMapSmallerText;     // the map size button offers to make the map smaller
};

// The placement for state in the normal window, or in full screen with the picture at
// rcFullScreen (full screen shows only the big picture, never the map).
PanePlacement ArrangePanes(PaneState state, int nChannels, bool bFullScreen, const QRect& rcFullScreen);

// Both cameras large: front and rear side by side, each in a half of the picture area (the big
// pane, or the full-screen picture), 16:9 and centred in it. In the normal window the map takes
// the small pane, and the buttons that move views between panes rest until the arrangement is
// left; the pane state underneath is kept for then. A one-camera recording keeps the usual
// arrangement.
PanePlacement ArrangeSideBySide(PaneState state, int nChannels, bool bFullScreen, const QRect& rcFullScreen);
// The two halves of rcArea, front (left) and rear (right).
void SideBySideRects(const QRect& rcArea, QRect* pFront, QRect* pRear);

// Where the big picture goes in full screen on a window of nWidth × nHeight: 1280×720 in the
// middle when it fits, else the whole width between the title and control bars.
QRect FullScreenPictureRect(int nWidth, int nHeight);
