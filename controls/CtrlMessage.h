#pragma once
// Messages the controls post to their parent (or to each other): a QEvent whose type is the
// message number, carrying the two message parameters.

#include <QEvent>

#include <cstdint>

class QObject;

constexpr int WM_SKINBUTTON_UNCHECK = 0x500;   // between radio-style skin buttons
constexpr int WM_SLIDER_TRACK = 10449;        // slider thumb moved while dragging
constexpr int WM_SLIDER_CHANGED = 10450;      // slider released, or moved by a key

static_assert(WM_SKINBUTTON_UNCHECK > QEvent::User && WM_SLIDER_CHANGED < QEvent::MaxUser,
              "message numbers must lie in the user event range");

class CCtrlMessage : public QEvent {
public:
    CCtrlMessage(int nMessage, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(nMessage)), m_wParam(wParam), m_lParam(lParam)
    {
    }

    int Message() const { return static_cast<int>(type()); }
    std::intptr_t WParam() const { return m_wParam; }   // the control id, for the slider
    std::intptr_t LParam() const { return m_lParam; }   // the position, for the slider

private:
    std::intptr_t m_wParam;
    std::intptr_t m_lParam;
};

// Queues the message for pTarget; it is delivered later by the event loop. A null target is ignored.
void PostCtrlMessage(QObject* pTarget, int nMessage, std::intptr_t wParam, std::intptr_t lParam);
