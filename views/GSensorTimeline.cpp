/*
 * Shows a whole recording's G-sensor samples, event marks and a cursor on one time axis, and turns
 * a left click into a seek request. SetSamples, SetEventMarks, SetCursorMs and Clear only store
 * state and call update(). paintEvent then draws everything from that state, placing each time
 * with MsToPixel inside GetPlotRect. A click goes the other way: PixelToMs turns the pixel into a
 * time, which is emitted as SeekRequested. The click does not move the cursor itself; only
 * SetCursorMs or Clear change it.
 */
#include "views/GSensorTimeline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <utility>

CGSensorTimeline::CGSensorTimeline(QWidget* pParent) : QWidget(pParent)
{
    // paintEvent fills the whole rect before drawing, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void CGSensorTimeline::SetSamples(std::vector<CTimelineSample> arrSamples, std::int64_t llDurationMs)
{
    m_arrSamples = std::move(arrSamples);
    // A negative duration is stored as zero. With zero duration, every time maps to the plot's
    // left edge, no ticks or cursor are drawn, and clicks are passed on to the base class.
    m_llDurationMs = std::max<std::int64_t>(llDurationMs, 0);
    update();
}

void CGSensorTimeline::SetEventMarks(std::vector<std::int64_t> arrMarksMs)
{
    m_arrMarksMs = std::move(arrMarksMs);
    update();
}

void CGSensorTimeline::Clear()
{
    m_arrSamples.clear();
    m_arrMarksMs.clear();
    m_llDurationMs = 0;
    m_llCursorMs = 0;
    update();
}

void CGSensorTimeline::SetCursorMs(std::int64_t llMs)
{
    // An unchanged position schedules no repaint, so repeated calls with the same time cost
    // nothing.
    if (llMs == m_llCursorMs)
        return;
    m_llCursorMs = llMs;
    update();
}

QRect CGSensorTimeline::GetPlotRect() const
{
    // Inset as the growing graph's plot, with room for the seconds underneath.
    return QRect(QPoint(4, 2), QPoint(width() - 3, height() - 3 - kAxisHeight));
}

int CGSensorTimeline::MsToPixel(std::int64_t llMs) const
{
    const QRect plot = GetPlotRect();
    // Avoids dividing by a zero duration.
    if (m_llDurationMs <= 0)
        return plot.left();
    // Times outside 0..duration clamp to the edges. Example: duration 60000, plot left 4, width
    // 200, time 30000 gives fraction 0.5, so the pixel is 4 + 100 = 104.
    const double fraction = std::clamp(static_cast<double>(llMs) / static_cast<double>(m_llDurationMs), 0.0, 1.0);
    return plot.left() + static_cast<int>(std::lround(fraction * plot.width()));
}

std::int64_t CGSensorTimeline::PixelToMs(int nX) const
{
    const QRect plot = GetPlotRect();
    // A plot with no width gives no usable mapping, so 0 is returned.
    if (plot.width() <= 0)
        return 0;
    // This is the inverse of MsToPixel: with the same numbers, x 104 gives 0.5 and so 30000 ms.
    // Pixels left of the plot give 0, and pixels right of it give the duration.
    const double fraction = std::clamp(static_cast<double>(nX - plot.left()) / plot.width(), 0.0, 1.0);
    return static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(m_llDurationMs)));
}

int CGSensorTimeline::TickSeconds() const
{
    static const int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
    const double seconds = static_cast<double>(m_llDurationMs) / 1000.0;
    const int width = std::max(GetPlotRect().width(), 1);
    // The first step whose labels fit is chosen. Example: a 600 s recording on a 200-pixel plot
    // fails at 60 (10 labels × 28 = 280 > 200) and takes 120 (5 × 28 = 140).
    for (int step : kSteps) {
        // Labels at least 28 pixels apart.
        if (seconds / step * 28 <= width)
            return step;
    }
    // Longer recordings fall back to this step without checking the spacing.
    return 7200;
}

void CGSensorTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(1, 0, 0));
    const QRect plot = GetPlotRect();
    painter.setPen(QColor(41, 41, 41));
    // The three lines sit at a quarter, a half and three quarters of the height, the same heights
    // as the Z, Y and X offsets (50, 100, 150 of kRange 200).
    for (int k = 1; k < 4; ++k) {
        const int y = plot.bottom() - k * plot.height() / 4;
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    painter.drawLine(plot.right(), plot.top(), plot.right(), plot.bottom());

    // The time axis: a tick and the seconds at each step.
    QFont font = painter.font();
    font.setPixelSize(kAxisHeight - 2);
    painter.setFont(font);
    if (m_llDurationMs > 0) {
        const int step = TickSeconds();
        // Ticks fall on multiples of the step, from 0 up to the last one not past the duration; s
        // * 1000 is computed in 64 bits.
        for (std::int64_t s = 0; s * 1000 <= m_llDurationMs; s += step) {
            const int x = MsToPixel(s * 1000);
            painter.setPen(QColor(41, 41, 41));
            painter.drawLine(x, plot.top(), x, plot.bottom());
            painter.setPen(QColor(150, 150, 150));
            const QString text = QString::number(s);
            const int w = painter.fontMetrics().horizontalAdvance(text);
            // The label is centred on its tick but kept inside the widget. The max with 0 keeps
            // clamp's upper bound at or above its lower bound when the label is wider than the
            // widget.
            const int left = std::clamp(x - w / 2, 0, std::max(width() - w, 0));
            painter.drawText(QRect(left, plot.bottom() + 2, w, kAxisHeight), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }

    painter.setPen(QColor(255, 160, 0));
    // Marks are drawn before the traces, so the traces lie on top of them.
    for (std::int64_t llMark : m_arrMarksMs) {
        const int x = MsToPixel(llMark);
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }

    // Each sample's value plus the offset is clamped to 0..kRange and scaled to the plot height.
    // Example: m_nX -20 plus 150 gives 130, drawn at bottom - 130·h/200. Points are joined in
    // vector order.
    auto trace = [&](int (*value)(const CTimelineSample&), int offset, const QColor& color) {
        QPolygon line;
        line.reserve(static_cast<int>(m_arrSamples.size()));
        for (const CTimelineSample& s : m_arrSamples) {
            const int v = std::clamp(value(s) + offset, 0, kRange);
            line << QPoint(MsToPixel(s.m_llTimeMs), plot.bottom() - v * plot.height() / kRange);
        }
        painter.setPen(color);
        painter.drawPolyline(line);
    };
    trace([](const CTimelineSample& s) { return s.m_nX; }, kOffsetX, QColor(0, 0, 255));
    trace([](const CTimelineSample& s) { return s.m_nY; }, kOffsetY, QColor(255, 255, 0));
    trace([](const CTimelineSample& s) { return s.m_nZ; }, kOffsetZ, QColor(255, 0, 0));

    // The cursor is drawn last, so it stays visible over the traces.
    if (m_llDurationMs > 0) {
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        const int x = MsToPixel(m_llCursorMs);
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
}

void CGSensorTimeline::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || m_llDurationMs <= 0) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    // The fractional pointer position is floored to a whole pixel before mapping.
    emit SeekRequested(PixelToMs(static_cast<int>(std::floor(pEvent->position().x()))));
}
