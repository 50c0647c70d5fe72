// The events in the window, with the real engine and a card whose oldest driving recording has an
// impact and a hard stop placed by the card maker: the list's double-click lands on the picture a
// few seconds before the event in both panes (read from the frame markers), the slider marks the
// events' places, the keys jump between them, and a click on the whole-recording graph seeks.
#include "tests/app/PaneMarker.h"
#include "tests/app/ViewerTestUtil.h"

#include "app/EventListDlg.h"
#include "views/GSensorTimeline.h"

#include <QTableWidget>
#include <QTest>

using namespace viewer_test;

namespace {

constexpr int kFps = 10;
// What the card maker puts in the oldest driving recording (10 s).
constexpr int kImpactMs = 6200;
constexpr int kStopMs = 8000;
constexpr int kLeadMs = 3000; // the list and the keys land this long before an event

fs::path EventCard()
{
    return SampleCard("events", "--seconds 10 --recordings 2 --front 320x192 --rear 160x96 --fps 10 --crf 35"
                                " --preset ultrafast --impact-at 6.2 --hard-stop-at 8");
}

bool WaitBoth(CSamplePlayerDlg& dlg, int nFrame)
{
    return QTest::qWaitFor(
        [&] {
            const Marker f = ReadPane(FrontPane(dlg)), r = ReadPane(RearPane(dlg));
            return f.bRead && r.bRead && f.nChannel == 0 && r.nChannel == 1 && f.nFrame == nFrame && r.nFrame == nFrame;
        },
        10000);
}

int FrontFrame(CSamplePlayerDlg& dlg)
{
    return ReadPane(FrontPane(dlg)).nFrame;
}

class EventsWindowTest : public ViewerTest {
protected:
    // Opens the impact of the oldest driving recording from the events list with a double-click.
    CSamplePlayerDlg& OpenImpact()
    {
        CSamplePlayerDlg& dlg = StartOn(EventCard());
        QTest::keyClick(&List(dlg), Qt::Key_L);
        EXPECT_TRUE(TestView::EventListDialog(dlg));
        CEventListDlg& list = *TestView::EventListDialog(dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list.IsScanning(); }, 20000));
        int nRow = -1;
        for (std::size_t i = 0; i < list.GetEvents().size(); ++i) {
            const CFoundEvent& e = list.GetEvents()[i];
            if (e.m_eKind == EVENT_KIND_IMPACT && e.m_strPath.ends_with("REC_20240309_070503_D.AVI"))
                nRow = static_cast<int>(i);
        }
        EXPECT_GE(nRow, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        QTableWidget& table = *list.findChild<QTableWidget*>();
        table.scrollToItem(table.item(nRow, 0));
        const QRect rc = table.visualItemRect(table.item(nRow, 0));
        // An item view takes a double-click as the second press of two on one row.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rc.center());
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, rc.center());
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) // the button goes up, as a hand lets it
            QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, rc.center());
        return dlg;
    }
};

TEST_F(EventsWindowTest, ListFillsInTheBackgroundSortsAndOpensPausedBeforeTheEvent)
{
    CSamplePlayerDlg& dlg = OpenImpact();
    ASSERT_TRUE(TestView::EventListDialog(dlg));
    // Impact and stop of the oldest recording, impact and saved mark of two event recordings, two
    // user recordings: the list by strength puts the impacts (G) first, braking last.
    CEventListDlg& list = *TestView::EventListDialog(dlg);
    EXPECT_EQ(list.GetEvents().size(), 8u);
    list.SetSortByStrength(true);
    EXPECT_EQ(list.GetEvents().front().m_eKind, EVENT_KIND_IMPACT);
    EXPECT_EQ(list.GetEvents().back().m_eKind, EVENT_KIND_BRAKE);
    EXPECT_EQ(list.findChild<QTableWidget*>()->item(static_cast<int>(list.GetEvents().size()) - 1, CEventListDlg::COL_KIND)->text(),
              CEventListDlg::KindText(EVENT_KIND_BRAKE));

    const int nFrame = (kImpactMs - kLeadMs) * kFps / 1000;
    EXPECT_TRUE(WaitBoth(dlg, nFrame)) << FrontFrame(dlg);
    QTest::qWait(500);
    EXPECT_EQ(FrontFrame(dlg), nFrame) << "paused";
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisible());
}

TEST_F(EventsWindowTest, SliderMarksTheEventsAndKeysJumpBetweenThem)
{
    CSamplePlayerDlg& dlg = OpenImpact();
    ASSERT_TRUE(WaitBoth(dlg, (kImpactMs - kLeadMs) * kFps / 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Slider(dlg, IDC_SLIDER_POSITION).GetMarks().size() == 2; }, 5000));

    // The marks lie where the slider puts those times, between its whole seconds.
    const QImage slider = Slider(dlg, IDC_SLIDER_POSITION).grab().toImage();
    const QColor mark = QColorFromRef(CBitmapSlider::kMarkColor);
    for (int nMs : {kImpactMs, kStopMs}) {
        const int a = Slider(dlg, IDC_SLIDER_POSITION).PosToPixel(nMs / 1000), b = Slider(dlg, IDC_SLIDER_POSITION).PosToPixel(nMs / 1000 + 1);
        const int x = a + (b - a) * (nMs % 1000) / 1000;
        bool bFound = false;
        for (int dx = -1; dx <= 1 && !bFound; ++dx) {
            for (int y = 0; y < slider.height() && !bFound; ++y)
                bFound = slider.pixelColor(x + dx, y) == mark;
        }
        EXPECT_TRUE(bFound) << nMs;
    }

    QTest::keyClick(&List(dlg), Qt::Key_N);
    EXPECT_TRUE(WaitBoth(dlg, (kStopMs - kLeadMs) * kFps / 1000)) << FrontFrame(dlg);
    QTest::keyClick(&List(dlg), Qt::Key_N); // no later event: stays
    QTest::qWait(300);
    EXPECT_EQ(FrontFrame(dlg), (kStopMs - kLeadMs) * kFps / 1000);
    QTest::keyClick(&List(dlg), Qt::Key_P);
    EXPECT_TRUE(WaitBoth(dlg, (kImpactMs - kLeadMs) * kFps / 1000)) << FrontFrame(dlg);
}

TEST_F(EventsWindowTest, WholeGraphShowsEverySampleAndAClickSeeks)
{
    CSamplePlayerDlg& dlg = OpenImpact();
    ASSERT_TRUE(WaitBoth(dlg, (kImpactMs - kLeadMs) * kFps / 1000));
    QTest::keyClick(&List(dlg), Qt::Key_W);
    ASSERT_TRUE(TestView::WholeGraph(dlg));
    CGSensorTimeline& graph = *TestView::WholeGraph(dlg);
    EXPECT_TRUE(graph.isVisible());
    // Read at once, not grown while playing: every sample of the 10 s recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph.HasSamples(); }, 5000));
    EXPECT_EQ(graph.GetDurationMs(), 10000);

    const QRect plot = graph.GetPlotRect();
    QTest::mouseClick(&graph, Qt::LeftButton, {}, QPoint(plot.left() + plot.width() / 2, plot.center().y()));
    int nFrame = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs((nFrame = FrontFrame(dlg)) - 5 * kFps) <= 1; }, 10000)) << nFrame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(graph.GetCursorMs() - 5000) <= 200; }, 3000)) << graph.GetCursorMs();

    QTest::keyClick(&List(dlg), Qt::Key_W);
    EXPECT_FALSE(graph.isVisible());
}

} // namespace
