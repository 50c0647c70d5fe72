/*
 * Paints a button from skin images chosen by state, can shape it with a mask image, and keeps its
 * own check state instead of QAbstractButton's checkable logic. LoadSkin stores the images and
 * sets the widget mask. The mouse, key and focus handlers keep m_bHover, m_bPressed and the down
 * state current and ask for a repaint, and paintEvent hands the drawing to DrawItem.
 * PreSubclassWindow picks check or radio behaviour, and radio groups work through
 * WM_SKINBUTTON_UNCHECK events posted to siblings and handled in event.
 */
#include "controls/SkinButton.h"

#include "controls/CtrlMessage.h"
#include "resources/SkinBitmaps.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

CxSkinButton::CxSkinButton(QWidget* pParent) : QAbstractButton(pParent)
{
    // Mouse tracking delivers move events without a held button, which is how mouseMoveEvent turns
    // on the hover picture.
    setMouseTracking(true);
    setAutoFillBackground(false);
    // The default text colour is the palette's button text, stored as 0x00BBGGRR to match
    // SetTextColor.
    const QColor text = palette().color(QPalette::ButtonText);
    m_crText = MakeColorRef(text.red(), text.green(), text.blue());
}

CxSkinButton::~CxSkinButton() = default;

void CxSkinButton::PreSubclassWindow(unsigned int nButtonType)
{
    // Only the low bits are tested: 0x3 and 0x1003 give check, 0x9 gives radio because 9 & 3 is 1,
    // and 0x0 or 0x2 give push.
    if ((nButtonType & 3) == 3)
        m_nCheckStyle = CHECKSTYLE_CHECK;
    else if ((nButtonType & 9) == 9)
        m_nCheckStyle = CHECKSTYLE_RADIO;
    else
        m_nCheckStyle = CHECKSTYLE_PUSH;
}

void CxSkinButton::LoadSkin(int nNormal, int nDown, int nOver, int nDisabled, int nFocus, int nMask,
                            short nDrawMode, short nBorder, short nFocusMargin)
{
    // An id of 0 becomes a null image, which DrawItem treats as no picture.
    auto load = [](int nId) { return nId != 0 ? LoadSkinBitmap(nId) : QImage(); };
    LoadSkin(load(nNormal), load(nDown), load(nOver), load(nDisabled), load(nFocus), load(nMask), nDrawMode,
             nBorder, nFocusMargin);
}

void CxSkinButton::LoadSkin(const QImage& bmpNormal, const QImage& bmpDown, const QImage& bmpOver,
                            const QImage& bmpDisabled, const QImage& bmpFocus, const QImage& bmpMask,
                            short nDrawMode, short nBorder, short nFocusMargin)
{
    m_bmpNormal = bmpNormal;
    m_bmpDown = bmpDown;
    m_bmpOver = bmpOver;
    m_bmpFocus = bmpFocus;
    m_bmpDisabled = bmpDisabled.isNull() ? bmpNormal : bmpDisabled;
    // Draw modes above 1 become 2 and negative ones become 0, so 5 tiles and -1 copies.
    m_nDrawMode = nDrawMode > 1 ? 2 : (nDrawMode < 0 ? 0 : nDrawMode);
    m_nBorder = nBorder;
    m_nFocusMargin = nFocusMargin < 0 ? 0 : nFocusMargin;

    // A mask shapes the button: its white pixels lie outside the button.
    m_bmpMask = bmpMask;
    // Each row is scanned for runs of non-white pixels, with alpha ignored, and each run adds a
    // one-pixel-high rectangle. A row white, white, black, black, black, white adds the rectangle
    // at x 2 with width 3.
    if (!m_bmpMask.isNull()) {
        QImage mono = m_bmpMask.convertToFormat(QImage::Format_RGB32);
        QRegion region;
        for (int y = 0; y < mono.height(); ++y) {
            const QRgb* pLine = reinterpret_cast<const QRgb*>(mono.constScanLine(y));
            int x = 0;
            while (x < mono.width()) {
                while (x < mono.width() && (pLine[x] & 0xFFFFFFu) == 0xFFFFFFu)
                    ++x;
                const int nStart = x;
                while (x < mono.width() && (pLine[x] & 0xFFFFFFu) != 0xFFFFFFu)
                    ++x;
                if (x > nStart)
                    region += QRect(nStart, y, x - nStart, 1);
            }
        }
        setMask(region);
        m_bHasRegion = true;
    } else if (m_bHasRegion) {
        clearMask();
        m_bHasRegion = false;
    }
    update();
}

