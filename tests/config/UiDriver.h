#pragma once
// Drives modal windows from the event loop: tests run dialogs as users meet them.

#include "config/FormatCardDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

// Runs step from the event loop (including the loops of modal dialogs) until it returns true.
class CUiDriver {
public:
    explicit CUiDriver(std::function<bool()> step) : m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_bDone)
                return;
            m_bDone = true; // before the step: it may open a nested loop
            m_timer.stop();
            if (!m_step()) {
                m_bDone = false;
                m_timer.start();
            }
        });
        m_timer.start(10);
    }
    bool Done() const { return m_bDone; }

private:
    QTimer m_timer;
    std::function<bool()> m_step;
    bool m_bDone = false;
};

template <class T> T* VisibleTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Presses a button of the format dialog once it shows, noting what it showed.
struct CFormatDialogPress {
    explicit CFormatDialogPress(const char* button)
        : driver([this, button] {
              auto* dialog = VisibleTopLevel<CFormatCardDlg>();
              if (!dialog)
                  return false;
              for (const char* name : {"device", "size", "label", "filesystem"})
                  shown[name] = dialog->findChild<QLabel*>(name)->text();
              dialog->findChild<QPushButton*>(button)->click();
              return true;
          })
    {
    }
    std::map<std::string, QString> shown;
    CUiDriver driver;
};

