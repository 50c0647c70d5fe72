// G-sensor graph: scaling and clipping of values, grid rows, newest-first drawing, the wrap at
// 1,024 values, the picture kept after a clear and a held rebuild painted once. Checked on the pixels of the back buffer and
// of the control as shown.

#include "views/GraphStatic.h"
#include "tests/support/PaintCounter.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

const COLORREF kRed = MakeColorRef(255, 0, 0);
const COLORREF kYellow = MakeColorRef(255, 255, 0);
const QRgb kBackRgb = qRgb(1, 0, 0);
const QRgb kGridRgb = qRgb(41, 41, 41);

// A 200 x 100 graph: plot from x 4 to 198 and y 2 to 98, 96 pixels high.
class GraphStaticTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_graph.resize(200, 100);
        m_graph.PreSubclassWindow();
        m_graph.show();
    }

    QRgb At(int x, int y) const { return m_graph.GetBackBuffer().pixel(x, y) | 0xFF000000u; }

    // Rows of column x that have colour rgb.
    std::vector<int> RowsOf(int x, QRgb rgb) const
    {
        std::vector<int> rows;
        for (int y = 0; y < 100; ++y)
            if (At(x, y) == rgb)
                rows.push_back(y);
        return rows;
    }

    int CountOf(QRgb rgb) const
    {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                n += At(x, y) == rgb ? 1 : 0;
        return n;
    }

    CGraphStatic m_graph;
};

TEST_F(GraphStaticTest, ScalesAndClipsValuesToThePlot)
{
    struct Case {
        int nRange, nValue, nStored;
    };
    const Case cases[] = {
        {200, 150, 75}, {200, 300, 96}, {200, -10, 0}, {200, 0, 0},
        {200, 199, 96}, {200, 3, 1}, {100, 50, 50}, {100, 96, 96}, {100, 97, 96},
        {0, 50, 0},   // no range to scale by
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.nRange << " value " << c.nValue);
        CGraphStatic graph;
        graph.resize(200, 100);
        graph.PreSubclassWindow();
        graph.SetRange(c.nRange, 10);
        CGraphSeries* pSeries = graph.AddSeries(kRed, 1);
        graph.AddPoint(pSeries, c.nValue);
        EXPECT_EQ(pSeries->m_nIndex, 1);
        EXPECT_EQ(pSeries->m_nValues[0], c.nStored);
    }
}

TEST_F(GraphStaticTest, GridLinesLieOnWholeBandsAboveTheBottom)
{
    struct Case {
        int nRange, nDivisor;
        std::vector<int> rows;   // rows of horizontal grid lines, top to bottom
    };
    const Case cases[] = {
        {200, 50, {26, 50, 74}},                                  // 4 bands of 24
        {100, 10, {8, 17, 26, 35, 44, 53, 62, 71, 80, 89}},       // 10 bands of 9
        {5, 1, {3, 22, 41, 60, 79}},                              // 5 bands of 19: 3 lies below the top
        {100, 0, {}},                                             // no divisor
        {200, 1, {}},                                             // 200 bands: spacing 0
        {-100, 10, {}},                                           // negative band count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRange << " / " << c.nDivisor);
        m_graph.SetRange(c.nRange, c.nDivisor);
        EXPECT_EQ(RowsOf(100, kGridRgb), c.rows);
        // The plot's side edges carry vertical lines from its top to its bottom.
        EXPECT_EQ(At(4, 2), kGridRgb);
        EXPECT_EQ(At(4, 97), kGridRgb);
        EXPECT_EQ(At(198, 50), kGridRgb);
        EXPECT_EQ(At(4, 98), kBackRgb);
        EXPECT_EQ(At(4, 1), kBackRgb);
        EXPECT_EQ(At(100, 98), kBackRgb) << "no line on the plot bottom";
        EXPECT_EQ(At(100, 2), kBackRgb) << "no line on the plot top";
    }
    m_graph.ShowGrid(false);
    EXPECT_EQ(CountOf(kGridRgb), 0);
    EXPECT_EQ(CountOf(kBackRgb), 200 * 100);
}

TEST_F(GraphStaticTest, DrawsNewestValueAtTheLeftEdge)
{
    m_graph.SetRange(100, 10);   // one pixel per unit
    m_graph.ShowGrid(false);
    m_graph.SetXStep(13);
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    for (int nValue : {10, 20, 30})
        m_graph.AddPoint(pSeries, nValue);
    const QRgb red = qRgb(255, 0, 0);
    // Newest (30) at x = 4, then 20 at x = 17, then 10 at x = 30.
    EXPECT_EQ(At(4, 98 - 30), red);
    EXPECT_EQ(At(17, 98 - 20), red);
    EXPECT_EQ(At(30, 98 - 10), red);
    EXPECT_EQ(RowsOf(4, red), std::vector<int>{68});
    EXPECT_TRUE(RowsOf(31, red).empty()) << "nothing beyond the oldest value";
    // The segments join the points.
    EXPECT_FALSE(RowsOf(10, red).empty());
    EXPECT_FALSE(RowsOf(24, red).empty());
}