QSize CxSkinButton::sizeHint() const
{
    // Without a normal image the size hint falls back to 24 by 24.
    return m_bmpNormal.isNull() ? QSize(24, 24) : m_bmpNormal.size();
}

void CxSkinButton::SetCheck(int nCheck)
{
    // A push-style button never becomes checked, whatever nCheck is.
    m_bChecked = m_nCheckStyle != CHECKSTYLE_PUSH && nCheck != 0;
    // Only direct children of the same parent that share the group number are reached. The uncheck
    // is posted, so those siblings repaint only when the event loop delivers it to event.
    if (m_bChecked && m_nCheckStyle == CHECKSTYLE_RADIO && parentWidget() != nullptr) {
        const auto siblings = parentWidget()->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly);
        for (CxSkinButton* pOther : siblings) {
            if (pOther != this && pOther->m_nGroup == m_nGroup)
                PostCtrlMessage(pOther, WM_SKINBUTTON_UNCHECK, 0, 0);
        }
    }
    update();
}

bool CxSkinButton::event(QEvent* pEvent)
{
    // The posted uncheck clears the state without calling SetCheck, so it posts nothing further
    // and cannot bounce between siblings.
    if (pEvent->type() == static_cast<QEvent::Type>(WM_SKINBUTTON_UNCHECK)) {
        if (m_bChecked) {
            m_bChecked = false;
            update();
        }
        pEvent->accept();
        return true;
    }
    return QAbstractButton::event(pEvent);
}

void CxSkinButton::ChangeCheckByUser()
{
    // A check box toggles, a radio button only turns on and leaves its group to turn the others
    // off, and a push button keeps its state.
    if (m_nCheckStyle == CHECKSTYLE_CHECK)
        SetCheck(m_bChecked ? 0 : 1);
    else if (m_nCheckStyle == CHECKSTYLE_RADIO)
        SetCheck(1);
}

void CxSkinButton::mousePressEvent(QMouseEvent* pEvent)
{
    // Clearing hover on a press lets the pushed picture show instead of the hover one.
    m_bHover = false;
    QAbstractButton::mousePressEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton)
        m_bPressed = true;
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Comparing the down state before and after the base call repaints only when the pointer
    // crosses the button's edge while pressed.
    const bool bWasDown = isDown();
    // While pressed the base class follows the pointer with the pushed state.
    QAbstractButton::mouseMoveEvent(pEvent);
    if (m_bPressed) {
        if (bWasDown != isDown())
            update();
    } else if (!m_bHover) {
        m_bHover = true;
        update();
    }
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // The check state changes only when the left button is released over the button's rectangle.
    if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
        ChangeCheckByUser();   // before the click reaches the parent
    if (pEvent->button() == Qt::LeftButton)
        m_bPressed = false;
    QAbstractButton::mouseReleaseEvent(pEvent);
    update();
}

void CxSkinButton::keyPressEvent(QKeyEvent* pEvent)
{
    // Auto-repeated Space events are skipped, so holding the key toggles a check box only once.
    if (pEvent->key() == Qt::Key_Space && !pEvent->isAutoRepeat())
        ChangeCheckByUser();
    QAbstractButton::keyPressEvent(pEvent);
}

void CxSkinButton::leaveEvent(QEvent* pEvent)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(pEvent);
}

void CxSkinButton::focusOutEvent(QFocusEvent* pEvent)
{
    // Losing focus during a press releases any mouse grab and pops the button up, so it does not
    // stay sunken waiting for a release that may not come here.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (m_bPressed) {
        m_bPressed = false;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(pEvent);
}

void CxSkinButton::paintEvent(QPaintEvent*)
{
    // Nothing is erased first: the bitmaps cover the button, so it does not flicker.
    QPainter painter(this);
    DrawItem(painter);
}

