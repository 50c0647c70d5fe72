/*
 * Wraps the message in a CCtrlMessage and queues it with postEvent, which takes ownership of the
 * event.
 */
#include "controls/CtrlMessage.h"

#include <QCoreApplication>

void PostCtrlMessage(QObject* pTarget, int nMessage, std::intptr_t wParam, std::intptr_t lParam)
{
    if (pTarget == nullptr)
        return;
    QCoreApplication::postEvent(pTarget, new CCtrlMessage(nMessage, wParam, lParam));
}
