// The skin pictures: every id at its size, the key colour only where the window must show
// through, state pictures that differ visibly from each other, and a background drawn for the
// controls where the control table places them.

#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

int CountKeyPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFFu) == 0 ? 1 : 0;
    return n;
}

// Share of pixels whose colour differs by more than a faint amount.
double DifferentShare(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            n += d > 24 ? 1 : 0;
        }
    }
    return static_cast<double>(n) / (a.width() * a.height());
}

TEST(SkinArtworkTest, EveryBitmapHasItsSize)
{
    const struct { int nId; QSize size; } fixed[] = {
        {IDB_BACKGROUND, {975, 635}}, {IDB_PLAY, {54, 54}}, {IDB_PLAY_DOWN, {54, 54}}, {IDB_PAUSE, {54, 54}},
        {IDB_FRONTREAR, {161, 24}}, {IDB_MAPSIZE_DISABLED, {161, 24}}, {IDB_MAPTAB, {161, 24}},
        {IDB_VIDEOTAB_DOWN, {161, 24}}, {IDB_CLOSE, {25, 25}}, {IDB_MINIMIZE, {25, 25}}, {IDB_FULLSCREEN, {25, 25}},
        {IDB_RESTORE, {25, 25}}, {IDB_STOP, {30, 30}}, {IDB_MUTE, {30, 30}}, {IDB_BRIGHT_ICON, {30, 30}},
        {IDB_DRIVING, {65, 24}}, {IDB_EVENT, {65, 24}}, {IDB_PARKING, {64, 24}}, {IDB_MANUAL, {64, 24}},
        {IDB_ALL, {64, 24}}, {IDB_CHANNEL_POS, {390, 16}}, {IDB_CHANNEL_POS_ACTIVE, {390, 16}},
        {IDB_CHANNEL_SMALL, {81, 16}}, {IDB_THUMB, {16, 16}},
    };
    for (const auto& f : fixed)
        EXPECT_EQ(SkinBitmapSize(f.nId), f.size) << f.nId;
    std::set<int> ids;
    for (const SkinBitmapInfo& info : SkinBitmapList()) {
        SCOPED_TRACE(info.nId);
        EXPECT_TRUE(ids.insert(info.nId).second) << "listed twice";
        const QImage img = LoadSkinBitmap(info.nId);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(info.nWidth, info.nHeight));
    }
    EXPECT_TRUE(LoadSkinBitmap(0).isNull());
    EXPECT_TRUE(LoadSkinBitmap(419).isNull());
    EXPECT_FALSE(SkinBitmapSize(419).isValid());
}

TEST(SkinArtworkTest, KeyColourOnlyWhereTheBackgroundShows)
{
    // Image buttons are keyed on black: their middle is drawn, round ones have keyed corners.
    for (int nId : {IDB_PLAY, IDB_PLAY_DOWN, IDB_PAUSE, IDB_STOP, IDB_OPEN, IDB_CLOSE, IDB_FRONTREAR, IDB_DRIVING}) {
        const QImage img = LoadSkinBitmap(nId);
        EXPECT_NE(img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFFu, 0u) << nId;
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFFu, 0u) << nId << ": rounded corner";
    }
    // Sliders take their key from pixel (0, 0); the groove and the knob centre are drawn.
    for (int nId : {IDB_CHANNEL_POS, IDB_CHANNEL_POS_ACTIVE, IDB_CHANNEL_SMALL, IDB_CHANNEL_SMALL_ACTIVE, IDB_THUMB}) {
        const QImage img = LoadSkinBitmap(nId);
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFFu, 0u) << nId;
        EXPECT_NE(img.pixel(img.width() / 2, 8) & 0xFFFFFFu, 0u) << nId;
    }
    // Skin buttons and the background are drawn whole: no key pixel in them.
    for (int nId : {IDB_MAPTAB, IDB_MAPTAB_DOWN, IDB_MAPTAB_DISABLED, IDB_VIDEOTAB, IDB_VIDEOTAB_DOWN,
                    IDB_VIDEOTAB_DISABLED, IDB_MUTE, IDB_MUTE_DOWN, IDB_REARFLIP, IDB_REARFLIP_DOWN, IDB_BACKGROUND})
        EXPECT_EQ(CountKeyPixels(LoadSkinBitmap(nId)), 0) << nId;
}

