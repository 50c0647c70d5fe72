#pragma once
// Image button whose pictures are drawn with a key colour: pixels of exactly that colour leave
// the parent's skin visible, so buttons need not be rectangles.

#include "controls/WinColor.h"

#include <QAbstractButton>
#include <QImage>

class CBitmapButtonTrans : public QAbstractButton {
    Q_OBJECT
public:
    // Which of the pictures the button draws at the moment.
    enum class Picture { None, Normal, Selected, Focus, Disabled, Hover };

    explicit CBitmapButtonTrans(QWidget* pParent = nullptr);
    ~CBitmapButtonTrans() override;

    // Pictures by skin bitmap id: normal, selected (pressed), focus, disabled; 0 = none.
    // False, with nothing changed, when the normal picture or any non-zero id cannot be loaded.
    bool LoadBitmaps(int nNormalId, int nSelectedId = 0, int nFocusId = 0, int nDisabledId = 0);
    // The same with pictures at hand; a null image means none. False when normal is null.
    bool LoadBitmaps(const QImage& bmpNormal, const QImage& bmpSelected = QImage(),
                     const QImage& bmpFocus = QImage(), const QImage& bmpDisabled = QImage());
    // Resizes the button to its normal picture.
    void SizeToContent();

    virtual void SetKeyColor(COLORREF crKey);
    virtual void SetHoverImage(int nId);
    COLORREF GetKeyColor() const { return m_crKey; }

    void SetDlgCtrlID(int nId) { m_nCtrlId = nId; }
    int GetDlgCtrlID() const { return m_nCtrlId; }

    Picture CurrentPicture() const;
    bool IsHover() const { return m_bHover != 0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

    virtual void DrawItem(QPainter& painter);
    // Draws bmp at (x, y) at its own size; pixels of exactly crKey are left unpainted.
    void DrawTransparent(QPainter& painter, Picture picture, int x, int y);

private:
    void RebuildKeyed();
    const QImage& Bitmap(Picture picture) const;

    COLORREF m_crKey = MakeColorRef(255, 0, 255);
    int m_bHover = 0;
    int m_nHoverId = 0;
    QImage m_bmpHover;
    int m_nCtrlId = 0;

    // The base button's four pictures.
    QImage m_bitmap;
    QImage m_bitmapSel;
    QImage m_bitmapFocus;
    QImage m_bitmapDisabled;

    // Each picture with its key pixels made transparent, rebuilt when a picture or the key changes.
    QImage m_keyed[6];
};
