#pragma once
// Line-graph control: series of up to 1,024 integer values drawn newest first over a grid into a
// back buffer; painting only copies the buffer.

#include "controls/WinColor.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class CGraphSeries {
public:
    static constexpr int kMaxValues = 1024;

    CGraphSeries(COLORREF crColor, int nPenWidth);

    COLORREF m_crColor;
    int m_bShow = 1;
    QPen m_pen;
    QColor m_brush;
    static constexpr int kGap = -1;
    int m_nValues[kMaxValues] = {};   // heights in pixels above the plot bottom; kGap: no value
    int m_nIndex = 0;                 // values stored since creation, clear or wrap; next slot
};

class CGraphStatic : public QWidget {
    Q_OBJECT
public:
    explicit CGraphStatic(QWidget* pParent = nullptr);
    ~CGraphStatic() override;

    // Fixes the geometry and makes the back buffer from the control's current size; the buffer
    // keeps that size afterwards. Call once the control has its size.
    void PreSubclassWindow();

    // A new series, shown, with no values; owned by the control. Nothing is redrawn.
    CGraphSeries* AddSeries(COLORREF crColor, int nPenWidth);
    // Scales nValue to the control height, clips it to the plot, stores it and redraws.
    void AddPoint(CGraphSeries* pSeries, int nValue);
    // A place without a value: the line breaks there.
    void AddGap(CGraphSeries* pSeries);
    // Empties the series without redrawing.
    void ClearSeries(CGraphSeries* pSeries);
    // false holds the drawing: changes are stored but not drawn. true draws what was held, once,
    // and repaints once, so a rebuild of many points never shows half drawn.
    void SetRedraw(bool bRedraw);
    void SetRange(int nRange, int nDivisor);
    void SetXStep(int nPixels);
    void ShowGrid(bool bShow);

    // What the control shows: the back buffer.
    const QImage& GetBackBuffer() const { return m_bmpMem; }
    const QRect& GetPlotRect() const { return m_rcPlot; }
    int GetYBands() const { return m_nYBands; }
    int GetRange() const { return m_nRange; }
    int GetXStep() const { return m_nXStep; }
    bool IsGridShown() const { return m_bShowGrid != 0; }
    COLORREF GetBackColor() const { return m_crBack; }
    COLORREF GetGridColor() const { return m_crGrid; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool Owns(const CGraphSeries* pSeries) const;
    void Redraw();
    void DrawGrid(QPainter& painter);

    QImage m_bmpMem;
    COLORREF m_crBack;
    COLORREF m_crGrid;
    QRect m_rcClient;
    QRect m_rcPlot;   // right and bottom are exclusive edges: x < right, y < bottom
    int m_nDefDiv = 10;
    int m_bShowGrid = 1;
    int m_nRange = 100;
    int m_nYBands = 0;
    int m_nXStep = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;
    std::vector<std::unique_ptr<CGraphSeries>> m_listSeries;
    bool m_bRedrawHeld = false;
    bool m_bRedrawPending = false;
};
