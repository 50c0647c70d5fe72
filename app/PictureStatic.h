#pragma once
// A picture pane the player draws into: the reader thread hands over pictures, the user-interface
// thread paints the last one.

#include "engine/PictureWindow.h"

#include <QImage>
#include <QWidget>

#include <mutex>

class CPictureStatic : public QWidget, public VPictureWindow {
    Q_OBJECT
public:
    explicit CPictureStatic(QWidget* pParent = nullptr);

    void GetSize(int* width, int* height) override;
    // Pictures come in the screen's own 32-bit layout, so painting is a plain copy.
    void ShowPicture(const unsigned char* bgra, int width, int height, int stride) override;
    int GetPixelBytes() override { return 4; }
    // The decoder draws straight into the buffer of the picture before last, when no one holds it.
    unsigned char* BeginPicture(int width, int height, int* stride) override;
    void EndPicture(bool show) override;

    // The last picture handed over (null before the first), for captures of the pane.
    QImage LastPicture();
    int PictureCount();
    // Forgets the last picture, so the pane stays black until the next one.
    void Clear();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // A buffer for the next picture; the picture handed over.
    QImage TakeSpare(int width, int height);
    void Present(QImage img);

    std::mutex m_mutex;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPictureCount = 0;
    QImage m_imgLast;    // as the screen wants it (RGB32)
    QImage m_imgSpare;   // the one before, whose buffer the next picture reuses
    QImage m_imgDrawing; // between BeginPicture and EndPicture: the decoder's alone
    // QT350_TRACE_FIRST_PICTURE set: one line on standard output when the pane first paints a
    // picture, for measuring start-up.
    bool m_bTraceFirstPicture = false;
};
