#pragma once
// The G-sensor samples of a whole recording on one time axis: three traces (X, Y, Z) placed as in
// the growing graph, the seconds written under the plot, the position on screen as a cursor and
// the recording's events as marks. A click asks for a seek to the time under the pointer.

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

struct CTimelineSample {
    std::int64_t m_llTimeMs = 0;
    int m_nX = 0;
    int m_nY = 0;
    int m_nZ = 0;
};

class CGSensorTimeline : public QWidget {
    Q_OBJECT
public:
    // The value range drawn over the plot's height and the traces' offsets in it, as the growing
    // graph draws them: X at three quarters, Y at half, Z at a quarter.
    static constexpr int kRange = 200;
    static constexpr int kOffsetX = 150;
    static constexpr int kOffsetY = 100;
    static constexpr int kOffsetZ = 50;
    static constexpr int kAxisHeight = 12;

    explicit CGSensorTimeline(QWidget* pParent = nullptr);

    void SetSamples(std::vector<CTimelineSample> arrSamples, std::int64_t llDurationMs);
    void SetEventMarks(std::vector<std::int64_t> arrMarksMs);
    void Clear();
    void SetCursorMs(std::int64_t llMs);
    std::int64_t GetCursorMs() const { return m_llCursorMs; }
    std::int64_t GetDurationMs() const { return m_llDurationMs; }
    bool HasSamples() const { return !m_arrSamples.empty(); }
    // Where the traces are drawn; the time axis lies under it.
    QRect GetPlotRect() const;
    int MsToPixel(std::int64_t llMs) const;
    std::int64_t PixelToMs(int nX) const;
    // Seconds between the axis's labelled ticks at the present width.
    int TickSeconds() const;

signals:
    void SeekRequested(qint64 llMs);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    std::vector<CTimelineSample> m_arrSamples;
    std::vector<std::int64_t> m_arrMarksMs;
    std::int64_t m_llDurationMs = 0;
    std::int64_t m_llCursorMs = 0;
};
