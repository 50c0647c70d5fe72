/*
 * Draws a button picture with its key colour made transparent. Up to five pictures are held: four
 * states plus hover. Each one gets a keyed copy in m_keyed, indexed by the Picture enum.
 * RebuildKeyed remakes all the copies whenever a picture or the key colour changes. Painting
 * chooses a picture in CurrentPicture and blends its keyed copy over whatever lies beneath. Mouse
 * tracking sets the hover flag on the first move and clears it on leave.
 */
#include "controls/BitmapButtonTrans.h"

#include "controls/KeyMask.h"
#include "resources/SkinBitmaps.h"

#include <QMouseEvent>
#include <QPainter>

CBitmapButtonTrans::CBitmapButtonTrans(QWidget* pParent) : QAbstractButton(pParent)
{
    // Moves without a button held must arrive, for the hover flag.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

CBitmapButtonTrans::~CBitmapButtonTrans() = default;

bool CBitmapButtonTrans::LoadBitmaps(int nNormalId, int nSelectedId, int nFocusId, int nDisabledId)
{
    // Id 0 gives a null image without counting as a failure. A non-zero id that loads null clears
    // bOk, so all four ids are loaded before the result is checked.
    auto load = [](int nId, bool& bOk) {
        if (nId == 0)
            return QImage();
        QImage img = LoadSkinBitmap(nId);
        if (img.isNull())
            bOk = false;
        return img;
    };
    // Starting from nNormalId != 0 makes a zero normal id fail, even though load treats 0 as
    // simply "no picture".
    bool bOk = nNormalId != 0;
    const QImage normal = load(nNormalId, bOk);
    const QImage selected = load(nSelectedId, bOk);
    const QImage focus = load(nFocusId, bOk);
    const QImage disabled = load(nDisabledId, bOk);
    if (!bOk)
        return false;
    return LoadBitmaps(normal, selected, focus, disabled);
}

bool CBitmapButtonTrans::LoadBitmaps(const QImage& bmpNormal, const QImage& bmpSelected,
                                     const QImage& bmpFocus, const QImage& bmpDisabled)
{
    if (bmpNormal.isNull())
        return false;
    m_bitmap = bmpNormal;
    m_bitmapSel = bmpSelected;
    m_bitmapFocus = bmpFocus;
    m_bitmapDisabled = bmpDisabled;
    RebuildKeyed();
    update();
    return true;
}

void CBitmapButtonTrans::SizeToContent()
{
    if (!m_bitmap.isNull())
        resize(m_bitmap.size());
}

QSize CBitmapButtonTrans::sizeHint() const
{
    return m_bitmap.isNull() ? QSize(16, 16) : m_bitmap.size();
}

void CBitmapButtonTrans::SetKeyColor(COLORREF crKey)
{
    m_crKey = crKey;
    RebuildKeyed();
    update();
}

void CBitmapButtonTrans::SetHoverImage(int nId)
{
    m_nHoverId = nId;
    // With id 0 only the id is stored, so any earlier hover picture and its keyed copy stay in
    // use.
    if (nId != 0) {
        m_bmpHover = LoadSkinBitmap(nId);
        RebuildKeyed();
    }
}

void CBitmapButtonTrans::RebuildKeyed()
{
    const Picture pictures[] = {Picture::Normal, Picture::Selected, Picture::Focus, Picture::Disabled,
                                Picture::Hover};
    for (Picture picture : pictures) {
        const QImage& bmp = Bitmap(picture);
        // A null picture gives a null keyed slot, which DrawTransparent skips. Slot 0 (None) is
        // never filled.
        m_keyed[static_cast<int>(picture)] = MakeKeyedImage(bmp, MakeKeyMask(bmp, RgbFromRef(m_crKey)));
    }
}

const QImage& CBitmapButtonTrans::Bitmap(Picture picture) const
{
    // A static empty image lets None be returned by reference like the real pictures.
    static const QImage kNone;
    switch (picture) {
    case Picture::Normal: return m_bitmap;
    case Picture::Selected: return m_bitmapSel;
    case Picture::Focus: return m_bitmapFocus;
    case Picture::Disabled: return m_bitmapDisabled;
    case Picture::Hover: return m_bmpHover;
    case Picture::None: break;
    }
    return kNone;
}

CBitmapButtonTrans::Picture CBitmapButtonTrans::CurrentPicture() const
{
    // Priority runs pressed, then focus, then disabled, each only when its picture exists. Hover
    // then overrides all of them. For example, a pressed button under the pointer that has a hover
    // picture shows hover.
    Picture picture = Picture::Normal;
    if (isDown() && !m_bitmapSel.isNull())
        picture = Picture::Selected;
    else if (hasFocus() && !m_bitmapFocus.isNull())
        picture = Picture::Focus;
    else if (!isEnabled() && !m_bitmapDisabled.isNull())
        picture = Picture::Disabled;
    if (m_bHover == 1 && !m_bmpHover.isNull())
        picture = Picture::Hover;
    // Until a normal picture is loaded this yields None, and nothing is drawn.
    if (Bitmap(picture).isNull())
        return Picture::None;
    return picture;
}

void CBitmapButtonTrans::paintEvent(QPaintEvent*)
{
    // No background is painted: the parent's picture stays under the key pixels.
    QPainter painter(this);
    DrawItem(painter);
}

void CBitmapButtonTrans::DrawItem(QPainter& painter)
{
    const Picture picture = CurrentPicture();
    if (picture != Picture::None)
        DrawTransparent(painter, picture, 0, 0);
}

void CBitmapButtonTrans::DrawTransparent(QPainter& painter, Picture picture, int x, int y)
{
    const QImage& keyed = m_keyed[static_cast<int>(picture)];
    if (keyed.isNull())
        return;
    // SourceOver blends, so the zero-alpha key pixels leave the parent's picture showing.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(x, y), keyed);
}

void CBitmapButtonTrans::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Only the first move after entering repaints; later moves just pass on to the base class.
    if (m_bHover == 0) {
        m_bHover = 1;
        update();
    }
    QAbstractButton::mouseMoveEvent(pEvent);
}

void CBitmapButtonTrans::leaveEvent(QEvent* pEvent)
{
    if (m_bHover != 0) {
        m_bHover = 0;
        // A repaint is only needed when a hover picture could have been on screen.
        if (!m_bmpHover.isNull())
            update();
    }
    QAbstractButton::leaveEvent(pEvent);
}
