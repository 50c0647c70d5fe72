#pragma once
// Counts the paint events a widget receives (install it as the widget's event filter).

#include <QEvent>
#include <QObject>

class CPaintCounter : public QObject {
public:
    int m_nPaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_nPaints;
        return false;
    }
};
