/*
 * Implements a horizontal slider drawn entirely from bitmaps. Each picture is converted to RGB32;
 * keyed pictures also get a mask and have their key pixels blackened. paintEvent builds the frame
 * in a CMemDC buffer: channel (split at the thumb centre when there is an active picture), marks,
 * thumb, then the focus rectangle. Positions map linearly onto a track as wide as the control
 * minus one thumb, so the thumb centre runs from half a thumb in from each edge. Mouse and key
 * input go through SetSliderPos, which clamps to the range. They post WM_SLIDER_TRACK or
 * WM_SLIDER_CHANGED to the parent with the control id and the new position.
 */
#include "controls/BitmapSlider.h"

#include "controls/CtrlMessage.h"
#include "controls/KeyMask.h"
#include "controls/MemDC.h"
#include "resources/SkinBitmaps.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

int ClampToInt(double value)
{
    // NaN compares unequal to itself. Casting a NaN or out-of-range double to int is undefined, so
    // the limits are checked first. For example, 3e9 gives INT_MAX and -2.7 gives -2.
    if (!(value == value))   // NaN
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);   // truncates toward zero
}

// Used where an int sum could overflow, such as a pixel near INT_MAX plus half a thumb width.
int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* pParent) : QWidget(pParent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

CBitmapSlider::~CBitmapSlider() = default;

QSize CBitmapSlider::sizeHint() const
{
    if (m_nCtrlWidth > 0 && m_nCtrlHeight > 0)
        return QSize(m_nCtrlWidth, m_nCtrlHeight);
    return QSize(100, 16);
}

void CBitmapSlider::MakeMask(QImage& bmp, QImage& mask, COLORREF crKey, int nKeyX, int nKeyY)
{
    // bmp is replaced in place, so the key pixel read and the blackening loop below both see
    // 32-bit lines.
    bmp = bmp.convertToFormat(QImage::Format_RGB32);
    QRgb rgbKey;
    // With the default key and (0,0), the key is the picture's top-left pixel. A key point outside
    // the picture gives an all-zero mask, so nothing is keyed.
    if (crKey == SLIDER_KEY_FROM_PIXEL) {
        if (!bmp.rect().contains(nKeyX, nKeyY)) {
            // No such pixel: nothing is keyed.
            mask = QImage(bmp.size(), QImage::Format_Grayscale8);
            mask.fill(0);
            return;
        }
        rgbKey = bmp.pixel(nKeyX, nKeyY);
    } else {
        rgbKey = RgbFromRef(crKey);
    }
    mask = MakeKeyMask(bmp, rgbKey);
    // Key pixels of the picture itself become black, so that OR-ing it over the masked target
    // leaves the target unchanged there.
    for (int y = 0; y < bmp.height(); ++y) {
        QRgb* pLine = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        const uchar* pMask = mask.constScanLine(y);
        for (int x = 0; x < bmp.width(); ++x) {
            if (pMask[x])
                pLine[x] = 0xFF000000u;
        }
    }
}

bool CBitmapSlider::SetChannelImages(int nChannelId, int nActiveId, bool bTransparent, COLORREF crKey, int nKeyX,
                                     int nKeyY)
{
    // Id 0 clears the channel through the image overload, which returns true.
    if (nChannelId == 0)
        return SetChannelImages(QImage(), QImage(), bTransparent, crKey, nKeyX, nKeyY);
    const QImage bmpChannel = LoadSkinBitmap(nChannelId);
    if (bmpChannel.isNull())
        return false;
    QImage bmpActive;
    if (nActiveId != 0) {
        bmpActive = LoadSkinBitmap(nActiveId);
        if (bmpActive.isNull()) {
            m_bmpChannel = QImage();
            m_bmpChannelMask = QImage();
            return false;
        }
    }
    return SetChannelImages(bmpChannel, bmpActive, bTransparent, crKey, nKeyX, nKeyY);
}

bool CBitmapSlider::SetChannelImages(const QImage& bmpChannel, const QImage& bmpActive, bool bTransparent,
                                     COLORREF crKey, int nKeyX, int nKeyY)
{
    if (bmpChannel.isNull()) {
        m_bmpChannel = m_bmpChannelMask = m_bmpChannelActive = m_bmpChannelActiveMask = QImage();
        m_bHasChannel = false;
        m_bHasActiveChannel = false;
        update();
        return true;
    }
    m_bmpChannel = bmpChannel.convertToFormat(QImage::Format_RGB32);
    m_bmpChannelMask = QImage();
    if (bTransparent)
        MakeMask(m_bmpChannel, m_bmpChannelMask, crKey, nKeyX, nKeyY);
    // Both active images are cleared first, so an earlier active channel does not survive a call
    // without one.
    m_bmpChannelActive = m_bmpChannelActiveMask = QImage();
    m_bHasActiveChannel = !bmpActive.isNull();
    if (m_bHasActiveChannel) {
        m_bmpChannelActive = bmpActive.convertToFormat(QImage::Format_RGB32);
        if (bTransparent)
            MakeMask(m_bmpChannelActive, m_bmpChannelActiveMask, crKey, nKeyX, nKeyY);
    }
    // The channel fixes the control size and the track width that every pixel mapping uses.
    m_nCtrlWidth = m_bmpChannel.width();
    m_nCtrlHeight = m_bmpChannel.height();
    resize(m_nCtrlWidth, m_nCtrlHeight);
    m_rcClient = QRect(0, 0, m_nCtrlWidth, m_nCtrlHeight);
    m_bChannelKeyed = bTransparent;
    m_bHasChannel = true;
    update();
    return true;
}

bool CBitmapSlider::SetThumbImages(int nThumbId, int nActiveId, bool bTransparent, COLORREF crKey, int nKeyX,
                                   int nKeyY)
{
    if (nThumbId == 0)
        return SetThumbImages(QImage(), QImage(), bTransparent, crKey, nKeyX, nKeyY);
    const QImage bmpThumb = LoadSkinBitmap(nThumbId);
    if (bmpThumb.isNull())
        return false;
    QImage bmpActive;
    if (nActiveId != 0) {
        bmpActive = LoadSkinBitmap(nActiveId);
        if (bmpActive.isNull()) {
            m_bmpThumb = QImage();
            m_bmpThumbMask = QImage();
            return false;
        }
    }
    return SetThumbImages(bmpThumb, bmpActive, bTransparent, crKey, nKeyX, nKeyY);
}

bool CBitmapSlider::SetThumbImages(const QImage& bmpThumb, const QImage& bmpActive, bool bTransparent,
                                   COLORREF crKey, int nKeyX, int nKeyY)
{
    if (bmpThumb.isNull()) {
        m_bmpThumb = m_bmpThumbMask = m_bmpThumbActive = m_bmpThumbActiveMask = QImage();
        m_bHasThumb = false;
        m_bHasActiveThumb = false;
        update();
        return true;
    }
    m_bmpThumb = bmpThumb.convertToFormat(QImage::Format_RGB32);
    m_bmpThumbMask = QImage();
    if (bTransparent)
        MakeMask(m_bmpThumb, m_bmpThumbMask, crKey, nKeyX, nKeyY);
    m_bmpThumbActive = m_bmpThumbActiveMask = QImage();
    m_bHasActiveThumb = !bmpActive.isNull();
    if (m_bHasActiveThumb) {
        m_bmpThumbActive = bmpActive.convertToFormat(QImage::Format_RGB32);
        if (bTransparent)
            MakeMask(m_bmpThumbActive, m_bmpThumbActiveMask, crKey, nKeyX, nKeyY);
    }
    m_nThumbW = m_bmpThumb.width();
    m_nThumbH = m_bmpThumb.height();
    // Without a channel the track is the widget's size at this call; later resizes do not update
    // it.
    if (!m_bHasChannel) {
        m_rcClient = rect();
        m_nCtrlWidth = m_rcClient.width();
        m_nCtrlHeight = m_rcClient.height();
    }
    m_bThumbKeyed = bTransparent;
    m_bHasThumb = true;
    update();
    return true;
}

void CBitmapSlider::SetSliderPos(int nPos)
{
    // The upper bound is applied first, then the lower one, so if min exceeds max the result is
    // min. With range 0..100, 150 gives 100 and -5 gives 0.
    m_nPosition = std::max(std::min(nPos, m_nRangeMax), m_nRangeMin);
    update();
}

// Changing the bounds does not re-clamp the current position.
void CBitmapSlider::SetSliderMin(int nMin, bool bRedraw)
{
    m_nRangeMin = nMin;
    if (bRedraw)
        update();
}

void CBitmapSlider::SetSliderMax(int nMax, bool bRedraw)
{
    m_nRangeMax = nMax;
    if (bRedraw)
        update();
}

void CBitmapSlider::SetSliderRange(int nMin, int nMax, bool bRedraw)
{
    SetSliderMin(nMin, false);
    SetSliderMax(nMax, bRedraw);
}

int CBitmapSlider::SetPageStep(int nStep)
{
    const int nOld = m_nPageStep;
    m_nPageStep = nStep;
    return nOld;
}

void CBitmapSlider::ShowFocusRect(bool bOn, bool bRedraw)
{
    m_bFocusRectEnabled = bOn;
    if (bRedraw)
        update();
}

// Example: width 120, thumb 20, range 0..100, position 50 gives (120-20)*50/100 = 50, plus 10, so
// 60. An empty range puts the centre at half a thumb.
int CBitmapSlider::PosToPixel(int nPos) const
{
    const double span = static_cast<double>(m_nRangeMax) - m_nRangeMin;
    if (span == 0.0)
        return m_nThumbW / 2;
    // The fraction is truncated toward zero by ClampToInt, and positions outside the range are not
    // clamped here.
    const double fraction = (static_cast<double>(m_nCtrlWidth) - m_nThumbW) * (static_cast<double>(nPos) - m_nRangeMin) / span;
    return ClampToInt(static_cast<long long>(ClampToInt(fraction)) + m_nThumbW / 2);
}

void CBitmapSlider::SetMarks(std::vector<double> arrMarks)
{
    m_arrMarks = std::move(arrMarks);
    update();
}

// Unlike PosToPixel, this clamps to the range and rounds. With the geometry above, mark 25.5 gives
// lround(25.5) = 26, plus 10, so 36.
int CBitmapSlider::MarkToPixel(double fPos) const
{
    const double span = static_cast<double>(m_nRangeMax) - m_nRangeMin;
    // A zero or negative span puts every mark at the left end.
    const double fraction = span > 0 ? std::clamp((fPos - m_nRangeMin) / span, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround((static_cast<double>(m_nCtrlWidth) - m_nThumbW) * fraction)) + m_nThumbW / 2;
}

// This inverts PosToPixel with truncation. With the geometry above, x 60 gives (60-10)/100*100 =
// 50. A zero-width track always gives the range minimum.
int CBitmapSlider::PixelToPos(int nX) const
{
    const double track = static_cast<double>(m_nCtrlWidth) - m_nThumbW;
    if (track == 0.0)
        return m_nRangeMin;
    const double span = static_cast<double>(m_nRangeMax) - m_nRangeMin;
    return ClampToInt(m_nRangeMin + (static_cast<double>(nX) - m_nThumbW / 2) / track * span);
}

void CBitmapSlider::PostToParent(int nMessage)
{
    // The message is queued, so the parent handles it later. It carries the position as it was at
    // posting time.
    PostCtrlMessage(parentWidget(), nMessage, m_nCtrlId, m_nPosition);
}

void CBitmapSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CMemDC dc(&painter, m_rcClient.isEmpty() ? rect() : m_rcClient, m_bChannelKeyed,
              palette().color(backgroundRole()));
    QImage& buffer = dc.Buffer();
    if (buffer.isNull())
        return;

    // The buffer is drawn afresh each time, so an old focus rectangle is gone already.
    m_bFocusRectShown = false;

    if (m_bHasChannel) {
        // An unkeyed channel gets a null mask, and DrawMasked then copies every pixel.
        const QImage& mask = m_bChannelKeyed ? m_bmpChannelMask : QImage();
        if (m_bHasActiveChannel) {
            // Left of the thumb centre the active picture is drawn, and right of it the plain one.
            // The split point is clamped to the picture width. At position 50 above, p is 60:
            // active covers 0..59 and plain covers 60..119.
            const int p = std::clamp(PosToPixel(m_nPosition), 0, m_bmpChannel.width());
            DrawMasked(buffer, p, 0, m_bmpChannel, mask, QRect(p, 0, m_bmpChannel.width() - p, m_bmpChannel.height()));
            const QImage& activeMask = m_bChannelKeyed ? m_bmpChannelActiveMask : QImage();
            DrawMasked(buffer, 0, 0, m_bmpChannelActive, activeMask, QRect(0, 0, p, m_bmpChannelActive.height()));
        } else {
            DrawMasked(buffer, 0, 0, m_bmpChannel, mask, m_bmpChannel.rect());
        }
    }

    if (!m_arrMarks.empty()) {
        QPainter marks(&buffer);
        const QColor color = QColorFromRef(kMarkColor);
        // Each mark is a 2-pixel-wide band over the full height, starting one pixel left of its
        // centre.
        for (double fMark : m_arrMarks)
            marks.fillRect(QRect(MarkToPixel(fMark) - 1, 0, 2, buffer.height()), color);
    }

    // The buffer starts from the parent's current picture, never from an old thumb, so the
    // saved background has nothing to put back.
    m_ptThumbBg = QPoint(-1, -1);

    if (m_bHasThumb) {
        // The active thumb shows only while dragging, and only if one was supplied.
        const bool bActive = m_bDragging && m_bHasActiveThumb;
        const QImage& bmp = bActive ? m_bmpThumbActive : m_bmpThumb;
        const QImage& mask = m_bThumbKeyed ? (bActive ? m_bmpThumbActiveMask : m_bmpThumbMask) : QImage();
        // x is the thumb's left edge; for position 50 above it is 60 - 10 = 50.
        const int x = PosToPixel(m_nPosition) - m_nThumbW / 2;
        if (m_bChannelKeyed || !m_bHasChannel) {
            m_bmpThumbBg = buffer.copy(x, 0, m_nThumbW, m_nThumbH);
            m_ptThumbBg = QPoint(x, 0);
        }
        DrawMasked(buffer, x, 0, bmp, mask, bmp.rect());
    }

    // The rectangle needs both ShowFocusRect(true) and keyboard focus. It is drawn dotted in the
    // highlight colour along the buffer's edge.
    if (m_bFocusRectEnabled && m_bFocused) {
        QPainter focus(&buffer);
        focus.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        focus.drawRect(QRect(0, 0, buffer.width() - 1, buffer.height() - 1));
        m_bFocusRectShown = true;
    }
    // dc copies the buffer to the screen as it goes out of scope.
}

