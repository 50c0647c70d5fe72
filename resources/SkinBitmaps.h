#pragma once
// The skin: every bitmap resource of the main window, drawn by our own code (SkinArt.cpp).

#include <QImage>
#include <QSize>

#include <vector>

// Ids of the skin bitmaps and of the application icon.
enum SkinBitmapId : int {
    IDI_APP_ICON = 143,
    IDB_ALL = 417, IDB_ALL_DOWN = 418,
    IDB_THUMB = 420,
    IDB_BACKGROUND = 421,
    IDB_CHANNEL_SMALL = 422, IDB_CHANNEL_SMALL_ACTIVE = 423,
    IDB_BRIGHT_ICON = 424,
    IDB_CAPTURE = 425, IDB_CAPTURE_DOWN = 426,
    IDB_MAPSIZE = 428, IDB_MAPSIZE_DOWN = 429, IDB_MAPSIZE_DISABLED = 430,
    IDB_FRONTREAR = 431, IDB_FRONTREAR_DOWN = 432, IDB_FRONTREAR_DISABLED = 433,
    IDB_CLOSE = 434, IDB_CLOSE_DOWN = 435,
    IDB_EVENT = 437, IDB_EVENT_DOWN = 438,
    IDB_FULLSCREEN = 440, IDB_FULLSCREEN_DOWN = 441,
    IDB_CHANNEL_POS = 443, IDB_CHANNEL_POS_ACTIVE = 444,
    IDB_MANUAL = 445, IDB_MANUAL_DOWN = 446,
    IDB_MAPTAB = 448, IDB_MAPTAB_DOWN = 449, IDB_MAPTAB_DISABLED = 450,
    IDB_MINIMIZE = 451, IDB_MINIMIZE_DOWN = 452,
    IDB_REARFLIP = 454, IDB_REARFLIP_DOWN = 455,
    IDB_PARKING = 457, IDB_PARKING_DOWN = 458,
    IDB_NEXT = 460, IDB_NEXT_DOWN = 461,
    IDB_DRIVING = 463, IDB_DRIVING_DOWN = 464,
    IDB_OPEN = 466, IDB_OPEN_DOWN = 467,
    IDB_PLAY = 469, IDB_PLAY_DOWN = 470,
    IDB_PREV = 472, IDB_PREV_DOWN = 473,
    IDB_VIDEOTAB = 475, IDB_VIDEOTAB_DOWN = 476, IDB_VIDEOTAB_DISABLED = 477,
    IDB_BACKWARD = 478, IDB_BACKWARD_DOWN = 479,
    IDB_FORWARD = 481, IDB_FORWARD_DOWN = 482,
    IDB_SETTING = 484, IDB_SETTING_DOWN = 485,
    IDB_STOP = 489, IDB_STOP_DOWN = 490,
    IDB_MUTE_DOWN = 494, IDB_MUTE = 495,
    IDB_ZOOM = 496, IDB_ZOOM_DOWN = 497,
    IDB_RESTORE = 502, IDB_RESTORE_DOWN = 503,
    IDB_PAUSE = 505,
};

struct SkinBitmapInfo {
    int nId;
    int nWidth;
    int nHeight;
    const char* pszRole;   // what the picture is for, e.g. "PLAY pressed"
};

// Every skin bitmap in id order.
const std::vector<SkinBitmapInfo>& SkinBitmapList();

// The bitmap of nId (Format_RGB32; the application icon ARGB32), drawn on first use and then
// shared. A null image for an unknown id, or when no QGuiApplication exists yet (the pictures
// hold text).
// Pure black (0, 0, 0) marks the pixels where the image buttons and sliders let the window's
// background show through; drawn pixels are never pure black.
QImage LoadSkinBitmap(int nId);

// The size of nId, or an empty size for an unknown id.
QSize SkinBitmapSize(int nId);