// A seek forward leaves seconds without samples: the line breaks over them instead of joining
// the samples before and after.
TEST_F(GraphStaticTest, GapsBreakTheLine)
{
    m_graph.SetRange(100, 10);
    m_graph.ShowGrid(false);
    m_graph.SetXStep(10);
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    m_graph.AddPoint(pSeries, 10);
    m_graph.AddPoint(pSeries, 10);
    for (int i = 0; i < 3; ++i)
        m_graph.AddGap(pSeries);
    m_graph.AddPoint(pSeries, 60);
    m_graph.AddPoint(pSeries, 60);
    const QRgb red = qRgb(255, 0, 0);
    // Newest (60, 60) at x 4 and 14, gaps at 24, 34, 44, then 10, 10 at 54 and 64.
    EXPECT_FALSE(RowsOf(9, red).empty()) << "a line between the two newest";
    for (int x = 15; x < 54; ++x)
        EXPECT_TRUE(RowsOf(x, red).empty()) << "nothing over the gap at x " << x;
    EXPECT_FALSE(RowsOf(59, red).empty()) << "a line between the two oldest";
}

TEST_F(GraphStaticTest, SeriesDrawInOrderAndHiddenOnesNot)
{
    m_graph.SetRange(100, 10);
    m_graph.ShowGrid(false);
    CGraphSeries* pFirst = m_graph.AddSeries(kRed, 1);
    CGraphSeries* pSecond = m_graph.AddSeries(kYellow, 1);
    for (int i = 0; i < 3; ++i) {
        m_graph.AddPoint(pFirst, 40);
        m_graph.AddPoint(pSecond, 40);
    }
    EXPECT_EQ(At(10, 58), qRgb(255, 255, 0)) << "the later series lies on top";
    pSecond->m_bShow = 0;
    m_graph.SetXStep(10);
    EXPECT_EQ(At(10, 58), qRgb(255, 0, 0));
}

TEST_F(GraphStaticTest, EmptyAndSingleValueSeriesDrawNoLine)
{
    m_graph.SetRange(100, 10);
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    m_graph.ShowGrid(true);
    EXPECT_EQ(CountOf(qRgb(255, 0, 0)), 0);
    m_graph.AddPoint(pSeries, 50);
    EXPECT_LE(CountOf(qRgb(255, 0, 0)), 1) << "at most the point itself";
}

TEST_F(GraphStaticTest, WrapsAfter1024Values)
{
    m_graph.SetRange(100, 10);
    m_graph.ShowGrid(false);
    m_graph.SetXStep(2);
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    for (int i = 0; i < 1024; ++i)
        m_graph.AddPoint(pSeries, 20);
    EXPECT_EQ(pSeries->m_nIndex, 0);
    EXPECT_EQ(CountOf(qRgb(255, 0, 0)), 0) << "a full wrap leaves nothing to draw";
    m_graph.AddPoint(pSeries, 60);   // the 1,025th value overwrites the first slot
    EXPECT_EQ(pSeries->m_nIndex, 1);
    EXPECT_EQ(pSeries->m_nValues[0], 60);
    EXPECT_EQ(pSeries->m_nValues[1], 20);
    EXPECT_TRUE(RowsOf(8, qRgb(255, 0, 0)).empty()) << "older values are not drawn after the wrap";
    m_graph.AddPoint(pSeries, 30);
    EXPECT_EQ(At(4, 68), qRgb(255, 0, 0));
    EXPECT_EQ(At(6, 38), qRgb(255, 0, 0));
}

TEST_F(GraphStaticTest, ClearKeepsThePictureUntilTheNextDrawing)
{
    m_graph.SetRange(100, 10);
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    for (int nValue : {10, 50, 30})
        m_graph.AddPoint(pSeries, nValue);
    const QImage before = m_graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(before.pixel(4, 68) | 0xFF000000u, qRgb(255, 0, 0)) << "the control shows its back buffer";

    m_graph.ClearSeries(pSeries);
    EXPECT_EQ(pSeries->m_nIndex, 0);
    EXPECT_EQ(pSeries->m_nValues[1], 0);
    EXPECT_EQ(m_graph.grab().toImage().convertToFormat(QImage::Format_RGB32), before);

    m_graph.SetXStep(10);
    EXPECT_EQ(CountOf(qRgb(255, 0, 0)), 0);
}