TEST(SkinArtworkTest, StatePicturesDifferVisibly)
{
    const struct { int nA, nB; } pairs[] = {
        {IDB_PLAY, IDB_PLAY_DOWN}, {IDB_PLAY, IDB_PAUSE}, {IDB_STOP, IDB_STOP_DOWN}, {IDB_OPEN, IDB_OPEN_DOWN},
        {IDB_PREV, IDB_PREV_DOWN}, {IDB_NEXT, IDB_NEXT_DOWN}, {IDB_BACKWARD, IDB_BACKWARD_DOWN},
        {IDB_FORWARD, IDB_FORWARD_DOWN}, {IDB_BACKWARD, IDB_FORWARD}, {IDB_ZOOM, IDB_ZOOM_DOWN},
        {IDB_CAPTURE, IDB_CAPTURE_DOWN}, {IDB_SETTING, IDB_SETTING_DOWN}, {IDB_CLOSE, IDB_CLOSE_DOWN},
        {IDB_MINIMIZE, IDB_MINIMIZE_DOWN}, {IDB_FULLSCREEN, IDB_FULLSCREEN_DOWN}, {IDB_RESTORE, IDB_RESTORE_DOWN},
        {IDB_FULLSCREEN, IDB_RESTORE}, {IDB_FRONTREAR, IDB_FRONTREAR_DOWN}, {IDB_FRONTREAR, IDB_FRONTREAR_DISABLED},
        {IDB_MAPSIZE, IDB_MAPSIZE_DOWN}, {IDB_MAPSIZE, IDB_MAPSIZE_DISABLED}, {IDB_MAPTAB, IDB_MAPTAB_DOWN},
        {IDB_MAPTAB, IDB_MAPTAB_DISABLED}, {IDB_VIDEOTAB, IDB_VIDEOTAB_DOWN}, {IDB_VIDEOTAB, IDB_VIDEOTAB_DISABLED},
        {IDB_MAPTAB, IDB_VIDEOTAB}, {IDB_MUTE, IDB_MUTE_DOWN}, {IDB_REARFLIP, IDB_REARFLIP_DOWN},
        {IDB_DRIVING, IDB_DRIVING_DOWN}, {IDB_EVENT, IDB_EVENT_DOWN}, {IDB_PARKING, IDB_PARKING_DOWN},
        {IDB_MANUAL, IDB_MANUAL_DOWN}, {IDB_ALL, IDB_ALL_DOWN}, {IDB_CHANNEL_POS, IDB_CHANNEL_POS_ACTIVE},
        {IDB_CHANNEL_SMALL, IDB_CHANNEL_SMALL_ACTIVE},
    };
    for (const auto& pair : pairs) {
        const QImage a = LoadSkinBitmap(pair.nA), b = LoadSkinBitmap(pair.nB);
        ASSERT_EQ(a.size(), b.size()) << pair.nA << " / " << pair.nB;
        EXPECT_GT(DifferentShare(a, b), 0.05) << pair.nA << " / " << pair.nB;
    }
}

}  // namespace

namespace {

bool SameColour(QRgb a, QRgb b) { return (a & 0xFFFFFFu) == (b & 0xFFFFFFu); }

} // namespace

// The background is drawn for the controls where the control table puts them: a frame one pixel
// outside each pane, the list and the graph, a slot around each label and each slider's channel.
TEST(SkinArtworkTest, BackgroundFramesAndSlotsSitOnTheControlTable)
{
    const QImage bg = LoadSkinBitmap(IDB_BACKGROUND);
    ASSERT_FALSE(bg.isNull());
    std::optional<QRgb> frame;
    int nFramed = 0, nLabels = 0, nSliders = 0;
    for (const WindowControl& control : WindowControls()) {
        SCOPED_TRACE(control.pszMember);
        const QRect rc = control.rcNormal;
        const int midX = rc.x() + rc.width() / 2, midY = rc.y() + rc.height() / 2;
        if (control.kind == WindowControlKind::Picture || control.kind == WindowControlKind::List
            || control.kind == WindowControlKind::Graph) {
            ++nFramed;
            // Each side's middle: (inside, the frame just outside, one further out).
            const QPoint sides[][3] = {
                {{rc.x(), midY}, {rc.x() - 1, midY}, {rc.x() - 2, midY}},
                {{rc.x() + rc.width() - 1, midY}, {rc.x() + rc.width(), midY}, {rc.x() + rc.width() + 1, midY}},
                {{midX, rc.y()}, {midX, rc.y() - 1}, {midX, rc.y() - 2}},
                {{midX, rc.y() + rc.height() - 1}, {midX, rc.y() + rc.height()}, {midX, rc.y() + rc.height() + 1}},
            };
            if (!frame)
                frame = bg.pixel(sides[0][1]);
            for (const auto& side : sides) {
                EXPECT_TRUE(SameColour(bg.pixel(side[1]), *frame)) << side[1].x() << "," << side[1].y();
                EXPECT_FALSE(SameColour(bg.pixel(side[0]), *frame)) << side[0].x() << "," << side[0].y();
                EXPECT_FALSE(SameColour(bg.pixel(side[2]), *frame)) << side[2].x() << "," << side[2].y();
            }
        } else if (control.kind == WindowControlKind::Label) {
            ++nLabels;
            // The label's own colour shows just beside it, and not three pixels further.
            const QRgb label = SkinPalette().color(QPalette::Base).rgb();
            for (int x : {rc.x() - 2, rc.x() + rc.width() + 1})
                EXPECT_TRUE(SameColour(bg.pixel(x, midY), label)) << x;
            for (int x : {rc.x() - 5, rc.x() + rc.width() + 4})
                EXPECT_FALSE(SameColour(bg.pixel(x, midY), label)) << x;
        } else if (control.kind == WindowControlKind::Slider) {
            ++nSliders;
            // The slider takes its channel picture's width; the slot runs just past both ends.
            const int nRight = rc.x() + SkinBitmapSize(control.nNormal).width();
            const int y = rc.y() + 8;
            const QRgb slot = bg.pixel(rc.x() - 2, y);
            EXPECT_TRUE(SameColour(bg.pixel(nRight + 1, y), slot)) << nRight + 1;
            EXPECT_FALSE(SameColour(bg.pixel(rc.x() - 6, y), slot)) << rc.x() - 6;
            EXPECT_FALSE(SameColour(bg.pixel(nRight + 5, y), slot)) << nRight + 5;
        }
    }
    EXPECT_GT(nFramed, 0);
    EXPECT_GT(nLabels, 0);
    EXPECT_GT(nSliders, 0);
}
