/*
 * Draws a scrolling line graph into a back buffer that paintEvent only copies to the screen. The
 * control owns each CGraphSeries made by AddSeries; callers keep the raw pointer, and every call
 * that changes a series checks it with Owns. AddPoint and AddGap store into the series' fixed
 * array and call Redraw, which rebuilds the whole buffer and then calls repaint(). Call
 * PreSubclassWindow once the control has its size: until then the buffer is null, and Redraw and
 * paintEvent do nothing. SetRedraw(false) turns Redraw calls into a single pending flag.
 */
#include "views/GraphStatic.h"

#include <QPainter>

#include <algorithm>
#include <climits>

// A negative pen width becomes 0, which Qt draws as a one-pixel cosmetic pen.
CGraphSeries::CGraphSeries(COLORREF crColor, int nPenWidth)
    : m_crColor(crColor), m_pen(QColorFromRef(crColor), std::max(nPenWidth, 0), Qt::SolidLine),
      m_brush(QColorFromRef(crColor))
{
}

CGraphStatic::CGraphStatic(QWidget* pParent)
    : QWidget(pParent), m_crBack(MakeColorRef(1, 0, 0)), m_crGrid(MakeColorRef(41, 41, 41))
{
    // The whole control is the back buffer, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphStatic::~CGraphStatic() = default;

QSize CGraphStatic::sizeHint() const
{
    // Before PreSubclassWindow, width is 0 and a fixed 200×100 hint is returned.
    return m_nWidth > 0 ? QSize(m_nWidth, m_nHeight) : QSize(200, 100);
}

void CGraphStatic::PreSubclassWindow()
{
    m_rcClient = QRect(0, 0, width(), height());
    // Plot area as an edge rectangle: inset 4 on the left, 2 at the top, right and bottom.
    m_rcPlot = QRect(QPoint(4, 2), QPoint(width() - 2, height() - 2));
    m_nXStep = m_nDefDiv;
    m_nWidth = width();
    m_nHeight = height();
    // With the defaults, range 100 and divisor 10 give 10 grid bands.
    m_nYBands = m_nDefDiv != 0 ? m_nRange / m_nDefDiv : 0;
    // At least 1×1, so a zero-sized control still gets a non-null buffer. It stays black until the
    // first Redraw.
    m_bmpMem = QImage(std::max(m_nWidth, 1), std::max(m_nHeight, 1), QImage::Format_RGB32);
    m_bmpMem.fill(Qt::black);
}

CGraphSeries* CGraphStatic::AddSeries(COLORREF crColor, int nPenWidth)
{
    m_listSeries.push_back(std::make_unique<CGraphSeries>(crColor, nPenWidth));
    // Each series lives on the heap, so the returned pointer stays valid when the vector grows.
    return m_listSeries.back().get();
}

bool CGraphStatic::Owns(const CGraphSeries* pSeries) const
{
    return pSeries != nullptr &&
           std::any_of(m_listSeries.begin(), m_listSeries.end(),
                       [pSeries](const std::unique_ptr<CGraphSeries>& p) { return p.get() == pSeries; });
}

void CGraphStatic::AddPoint(CGraphSeries* pSeries, int nValue)
{
    if (m_listSeries.empty() || !Owns(pSeries))
        return;
    // A zero range cannot scale anything: such values lie on the plot bottom.
    long long h = m_nRange != 0 ? static_cast<long long>(nValue) * m_nHeight / m_nRange : 0;
    const long long nPlotHeight = static_cast<long long>(m_rcPlot.bottom()) - m_rcPlot.top();
    h = std::min(h, nPlotHeight);
    // Negative heights become 0, so a stored value never equals kGap (-1).
    h = std::max(h, 0LL);
    pSeries->m_nValues[pSeries->m_nIndex] = static_cast<int>(h);
    // At 1024 the index restarts at 0. Redraw reads only the first m_nIndex slots, so after the
    // wrap only values stored since then are drawn.
    if (++pSeries->m_nIndex >= CGraphSeries::kMaxValues)
        pSeries->m_nIndex = 0;
    Redraw();
}

void CGraphStatic::AddGap(CGraphSeries* pSeries)
{
    if (m_listSeries.empty() || !Owns(pSeries))
        return;
    pSeries->m_nValues[pSeries->m_nIndex] = CGraphSeries::kGap;
    if (++pSeries->m_nIndex >= CGraphSeries::kMaxValues)
        pSeries->m_nIndex = 0;
    Redraw();
}

void CGraphStatic::ClearSeries(CGraphSeries* pSeries)
{
    if (!Owns(pSeries))
        return;
    pSeries->m_nIndex = 0;
    // The buffer still shows the old lines until something calls Redraw.
    std::fill(std::begin(pSeries->m_nValues), std::end(pSeries->m_nValues), 0);
}

void CGraphStatic::SetRedraw(bool bRedraw)
{
    // While held, Redraw only records that a redraw was wanted.
    m_bRedrawHeld = !bRedraw;
    if (bRedraw && m_bRedrawPending) {
        m_bRedrawPending = false;
        Redraw();
    }
}

void CGraphStatic::SetRange(int nRange, int nDivisor)
{
    m_nRange = nRange;
    // In 64 bits: INT_MIN / -1 does not fit an int.
    m_nYBands = nDivisor != 0 ? static_cast<int>(std::clamp<long long>(static_cast<long long>(nRange) / nDivisor,
                                                                      INT_MIN, INT_MAX))
                              : 0;
    Redraw();
}

void CGraphStatic::SetXStep(int nPixels)
{
    m_nXStep = nPixels;
    Redraw();
}

void CGraphStatic::ShowGrid(bool bShow)
{
    m_bShowGrid = bShow ? 1 : 0;
    Redraw();
}

void CGraphStatic::DrawGrid(QPainter& painter)
{
    painter.setPen(QPen(QColorFromRef(m_crGrid), 1, Qt::SolidLine));
    const int nLeft = m_rcPlot.left();
    const int nRight = m_rcPlot.right();   // exclusive edge, as the vertical line's x
    const int nTop = m_rcPlot.top();
    const int nBottom = m_rcPlot.bottom();
    // Lines end one pixel short of their end point.
    if (nBottom - 1 >= nTop) {
        painter.drawLine(nLeft, nTop, nLeft, nBottom - 1);
        painter.drawLine(nRight, nTop, nRight, nBottom - 1);
    }
    if (m_nYBands <= 0)
        return;
    // Example: plot 2..98 with 10 bands gives spacing 9, so lines fall at 89, 80, … 8, and none is
    // drawn on the top edge.
    const int nSpacing = (nBottom - nTop) / m_nYBands;
    if (nSpacing <= 0)
        return;
    for (int y = nBottom - nSpacing; y > nTop; y -= nSpacing) {
        if (nRight - 1 >= nLeft)
            painter.drawLine(nLeft, y, nRight - 1, y);
    }
}

void CGraphStatic::Redraw()
{
    if (m_bmpMem.isNull())
        return;
    if (m_bRedrawHeld) {
        m_bRedrawPending = true;
        return;
    }
    {
        QPainter painter(&m_bmpMem);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The whole client area is refilled, erasing the previous frame.
        painter.fillRect(m_rcClient, QColorFromRef(m_crBack));
        if (m_bShowGrid)
            DrawGrid(painter);

        const int nLeft = m_rcPlot.left();
        const int nBottom = m_rcPlot.bottom();
        for (const auto& pSeries : m_listSeries) {
            if (!pSeries->m_bShow)
                continue;
            painter.setPen(pSeries->m_pen);
            painter.setBrush(pSeries->m_brush);
            // Slots 0..n-1 hold values oldest first, so slot n-1 is drawn at the left edge.
            const int n = pSeries->m_nIndex;
            // Newest at the left edge, older values to the right; stop past the right edge.
            QPoint ptPrev;
            bool prevGap = false;
            for (int k = 0; k < n; ++k) {
                const long long x = nLeft + static_cast<long long>(k) * m_nXStep;
                const int value = pSeries->m_nValues[n - 1 - k];
                // Clamping to half the int range keeps the coordinate a valid int even for huge
                // steps.
                const QPoint pt(static_cast<int>(std::clamp<long long>(x, INT_MIN / 2, INT_MAX / 2)), nBottom - value);
                const bool gap = value == CGraphSeries::kGap;
                // A segment is drawn only when both of its ends are values, so a gap breaks the
                // line on both sides.
                if (k > 0 && !gap && !prevGap)
                    painter.drawLine(ptPrev, pt);
                ptPrev = pt;
                prevGap = gap;
                // Drawing stops once x passes the width in either direction; a negative step runs
                // leftwards.
                if (x > m_nWidth || x < -static_cast<long long>(m_nWidth))
                    break;
            }
        }
    }
    // repaint() paints now rather than queueing, so the screen matches the buffer immediately.
    repaint();
}

void CGraphStatic::paintEvent(QPaintEvent*)
{
    if (m_bmpMem.isNull())
        return;
    QPainter painter(this);
    // Only the buffer's own size is copied; any area of a larger widget is not painted.
    painter.drawImage(QPoint(0, 0), m_bmpMem, QRect(0, 0, m_nWidth, m_nHeight));
}