void CxSkinButton::DrawItem(QPainter& painter)
{
    const QRect r = rect();
    // The caption box is inset by the focus margin plus 2 on each side. With margin 3, a button
    // 100 pixels wide draws its text between x 5 and x 94.
    QRect t = r.adjusted(m_nFocusMargin + 2, 0, -(m_nFocusMargin + 2), 0);
    const QString strCaption = text();

    // The picture is chosen in this order: disabled, then pushed or checked, then hover, then
    // focus, then normal. A missing image falls back to the palette's button colour.
    if (!isEnabled()) {
        if (m_bmpDisabled.isNull())
            painter.fillRect(r, palette().color(QPalette::Button));
        else
            DrawBitmap(painter, m_bmpDisabled, r);
        if (m_nBorder)
            DrawEdge(painter, r, false);
        if (!strCaption.isEmpty()) {
            // Etched: a light copy, then the grey text over it.
            painter.setPen(palette().color(QPalette::Light));
            // The light copy lies one pixel right of and below the grey text, or two pixels when
            // checked.
            painter.drawText(m_bChecked ? t.translated(1, 1) : t, Qt::AlignCenter | Qt::TextSingleLine, strCaption);
            painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
            painter.drawText(t.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine, strCaption);
        }
        return;
    }

    bool bSunken = false;
    if (isDown() || m_bChecked) {
        if (m_bmpDown.isNull())
            painter.fillRect(r, palette().color(QPalette::Button));
        else
            DrawBitmap(painter, m_bmpDown, r);
        // While sunken the caption shifts one pixel down and right, moving with the pushed
        // picture.
        t.translate(1, 1);
        bSunken = true;
    } else {
        const QImage* pBmp = &m_bmpNormal;
        if (m_bHover && !m_bmpOver.isNull())
            pBmp = &m_bmpOver;
        else if (hasFocus() && !m_bmpFocus.isNull())
            pBmp = &m_bmpFocus;
        if (pBmp->isNull())
            painter.fillRect(r, palette().color(QPalette::Button));
        else
            DrawBitmap(painter, *pBmp, r);
    }
    if (m_nBorder)
        DrawEdge(painter, r, bSunken);
    if (!strCaption.isEmpty()) {
        painter.setPen(QColorFromRef(m_crText));
        painter.drawText(t, Qt::AlignCenter | Qt::TextSingleLine, strCaption);
    }
    if (m_nFocusMargin > 0 && hasFocus()) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The dotted focus box is inset by the margin. The extra -1 on the right and bottom keeps
        // the one-pixel outline inside the inset, so an 80 by 30 button with margin 2 gets a box
        // from (2, 2) to (77, 27).
        painter.drawRect(r.adjusted(m_nFocusMargin, m_nFocusMargin, -m_nFocusMargin - 1, -m_nFocusMargin - 1));
    }
}

void CxSkinButton::DrawBitmap(QPainter& painter, const QImage& bmp, const QRect& rc) const
{
    painter.save();
    // The clip keeps every mode inside rc. Mode 0 draws the image unscaled at the corner, mode 1
    // stretches it to rc, and mode 2 repeats it across rc.
    painter.setClipRect(rc);
    if (m_nDrawMode == 0)
        painter.drawImage(rc.topLeft(), bmp);
    else if (m_nDrawMode == 1)
        painter.drawImage(rc, bmp);
    else
        painter.drawTiledPixmap(rc, QPixmap::fromImage(bmp));
    painter.restore();
}

void CxSkinButton::DrawEdge(QPainter& painter, const QRect& rc, bool bSunken) const
{
    // Two one-pixel rings, like a classic 3-D edge, in the palette's shades.
    const QPalette& pal = palette();
    const QColor outerTL = bSunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight);
    const QColor outerBR = bSunken ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow);
    const QColor innerTL = bSunken ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light);
    const QColor innerBR = bSunken ? pal.color(QPalette::Midlight) : pal.color(QPalette::Dark);
    // Each ring draws its left and top lines in tl and its right and bottom lines in br. A sunken
    // edge puts the dark shades top-left, a raised one the light shades.
    auto ring = [&painter](const QRect& r, const QColor& tl, const QColor& br) {
        painter.setPen(tl);
        painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.setPen(br);
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
    };
    painter.save();
    // With antialiasing off, each line lands on whole pixels. The inner ring sits one pixel inside
    // the outer ring.
    painter.setRenderHint(QPainter::Antialiasing, false);
    ring(rc, outerTL, outerBR);
    ring(rc.adjusted(1, 1, -1, -1), innerTL, innerBR);
    painter.restore();
}
