// The pane arrangement walked through every state the buttons can reach, and the places it gives.
#include "app/PaneLayout.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Press = std::function<PaneState(PaneState, int)>;

struct Button {
    const char* pszName;
    Press press;
};

const std::vector<Button>& Buttons()
{
    static const std::vector<Button> buttons = {
        {"front/rear", [](PaneState s, int nChannels) { return nChannels > 1 ? PanesAfterChangeView(s) : s; }},
        {"map size", PanesAfterMapSize},
        {"rear view tab", PanesAfterVideoTab},
        {"map tab", PanesAfterMapTab},
    };
    return buttons;
}

// Every state reachable from a newly opened recording by any presses of the four buttons.
std::vector<PaneState> Reachable(int nChannels)
{
    auto key = [](PaneState s) { return std::make_tuple(s.nFront, s.nRear, s.nMap); };
    std::set<std::tuple<int, int, int>> seen;
    std::vector<PaneState> states;
    std::deque<PaneState> queue{PanesForNewRecording(nChannels)};
    while (!queue.empty()) {
        const PaneState s = queue.front();
        queue.pop_front();
        if (!seen.insert(key(s)).second)
            continue;
        states.push_back(s);
        for (const Button& button : Buttons())
            queue.push_back(button.press(s, nChannels));
    }
    return states;
}

std::string Describe(PaneState s)
{
    return "front " + std::to_string(s.nFront) + ", rear " + std::to_string(s.nRear) + ", map " +
           std::to_string(s.nMap);
}

} // namespace

// Whatever the user presses, the big pane shows exactly one thing, nothing shares a pane, the
// small pane is never left empty, and a one-camera recording never shows a rear picture.
TEST(PaneLayoutTest, EveryReachableStateFillsBothPanesOnce)
{
    for (int nChannels : {1, 2}) {
        const std::vector<PaneState> states = Reachable(nChannels);
        EXPECT_EQ(states.size(), nChannels == 1 ? 2u : 6u);
        for (const PaneState& s : states) {
            SCOPED_TRACE(Describe(s) + " with " + std::to_string(nChannels) + " camera(s)");
            const int views[] = {s.nFront, s.nRear, s.nMap};
            EXPECT_EQ(std::count(std::begin(views), std::end(views), 1), 1);
            EXPECT_EQ(std::count(std::begin(views), std::end(views), 2), 1);
            if (nChannels == 1) {
                EXPECT_EQ(s.nRear, 0);
            }
        }
    }
}

// The placement puts each view where its state says, in the normal window; full screen shows
// only the big picture and never the map.
TEST(PaneLayoutTest, PlacementFollowsTheState)
{
    const QRect rcFull(0, 29, 1920, 971);
    for (int nChannels : {1, 2}) {
        for (const PaneState& s : Reachable(nChannels)) {
            SCOPED_TRACE(Describe(s));
            auto rectOf = [](int nPane) { return nPane == 1 ? kBigPaneRect : nPane == 2 ? kSmallPaneRect : QRect(); };
            const PanePlacement normal = ArrangePanes(s, nChannels, false, rcFull);
            EXPECT_EQ(normal.front.bShown, s.nFront != 0);
            EXPECT_EQ(normal.rear.bShown, s.nRear != 0);
            if (s.nFront != 0) {
                EXPECT_EQ(normal.front.rc, rectOf(s.nFront));
            }
            if (s.nRear != 0) {
                EXPECT_EQ(normal.rear.rc, rectOf(s.nRear));
            }
            EXPECT_EQ(normal.rcMap, rectOf(s.nMap));
            EXPECT_EQ(normal.bMapTabChecked, s.nMap == 2 || (s.nMap == 1 && s.nRear == 2));
            ASSERT_TRUE(normal.bMapSmallerText.has_value());
            EXPECT_EQ(*normal.bMapSmallerText, s.nMap == 1);
            EXPECT_EQ(normal.bFrontRearEnabled, nChannels > 1);
            EXPECT_EQ(normal.bVideoTabEnabled, nChannels > 1);

            const PanePlacement full = ArrangePanes(s, nChannels, true, rcFull);
            EXPECT_TRUE(full.rcMap.isEmpty());
            EXPECT_EQ(full.front.rc, rcFull);
            EXPECT_EQ(full.rear.rc, rcFull);
            EXPECT_EQ(full.front.bShown, s.nFront == 1);
            EXPECT_EQ(full.rear.bShown, s.nRear == 1);
            EXPECT_FALSE(full.bMapSmallerText.has_value());
        }
    }
}

