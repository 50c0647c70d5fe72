/*
 * Collects drawing in an ARGB image the size of the area, then on destruction draws that image
 * onto the target painter at the area's corner with source-over blending.
 */
#include "controls/MemDC.h"

#include <QPainter>

CMemDC::CMemDC(QPainter* pTargetDC, const QRect& rcArea, bool bCopyBackground, const QColor& crBackground)
    : m_pTargetDC(pTargetDC), m_rcArea(rcArea.normalized()), m_bBuffered(pTargetDC != nullptr && !rcArea.isEmpty())
{
    // A null painter or an empty area leaves the buffer null, so the destructor draws nothing.
    if (!m_bBuffered)
        return;
    m_bmpBuffer = QImage(m_rcArea.size(), QImage::Format_ARGB32_Premultiplied);
    m_bmpBuffer.fill(bCopyBackground ? QColor(Qt::transparent) : crBackground);
}

CMemDC::~CMemDC()
{
    if (!m_bBuffered || m_bmpBuffer.isNull())
        return;
    m_pTargetDC->save();
    m_pTargetDC->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_pTargetDC->drawImage(m_rcArea.topLeft(), m_bmpBuffer);
    m_pTargetDC->restore();
}
