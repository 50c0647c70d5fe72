/*
 * Gives the widget tests a parent widget that records the control messages posted to it, solid
 * RGB32 pictures, mouse and key events delivered at once, and a grab of the parent for reading
 * pixels back. Controls post CCtrlMessage events to the parent, so DeliverPosted must run before
 * m_messages is read. Pixels read from Screen are compared against Rgb values, and both carry an
 * opaque alpha.
 */
#pragma once
// Small helpers shared by the widget tests: a parent that records posted control messages,
// solid test pictures and direct mouse and key events.

#include "controls/CtrlMessage.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <vector>

struct RecordedMessage {
    int nMessage;
    std::intptr_t wParam;
    std::intptr_t lParam;
    // The defaulted comparison lets tests compare whole vectors of messages with EXPECT_EQ.
    bool operator==(const RecordedMessage&) const = default;
};

// A parent filled with one colour that keeps every control message it receives.
class CMessageParent : public QWidget {
public:
    explicit CMessageParent(const QColor& fill = QColor(200, 0, 200))
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, fill);
        setPalette(pal);
        // The palette colour is painted only with auto-fill on; any pixel a child leaves undrawn
        // then grabs as the fill colour.
        setAutoFillBackground(true);
        resize(400, 120);
    }
    std::vector<RecordedMessage> m_messages;

protected:
    bool event(QEvent* pEvent) override
    {
        // Each CCtrlMessage is recorded and accepted here, so it never reaches QWidget::event; all
        // other events go on as usual.
        if (auto* pMsg = dynamic_cast<CCtrlMessage*>(pEvent)) {
            m_messages.push_back({pMsg->Message(), pMsg->WParam(), pMsg->LParam()});
            return true;
        }
        return QWidget::event(pEvent);
    }
};

inline QImage Solid(int w, int h, const QColor& colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

inline void DeliverPosted()
{
    // Posted events wait in the queue; this dispatches them, then processes whatever else is
    // pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline void SendMouse(QWidget* pWidget, QEvent::Type type, const QPoint& pt, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    // Both the local and the global position are filled in, and sendEvent delivers at once without
    // the queue.
    QMouseEvent event(type, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

inline void Press(QWidget* pWidget, const QPoint& pt)
{
    SendMouse(pWidget, QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton);
}

inline void MoveHeld(QWidget* pWidget, const QPoint& pt)
{
    // A move names no button of its own; only the held left button appears in buttons, as Qt
    // reports drags.
    SendMouse(pWidget, QEvent::MouseMove, pt, Qt::NoButton, Qt::LeftButton);
}

inline void Release(QWidget* pWidget, const QPoint& pt)
{
    // On release the left button is the cause of the event but is no longer held.
    SendMouse(pWidget, QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton);
}

inline void Key(QWidget* pWidget, int nKey)
{
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &release);
}

// The parent with its children as they appear on screen.
inline QImage Screen(QWidget* pParent)
{
    return pParent->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(const QColor& colour)
{
    // Forcing the alpha byte to 0xFF matches pixels read from RGB32 images, whose alpha is always
    // opaque.
    return colour.rgb() | 0xFF000000u;
}