// What each button does from the start of a two-camera recording, as the user sees it.
TEST(PaneLayoutTest, ButtonsFromTheStartOfATwoCameraRecording)
{
    const PaneState start = PanesForNewRecording(2);
    struct Case {
        const char* pszWhat;
        PaneState after;
        PaneState expected;
    };
    const Case cases[] = {
        {"front/rear swaps the pictures", PanesAfterChangeView(start), {2, 1, 0}},
        {"front/rear twice is where it began", PanesAfterChangeView(PanesAfterChangeView(start)), start},
        {"map size: map big, front small", PanesAfterMapSize(start, 2), {2, 0, 1}},
        {"map size twice: front big, map small", PanesAfterMapSize(PanesAfterMapSize(start, 2), 2), {1, 0, 2}},
        {"map tab: map takes the small pane", PanesAfterMapTab(start, 2), {1, 0, 2}},
        {"rear view tab after map tab: the rear is back", PanesAfterVideoTab(PanesAfterMapTab(start, 2), 2), start},
        {"rear view tab with the map big: back to the start", PanesAfterVideoTab(PanesAfterMapSize(start, 2), 2), start},
        {"one camera: the map is small from the start", PanesForNewRecording(1), {1, 0, 2}},
        {"one camera: the tabs change nothing", PanesAfterMapTab(PanesForNewRecording(1), 1), {1, 0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.after, c.expected) << c.pszWhat << ": got " << Describe(c.after);
}

TEST(PaneLayoutTest, FullScreenPictureIsCentredWhenItFits)
{
    EXPECT_EQ(FullScreenPictureRect(1920, 1080), QRect(320, 154, 1280, 720));
    EXPECT_EQ(FullScreenPictureRect(1280, 829), QRect(0, 29, 1280, 720));
    EXPECT_EQ(FullScreenPictureRect(1279, 829), QRect(0, 29, 1279, 720));
    EXPECT_EQ(FullScreenPictureRect(1024, 768), QRect(0, 29, 1024, 659));
}

// Both cameras large: each camera in its half, 16:9, whatever arrangement was there before; the
// buttons that move views rest, and the map keeps the small pane in the normal window.
TEST(PaneLayoutTest, SideBySideGivesEachCameraHalfThePictureArea)
{
    struct Case {
        bool bFullScreen;
        QRect rcFullScreen;
        QRect front;
        QRect rear;
    };
    const Case cases[] = {
        {false, QRect(320, 154, 1280, 720), QRect(4, 154, 320, 180), QRect(324, 154, 320, 180)},
        {true, QRect(320, 154, 1280, 720), QRect(320, 334, 640, 360), QRect(960, 334, 640, 360)},
        // A short full-screen area: the height is the limit, the halves stay side by side.
        {true, QRect(0, 29, 1024, 659), QRect(0, 214, 512, 288), QRect(512, 214, 512, 288)},
        {true, QRect(0, 29, 1600, 500), QRect(0, 54, 800, 450), QRect(800, 54, 800, 450)},
    };
    for (const Case& c : cases) {
        for (const PaneState& s : Reachable(2)) {
            SCOPED_TRACE(Describe(s) + (c.bFullScreen ? " full screen" : " window"));
            const PanePlacement place = ArrangeSideBySide(s, 2, c.bFullScreen, c.rcFullScreen);
            EXPECT_EQ(place.front.rc, c.front);
            EXPECT_EQ(place.rear.rc, c.rear);
            EXPECT_TRUE(place.front.bShown);
            EXPECT_TRUE(place.rear.bShown);
            EXPECT_FALSE(place.front.rc.intersects(place.rear.rc));
            EXPECT_EQ(place.rcMap, c.bFullScreen ? QRect() : kSmallPaneRect);
            EXPECT_EQ(place.bFrontRearEnabled, false);
            EXPECT_FALSE(place.bVideoTabEnabled);
            EXPECT_FALSE(place.bMapTabEnabled);
            EXPECT_FALSE(place.bMapSizeEnabled);
        }
    }
    // One camera: nothing to put beside the front, the usual arrangement stays.
    for (bool bFullScreen : {false, true}) {
        const PaneState s = PanesForNewRecording(1);
        const PanePlacement side = ArrangeSideBySide(s, 1, bFullScreen, QRect(320, 154, 1280, 720));
        const PanePlacement usual = ArrangePanes(s, 1, bFullScreen, QRect(320, 154, 1280, 720));
        EXPECT_EQ(side.front.rc, usual.front.rc);
        EXPECT_EQ(side.front.bShown, usual.front.bShown);
        EXPECT_EQ(side.rear.bShown, usual.rear.bShown);
        EXPECT_EQ(side.rcMap, usual.rcMap);
    }
}
