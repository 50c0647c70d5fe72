/*
 * Produces the skin bitmaps on demand and keeps each one after its first successful load. kBitmaps
 * pairs every id with its expected size and a description, and FindInfo looks ids up in it.
 * LoadSkinBitmap draws a picture with skin::DrawPicture and rejects it if the size differs from
 * the table. It then composites the picture over the matching area of the window background, which
 * it loads through itself, so the background's own load nests inside another load's lock. g_mutex
 * and g_cache are the only state the calls share.
 */
#include "resources/SkinBitmaps.h"

#include "resources/SkinArt.h"
#include "resources/WindowControls.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The sizes here are checked against each drawn picture, so a wrong entry makes that id always
// load as a null image.
const std::vector<SkinBitmapInfo> kBitmaps = {
    {IDI_APP_ICON, 64, 64, "application icon"},
    {IDB_ALL, 64, 24, "list: all kinds"},
    {IDB_ALL_DOWN, 64, 24, "list: all kinds, pressed"},
    {IDB_THUMB, 16, 16, "slider thumb"},
    {IDB_BACKGROUND, 975, 635, "window background"},
    {IDB_CHANNEL_SMALL, 81, 16, "volume/brightness channel"},
    {IDB_CHANNEL_SMALL_ACTIVE, 81, 16, "volume/brightness channel, active"},
    {IDB_BRIGHT_ICON, 30, 30, "brightness icon"},
    {IDB_CAPTURE, 30, 30, "capture"},
    {IDB_CAPTURE_DOWN, 30, 30, "capture, pressed"},
    {IDB_MAPSIZE, 161, 24, "map size"},
    {IDB_MAPSIZE_DOWN, 161, 24, "map size, pressed"},
    {IDB_MAPSIZE_DISABLED, 161, 24, "map size, disabled"},
    {IDB_FRONTREAR, 161, 24, "front/rear switch"},
    {IDB_FRONTREAR_DOWN, 161, 24, "front/rear switch, pressed"},
    {IDB_FRONTREAR_DISABLED, 161, 24, "front/rear switch, disabled"},
    {IDB_CLOSE, 25, 25, "close"},
    {IDB_CLOSE_DOWN, 25, 25, "close, pressed"},
    {IDB_EVENT, 65, 24, "list: event"},
    {IDB_EVENT_DOWN, 65, 24, "list: event, pressed"},
    {IDB_FULLSCREEN, 25, 25, "full screen"},
    {IDB_FULLSCREEN_DOWN, 25, 25, "full screen, pressed"},
    {IDB_CHANNEL_POS, 390, 16, "position channel"},
    {IDB_CHANNEL_POS_ACTIVE, 390, 16, "position channel, active"},
    {IDB_MANUAL, 64, 24, "list: user"},
    {IDB_MANUAL_DOWN, 64, 24, "list: user, pressed"},
    {IDB_MAPTAB, 161, 24, "map tab"},
    {IDB_MAPTAB_DOWN, 161, 24, "map tab, selected"},
    {IDB_MAPTAB_DISABLED, 161, 24, "map tab, disabled"},
    {IDB_MINIMIZE, 25, 25, "minimise"},
    {IDB_MINIMIZE_DOWN, 25, 25, "minimise, pressed"},
    {IDB_REARFLIP, 30, 30, "rear flip"},
    {IDB_REARFLIP_DOWN, 30, 30, "rear flip, on"},
    {IDB_PARKING, 64, 24, "list: parking"},
    {IDB_PARKING_DOWN, 64, 24, "list: parking, pressed"},
    {IDB_NEXT, 30, 30, "next"},
    {IDB_NEXT_DOWN, 30, 30, "next, pressed"},
    {IDB_DRIVING, 65, 24, "list: driving"},
    {IDB_DRIVING_DOWN, 65, 24, "list: driving, pressed"},
    {IDB_OPEN, 30, 30, "open"},
    {IDB_OPEN_DOWN, 30, 30, "open, pressed"},
    {IDB_PLAY, 54, 54, "play"},
    {IDB_PLAY_DOWN, 54, 54, "play, pressed"},
    {IDB_PREV, 30, 30, "previous"},
    {IDB_PREV_DOWN, 30, 30, "previous, pressed"},
    {IDB_VIDEOTAB, 161, 24, "rear view tab"},
    {IDB_VIDEOTAB_DOWN, 161, 24, "rear view tab, selected"},
    {IDB_VIDEOTAB_DISABLED, 161, 24, "rear view tab, disabled"},
    {IDB_BACKWARD, 30, 30, "10 s back"},
    {IDB_BACKWARD_DOWN, 30, 30, "10 s back, pressed"},
    {IDB_FORWARD, 30, 30, "10 s forward"},
    {IDB_FORWARD_DOWN, 30, 30, "10 s forward, pressed"},
    {IDB_SETTING, 30, 30, "settings"},
    {IDB_SETTING_DOWN, 30, 30, "settings, pressed"},
    {IDB_STOP, 30, 30, "stop"},
    {IDB_STOP_DOWN, 30, 30, "stop, pressed"},
    {IDB_MUTE_DOWN, 30, 30, "mute, on"},
    {IDB_MUTE, 30, 30, "mute"},
    {IDB_ZOOM, 30, 30, "zoom"},
    {IDB_ZOOM_DOWN, 30, 30, "zoom, pressed"},
    {IDB_RESTORE, 25, 25, "restore"},
    {IDB_RESTORE_DOWN, 25, 25, "restore, pressed"},
    {IDB_PAUSE, 54, 54, "pause"},
};

