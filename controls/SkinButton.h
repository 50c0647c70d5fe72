#pragma once
// Owner-drawn button painted from skin bitmaps, with its own check and radio logic so that
// toggle buttons can wear the window's skin.

#include "controls/WinColor.h"

#include <QAbstractButton>
#include <QImage>

// Button types of the window style that decide the check style.
constexpr unsigned int BS_PUSHBUTTON = 0x0;
constexpr unsigned int BS_CHECKBOX = 0x2;
constexpr unsigned int BS_AUTOCHECKBOX = 0x3;
constexpr unsigned int BS_AUTORADIOBUTTON = 0x9;
constexpr unsigned int BS_PUSHLIKE = 0x1000;

class CxSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum { CHECKSTYLE_PUSH = 0, CHECKSTYLE_CHECK = 2, CHECKSTYLE_RADIO = 4 };

    explicit CxSkinButton(QWidget* pParent = nullptr);
    ~CxSkinButton() override;

    // Takes the check style from the button type (BS_AUTOCHECKBOX: check, BS_AUTORADIOBUTTON:
    // radio, anything else: push). Called once when the button is set up.
    void PreSubclassWindow(unsigned int nButtonType);
    int GetCheckStyle() const { return m_nCheckStyle; }

    // Pictures by skin bitmap id (0 = none; a missing disabled picture takes the normal one),
    // draw mode (0 copy, 1 stretch, 2 tile), border (draw a 3-D edge), focus margin.
    void LoadSkin(int nNormal, int nDown, int nOver = 0, int nDisabled = 0, int nFocus = 0, int nMask = 0,
                  short nDrawMode = 1, short nBorder = 1, short nFocusMargin = 0);
    // The same with pictures at hand; a null image means none.
    void LoadSkin(const QImage& bmpNormal, const QImage& bmpDown, const QImage& bmpOver,
                  const QImage& bmpDisabled, const QImage& bmpFocus, const QImage& bmpMask,
                  short nDrawMode, short nBorder, short nFocusMargin);

    // The check state: 0 or 1. A push-style button stays at 0; setting a radio button posts
    // WM_SKINBUTTON_UNCHECK to the other skin buttons of its group.
    int GetCheck() const { return m_bChecked ? 1 : 0; }
    void SetCheck(int nCheck);

    // Buttons of one parent with the same group number form a radio group (0 by default).
    void SetDialogGroup(int nGroup) { m_nGroup = nGroup; }
    int GetDialogGroup() const { return m_nGroup; }

    void SetTextColor(COLORREF crText) { m_crText = crText; update(); }
    int GetDrawMode() const { return m_nDrawMode; }
    int GetBorder() const { return m_nBorder; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

    virtual void DrawItem(QPainter& painter);

private:
    void ChangeCheckByUser();
    void DrawBitmap(QPainter& painter, const QImage& bmp, const QRect& rc) const;
    void DrawEdge(QPainter& painter, const QRect& rc, bool bSunken) const;

    bool m_bChecked = false;
    int m_nCheckStyle = CHECKSTYLE_PUSH;
    bool m_bHover = false;
    bool m_bPressed = false;
    QImage m_bmpNormal;
    QImage m_bmpDown;
    QImage m_bmpDisabled;
    QImage m_bmpMask;
    QImage m_bmpOver;
    QImage m_bmpFocus;
    short m_nFocusMargin = 0;
    COLORREF m_crText = 0;
    bool m_bHasRegion = false;
    short m_nBorder = 0;
    short m_nDrawMode = 1;
    int m_nGroup = 0;
};