TEST_F(GraphStaticTest, HeldRebuildPaintsOnceThePictureOfPointByPoint)
{
    // The main window's rebuild: three traces of 120 samples each, drawn point by point on a
    // second graph for the picture to compare with.
    CGraphStatic reference;
    reference.resize(200, 100);
    reference.PreSubclassWindow();
    auto rebuild = [](CGraphStatic& graph, std::vector<CGraphSeries*> series) {
        for (CGraphSeries* pSeries : series)
            graph.ClearSeries(pSeries);
        for (int i = 0; i < 120; ++i)
            for (std::size_t k = 0; k < series.size(); ++k)
                graph.AddPoint(series[k], 150 - 50 * static_cast<int>(k) + (i * 37 + 11 * static_cast<int>(k)) % 61 - 30);
    };
    std::vector<CGraphSeries*> series, seriesRef;
    for (CGraphStatic* pGraph : {&m_graph, &reference}) {
        pGraph->SetRange(200, 50);
        pGraph->SetXStep(3);
        std::vector<CGraphSeries*>& list = pGraph == &m_graph ? series : seriesRef;
        for (COLORREF cr : {MakeColorRef(0, 0, 255), kYellow, kRed})
            list.push_back(pGraph->AddSeries(cr, 1));
    }
    rebuild(reference, seriesRef);
    m_graph.AddPoint(series[0], 20);   // an older picture on the screen
    const QImage before = m_graph.GetBackBuffer().copy();

    QCoreApplication::processEvents();   // shown on the screen, so that repaints are painted at once
    CPaintCounter paints;
    m_graph.installEventFilter(&paints);
    m_graph.SetRedraw(false);
    rebuild(m_graph, series);
    EXPECT_EQ(m_graph.GetBackBuffer(), before) << "nothing is drawn while held";
    EXPECT_EQ(paints.m_nPaints, 0);
    m_graph.SetRedraw(true);
    EXPECT_EQ(paints.m_nPaints, 1);
    EXPECT_EQ(m_graph.GetBackBuffer(), reference.GetBackBuffer());
    EXPECT_EQ(m_graph.grab().toImage().convertToFormat(QImage::Format_RGB32),
              reference.GetBackBuffer().convertToFormat(QImage::Format_RGB32));

    // Let go with nothing held back, the graph is neither drawn nor painted again.
    paints.m_nPaints = 0;
    m_graph.SetRedraw(false);
    m_graph.SetRedraw(true);
    EXPECT_EQ(paints.m_nPaints, 0);
}

TEST_F(GraphStaticTest, IgnoresSeriesItDoesNotOwn)
{
    CGraphStatic other;
    other.resize(50, 50);
    other.PreSubclassWindow();
    CGraphSeries* pForeign = other.AddSeries(kRed, 1);
    const QImage before = m_graph.GetBackBuffer();
    m_graph.AddPoint(pForeign, 10);   // the list is empty
    m_graph.AddSeries(kYellow, 1);
    m_graph.AddPoint(pForeign, 10);
    m_graph.AddPoint(nullptr, 10);
    m_graph.ClearSeries(pForeign);
    m_graph.ClearSeries(nullptr);
    EXPECT_EQ(pForeign->m_nIndex, 0);
    EXPECT_EQ(m_graph.GetBackBuffer(), before);
}

TEST_F(GraphStaticTest, StartUpSettingsOfTheMainWindow)
{
    CGraphStatic graph;
    graph.resize(760, 104);
    graph.PreSubclassWindow();
    EXPECT_EQ(graph.GetXStep(), 10);
    EXPECT_EQ(graph.GetYBands(), 10);
    graph.SetRange(200, 50);
    graph.SetXStep(13);
    graph.ShowGrid(true);
    EXPECT_EQ(graph.GetYBands(), 4);
    EXPECT_EQ(graph.GetPlotRect().left(), 4);
    EXPECT_EQ(graph.GetPlotRect().top(), 2);
    EXPECT_EQ(graph.GetPlotRect().right(), 758);
    EXPECT_EQ(graph.GetPlotRect().bottom(), 102);
    // Resting samples (0) lie at three quarters, half and a quarter of the height.
    CGraphSeries* pX = graph.AddSeries(MakeColorRef(0, 0, 255), 1);
    CGraphSeries* pY = graph.AddSeries(MakeColorRef(255, 255, 0), 1);
    CGraphSeries* pZ = graph.AddSeries(MakeColorRef(255, 0, 0), 1);
    graph.AddPoint(pX, 0 + 150);
    graph.AddPoint(pY, 0 + 100);
    graph.AddPoint(pZ, 0 + 50);
    EXPECT_EQ(pX->m_nValues[0], 78);
    EXPECT_EQ(pY->m_nValues[0], 52);
    EXPECT_EQ(pZ->m_nValues[0], 26);
}

TEST_F(GraphStaticTest, ExtremeSettingsGiveDefinedResults)
{
    CGraphSeries* pSeries = m_graph.AddSeries(kRed, 1);
    const struct { int nRange, nDivisor, nXStep, nValue; } cases[] = {
        {INT_MAX, 1, INT_MAX, INT_MAX}, {INT_MIN, -1, INT_MIN, INT_MIN}, {-200, 50, -13, 150},
        {1, 1, 0, INT_MAX}, {200, INT_MIN, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRange << " " << c.nDivisor << " " << c.nXStep << " " << c.nValue);
        m_graph.SetRange(c.nRange, c.nDivisor);
        m_graph.SetXStep(c.nXStep);
        for (int i = 0; i < 5; ++i)
            m_graph.AddPoint(pSeries, c.nValue);
        for (int i = 0; i < pSeries->m_nIndex; ++i) {
            EXPECT_GE(pSeries->m_nValues[i], 0);
            EXPECT_LE(pSeries->m_nValues[i], 96);
        }
    }
}

}  // namespace
