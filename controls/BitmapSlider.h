#pragma once
// Horizontal slider drawn from bitmaps: a channel, an optional "active" channel left of the
// thumb, and a thumb, each optionally keyed so the window's skin shows through. It posts
// WM_SLIDER_TRACK while dragged and WM_SLIDER_CHANGED on release and after navigation keys.

#include "controls/WinColor.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <vector>

// Key colour meaning "the colour of the bitmap's own pixel at the key point".
constexpr COLORREF SLIDER_KEY_FROM_PIXEL = 0xFF000000u;

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapSlider(QWidget* pParent = nullptr);
    ~CBitmapSlider() override;

    // Channel pictures by skin bitmap id; nChannelId 0 forgets the channel. The window takes the
    // channel's size. False when a picture cannot be loaded.
    bool SetChannelImages(int nChannelId, int nActiveId = 0, bool bTransparent = false,
                          COLORREF crKey = SLIDER_KEY_FROM_PIXEL, int nKeyX = 0, int nKeyY = 0);
    bool SetChannelImages(const QImage& bmpChannel, const QImage& bmpActive, bool bTransparent,
                          COLORREF crKey = SLIDER_KEY_FROM_PIXEL, int nKeyX = 0, int nKeyY = 0);
    // Thumb pictures, the same way; the window is not resized.
    bool SetThumbImages(int nThumbId, int nActiveId = 0, bool bTransparent = false,
                        COLORREF crKey = SLIDER_KEY_FROM_PIXEL, int nKeyX = 0, int nKeyY = 0);
    bool SetThumbImages(const QImage& bmpThumb, const QImage& bmpActive, bool bTransparent,
                        COLORREF crKey = SLIDER_KEY_FROM_PIXEL, int nKeyX = 0, int nKeyY = 0);

    void SetSliderPos(int nPos);
    int GetSliderPos() const { return m_nPosition; }
    void SetSliderMin(int nMin, bool bRedraw = false);
    void SetSliderMax(int nMax, bool bRedraw = false);
    void SetSliderRange(int nMin, int nMax, bool bRedraw = false);
    int GetSliderMin() const { return m_nRangeMin; }
    int GetSliderMax() const { return m_nRangeMax; }
    int SetPageStep(int nStep);
    int GetPageStep() const { return m_nPageStep; }
    void ShowFocusRect(bool bOn = true, bool bRedraw = true);

    void SetDlgCtrlID(int nId) { m_nCtrlId = nId; }
    int GetDlgCtrlID() const { return m_nCtrlId; }

    // Thumb centre (client x) of a position, and the position of a thumb centre.
    int PosToPixel(int nPos) const;
    int PixelToPos(int nX) const;

    bool IsDragging() const { return m_bDragging; }
    // Marks drawn across the channel at positions in the slider's units (fractions allowed), such
    // as the events of a recording; an empty list takes them away.
    void SetMarks(std::vector<double> arrMarks);
    const std::vector<double>& GetMarks() const { return m_arrMarks; }
    // Client x of a mark's centre.
    int MarkToPixel(double fPos) const;
    static constexpr COLORREF kMarkColor = MakeColorRef(255, 160, 0); // orange
    int GetGrabOffset() const { return m_nGrabOffset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    // Makes mask from bmp (key pixels 255) and turns the key pixels of bmp black.
    static void MakeMask(QImage& bmp, QImage& mask, COLORREF crKey, int nKeyX, int nKeyY);
    void DragTo(int nPointerX);
    void PostToParent(int nMessage);

    int m_nRangeMax = 100;
    int m_nRangeMin = 0;
    int m_nPosition = 0;
    int m_nPageStep = 20;
    QRect m_rcClient;
    int m_nCtrlWidth = 0;
    int m_nCtrlHeight = 0;
    int m_nThumbW = 0;
    int m_nThumbH = 0;
    QPoint m_ptThumbBg{-1, -1};
    int m_nGrabOffset = 0;
    bool m_bHasActiveChannel = false;
    bool m_bHasActiveThumb = false;
    bool m_bChannelKeyed = false;
    bool m_bThumbKeyed = false;
    bool m_bHasThumb = false;
    bool m_bHasChannel = false;
    bool m_bDragging = false;
    bool m_bFocused = false;
    bool m_bFocusRectShown = false;
    bool m_bFocusRectEnabled = true;
    QImage m_bmpChannel;
    QImage m_bmpChannelMask;
    QImage m_bmpChannelActive;
    QImage m_bmpChannelActiveMask;
    QImage m_bmpThumb;
    QImage m_bmpThumbMask;
    QImage m_bmpThumbActive;
    QImage m_bmpThumbActiveMask;
    QImage m_bmpThumbBg;
    int m_nCtrlId = 0;
    std::vector<double> m_arrMarks;
};