// The search is linear and returns the first entry with the id. The pointer stays valid because
// kBitmaps is never changed.
const SkinBitmapInfo* FindInfo(int nId)
{
    const auto it = std::find_if(kBitmaps.begin(), kBitmaps.end(), [nId](const SkinBitmapInfo& i) { return i.nId == nId; });
    return it == kBitmaps.end() ? nullptr : &*it;
}

// Puts the drawn picture on the background under its home position. Keyed pictures keep pure
// black wherever nothing was drawn and never use pure black anywhere else.
QImage Finish(const QImage& drawn, skin::Finish finish, const QImage& background, const QPoint& home)
{
    // Plain pictures skip compositing entirely, so no background is loaded or sampled for them.
    if (finish == skin::Finish::Plain)
        return drawn;
    // The crop starts at the picture's home position, so each pixel below lines up with the
    // background pixel the picture will cover in the window.
    const QImage under = background.copy(QRect(home, drawn.size())).convertToFormat(QImage::Format_RGB32);
    QImage out(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        const QRgb* pSrc = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const QRgb* pUnder = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        QRgb* pOut = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb src = pSrc[x];   // premultiplied
            const int a = qAlpha(src);
            // Only fully transparent pixels take the key. A half-covered edge pixel is blended
            // with the background like an Opaque one.
            if (a == 0 && finish == skin::Finish::Keyed) {
                pOut[x] = 0xFF000000u;
                continue;
            }
            const QRgb bg = pUnder[x];
            // Source-over with premultiplied input: out = src + bg * (255 - a) / 255. For example,
            // a = 128, premultiplied red 100 and background red 200 give 100 + 25400 / 255 = 100 +
            // 99 = 199.
            const int r = qRed(src) + qRed(bg) * (255 - a) / 255;
            const int g = qGreen(src) + qGreen(bg) * (255 - a) / 255;
            const int b = qBlue(src) + qBlue(bg) * (255 - a) / 255;
            QRgb rgb = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
            // This runs for Opaque pictures too, so no finished picture ever contains pure black
            // except the keyed pixels.
            if ((rgb & 0x00FFFFFFu) == 0)
                rgb = qRgb(1, 1, 1);   // drawn black must not turn into the key colour
            pOut[x] = rgb;
        }
    }
    return out;
}

// Recursive because the LoadSkinBitmap(IDB_BACKGROUND) call in the compositing branch runs while
// the same thread already holds the lock.
std::recursive_mutex g_mutex;
std::map<int, QImage> g_cache;

}  // namespace

const std::vector<SkinBitmapInfo>& SkinBitmapList()
{
    return kBitmaps;
}

// An unknown id gives an invalid, default-constructed QSize.
QSize SkinBitmapSize(int nId)
{
    const SkinBitmapInfo* pInfo = FindInfo(nId);
    return pInfo ? QSize(pInfo->nWidth, pInfo->nHeight) : QSize();
}

// Only successes are cached. Each failed path returns before emplace, so a later call draws the
// picture again.
QImage LoadSkinBitmap(int nId)
{
    const SkinBitmapInfo* pInfo = FindInfo(nId);
    if (pInfo == nullptr)
        return QImage();
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto it = g_cache.find(nId);
    if (it != g_cache.end())
        return it->second;
    // The pictures carry text, which needs the font database of a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        std::printf("LoadSkinBitmap(%d): no QGuiApplication\n", nId);
        return QImage();
    }

    QImage drawn = skin::DrawPicture(nId);
    if (drawn.isNull() || drawn.size() != QSize(pInfo->nWidth, pInfo->nHeight))
        return QImage();
    const skin::Finish finish = skin::FinishOf(nId);
    QImage result;
    // The background is checked before its finish, so it always becomes opaque RGB32 whatever
    // FinishOf says.
    if (nId == IDB_BACKGROUND) {
        result = drawn.convertToFormat(QImage::Format_RGB32);
    } else if (finish == skin::Finish::Plain) {
        // Plain pictures keep their alpha in straight (non-premultiplied) ARGB32 form.
        result = drawn.convertToFormat(QImage::Format_ARGB32);
    } else {
        result = Finish(drawn, finish, LoadSkinBitmap(IDB_BACKGROUND), WindowPicturePosition(nId));
    }
    // emplace inserts nothing if the key already exists, so a duplicate insert keeps the first
    // image.
    g_cache.emplace(nId, result);
    return result;
}
