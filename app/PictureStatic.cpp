/*
 * Hands decoded pictures from the reader thread to the user-interface thread through three images
 * guarded by one mutex: the last picture shown, a spare whose buffer the next picture reuses, and
 * one being drawn. Pictures arrive either as a copy (ShowPicture) or by the decoder drawing in
 * place between BeginPicture and EndPicture. Each presented picture moves the last one into the
 * spare slot and queues a repaint. paintEvent then draws a copy of the last picture.
 */
#include "app/PictureStatic.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

#include <cstddef>
#include <cstdio>
#include <cstring>

CPictureStatic::CPictureStatic(QWidget* pParent) : QWidget(pParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bTraceFirstPicture = qEnvironmentVariableIsSet("QT350_TRACE_FIRST_PICTURE");
}

void CPictureStatic::GetSize(int* width, int* height)
{
    // resizeEvent writes the size on the user-interface thread and this reads it from the reader
    // thread, hence the lock. It is 0×0 until the first resize.
    std::lock_guard<std::mutex> lock(m_mutex);
    // A hidden pane draws nothing: the decoder skips windows of zero size.
    *width = m_nWidth;
    *height = m_nHeight;
}

QImage CPictureStatic::TakeSpare(int width, int height)
{
    // The buffer of the picture before last is used again unless someone still holds it.
    QImage img;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        img = std::move(m_imgSpare);
    }
    // isDetached fails while another QImage, such as a capture from LastPicture or a paint in
    // progress, still shares the buffer. In that case a new image is made instead of overwriting
    // the shared one.
    if (img.width() != width || img.height() != height || !img.isDetached())
        img = QImage(width, height, QImage::Format_RGB32);
    return img;
}

void CPictureStatic::Present(QImage img)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_imgSpare = std::move(m_imgLast);
        m_imgLast = std::move(img);
        ++m_nPictureCount;
    }
    // Called on the reader thread: painting belongs to the user-interface thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CPictureStatic::ShowPicture(const unsigned char* bgra, int width, int height, int stride)
{
    // A stride below width × 4 would make the rows overlap, so such a picture is dropped.
    if (!bgra || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // The decoder writes blue, green, red and 255, which is the screen's own 32-bit format: the
    // rows are copied as they are.
    QImage img = TakeSpare(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(img.scanLine(y), bgra + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    Present(std::move(img));
}

unsigned char* CPictureStatic::BeginPicture(int width, int height, int* stride)
{
    if (width <= 0 || height <= 0 || !stride)
        return nullptr;
    // m_imgDrawing is used without the lock because only the decoder touches it between
    // BeginPicture and EndPicture.
    m_imgDrawing = TakeSpare(width, height);
    if (m_imgDrawing.isNull())
        return nullptr; // out of memory: the decoder uses its own buffer
    *stride = static_cast<int>(m_imgDrawing.bytesPerLine());
    return m_imgDrawing.bits();
}

void CPictureStatic::EndPicture(bool show)
{
    QImage img = std::move(m_imgDrawing);
    m_imgDrawing = QImage();
    if (img.isNull())
        return;
    if (show) {
        Present(std::move(img));
        return;
    }
    // A picture that was drawn but not shown gives its buffer back as the spare.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_imgSpare = std::move(img);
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
    // A picture of another size is scaled over black to fill the pane, e.g. 1280×720 into a
    // 640×360 pane. An equal size is copied without the fill, so every pixel is painted either
    // way, as WA_OpaquePaintEvent requires.
    if (img.size() != size())
        painter.fillRect(rect(), Qt::black);
    if (!img.isNull()) {
        if (img.size() == size())
            painter.drawImage(QPoint(0, 0), img);
        else
            painter.drawImage(rect(), img);
        if (m_bTraceFirstPicture) {
            m_bTraceFirstPicture = false;
            std::printf("First picture painted: pane %s %dx%d\n", objectName().toLocal8Bit().constData(), width(),
                        height());
            std::fflush(stdout);
        }
    }
}

void CPictureStatic::resizeEvent(QResizeEvent* pEvent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nWidth = pEvent->size().width();
    m_nHeight = pEvent->size().height();
}
