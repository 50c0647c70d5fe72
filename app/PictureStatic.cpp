#include "app/PictureStatic.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

CPictureStatic::CPictureStatic(QWidget* pParent) : QWidget(pParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPictureStatic::GetSize(int* width, int* height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A hidden pane draws nothing: the decoder skips windows of zero size.
    *width = m_nWidth;
    *height = m_nHeight;
}

void CPictureStatic::ShowPicture(const unsigned char* bgr, int width, int height, int stride)
{
    if (!bgr || width <= 0 || height <= 0)
        return;
    QImage img(bgr, width, height, stride, QImage::Format_BGR888);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_imgLast = img.copy();
        ++m_nPictureCount;
    }
    // Called on the reader thread: painting belongs to the user-interface thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage CPictureStatic::LastPicture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_imgLast;
}

int CPictureStatic::PictureCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPictureCount;
}

void CPictureStatic::Clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_imgLast = QImage();
    }
    update();
}

void CPictureStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QImage img;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        img = m_imgLast;
    }
    painter.fillRect(rect(), Qt::black);
    if (!img.isNull())
        painter.drawImage(rect(), img);
}

void CPictureStatic::resizeEvent(QResizeEvent* pEvent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nWidth = pEvent->size().width();
    m_nHeight = pEvent->size().height();
}
