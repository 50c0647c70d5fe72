#pragma once
// Off-screen drawing surface: everything is drawn into a QImage first and copied to the target
// in one step when the CMemDC goes out of scope, so the control never shows half a picture.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

class CMemDC {
public:
    // Area in the target's coordinates. With bCopyBackground the buffer starts transparent, so
    // what the target already shows stays visible where nothing is drawn; otherwise it starts
    // filled with crBackground.
    CMemDC(QPainter* pTargetDC, const QRect& rcArea, bool bCopyBackground, const QColor& crBackground);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The buffer; pixel (0, 0) is the area's top-left corner.
    QImage& Buffer() { return m_bmpBuffer; }
    const QRect& Area() const { return m_rcArea; }
    // Converts target coordinates to buffer coordinates.
    QPoint ToBuffer(const QPoint& pt) const { return pt - m_rcArea.topLeft(); }

private:
    QImage m_bmpBuffer;
    QPainter* m_pTargetDC;
    QRect m_rcArea;
    bool m_bBuffered;
};