void CBitmapSlider::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    // Taking focus on a press lets the arrow keys work right after a click.
    setFocus(Qt::MouseFocusReason);
    m_bDragging = true;
    const int nX = static_cast<int>(std::floor(pEvent->position().x()));
    // The offset keeps the pointer's distance from the thumb centre during the drag, so grabbing
    // the thumb off-centre does not make it jump. With centre 60 and width 20, a press at 65 gives
    // offset 5; a press at 80 is more than 10 away, so the offset becomes 0.
    m_nGrabOffset = nX - PosToPixel(m_nPosition);
    if (std::abs(m_nGrabOffset) > m_nThumbW / 2)
        m_nGrabOffset = 0;   // a press beside the thumb centres it under the pointer
    // A press moves the thumb at once, and posts WM_SLIDER_TRACK if it moved.
    DragTo(nX);
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!m_bDragging) {
        QWidget::mouseMoveEvent(pEvent);
        return;
    }
    DragTo(static_cast<int>(std::floor(pEvent->position().x())));
}

void CBitmapSlider::DragTo(int nPointerX)
{
    // The subtraction is done in long long to avoid overflow. The result is then held between half
    // a thumb and the width minus half a thumb, so the thumb never leaves the control.
    int x = ClampToInt(static_cast<long long>(nPointerX) - m_nGrabOffset);
    x = std::max(x, m_nThumbW / 2);
    x = std::min(x, m_nCtrlWidth - m_nThumbW / 2);
    // Comparing in pixels means pointer moves that leave the thumb where it is post nothing. With
    // offset 5, pointer 86 gives x 81, PixelToPos(81) = 71, and one WM_SLIDER_TRACK.
    if (x != PosToPixel(m_nPosition)) {
        SetSliderPos(PixelToPos(x));
        PostToParent(WM_SLIDER_TRACK);
    }
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(pEvent);
        return;
    }
    // WM_SLIDER_CHANGED is posted on every left release, whether or not the thumb moved.
    m_bDragging = false;
    update();
    PostToParent(WM_SLIDER_CHANGED);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* pEvent)
{
    // The key arithmetic is done in long long so a page step near the int limits cannot overflow.
    // Left and Up decrease, Right and Down increase. With position 50 and step 20, PageUp gives
    // 30.
    long long nNew = m_nPosition;
    switch (pEvent->key()) {
    case Qt::Key_PageUp: nNew -= m_nPageStep; break;
    case Qt::Key_PageDown: nNew += m_nPageStep; break;
    case Qt::Key_End: nNew = m_nRangeMax; break;
    case Qt::Key_Home: nNew = m_nRangeMin; break;
    case Qt::Key_Left:
    case Qt::Key_Up: nNew -= 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: nNew += 1; break;
    default:
        QWidget::keyPressEvent(pEvent);
        return;
    }
    SetSliderPos(ClampToInt(nNew));
    // Every handled key posts WM_SLIDER_CHANGED, even when the position was already at an end.
    PostToParent(WM_SLIDER_CHANGED);
    pEvent->accept();
}

void CBitmapSlider::focusInEvent(QFocusEvent* pEvent)
{
    // The flag controls the focus rectangle; the repaint draws it, or clears it on focus out.
    m_bFocused = true;
    update();
    QWidget::focusInEvent(pEvent);
}

void CBitmapSlider::focusOutEvent(QFocusEvent* pEvent)
{
    m_bFocused = false;
    update();
    QWidget::focusOutEvent(pEvent);
}
