// The main window's keys: every key pressed in the window or its map goes to one key table,
// never to a control, unless Tab has moved the focus to one; keys the table does not name do
// nothing. The key list (SamplePlayerDlgKeyList.cpp) shows them all.

#include "app/SamplePlayerDlg.h"
#include "app/VirtualKeys.h"

#include "views/ZoomDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDialog>

#include <algorithm>
#include <cstdio>


// The virtual-key code of a Qt key, for the key table and its diagnostic line.
static int VirtualKeyOf(const QKeyEvent* pKey)
{
    const int nKey = pKey->key();
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    default: break;
    }
    // The main keyboard's , . [ ] only: the keypad's point or comma is another key.
    if (!(pKey->modifiers() & Qt::KeypadModifier)) {
        switch (nKey) {
        case Qt::Key_Comma: return VK_OEM_COMMA;
        case Qt::Key_Period: return VK_OEM_PERIOD;
        case Qt::Key_BracketLeft: return VK_OEM_4;
        case Qt::Key_BracketRight: return VK_OEM_6;
        case Qt::Key_Minus: return VK_OEM_MINUS;
        default: break;
        }
    }
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return VK_F1 + (nKey - Qt::Key_F1);
    // Keypad digits have codes of their own (NumLock on), which the key table does not use.
    if ((pKey->modifiers() & Qt::KeypadModifier) && nKey >= Qt::Key_0 && nKey <= Qt::Key_9)
        return VK_NUMPAD0 + (nKey - Qt::Key_0);
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return nKey;   // letters and digits share their codes
    // Every other key (modifiers, media keys, punctuation, dead keys) has a code of its own that
    // matches nothing in the table; its low byte must never be taken for a table key.
    return 0;
}


bool CSamplePlayerDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::MouseMove)
        TrackPointer(pWatched, static_cast<QMouseEvent*>(pEvent));
    if (pEvent->type() == QEvent::WinIdChange && m_pMapWindow && pWatched == m_pMapWindow)
        QMetaObject::invokeMethod(this, [this] { AttachMapWindow(); }, Qt::QueuedConnection);
    if (pEvent->type() == QEvent::KeyPress && pWatched->isWidgetType()) {
        auto* pWidget = static_cast<QWidget*>(pWatched);
        if (IsOwnWidget(pWidget)) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            if (pKey->key() == Qt::Key_Tab || pKey->key() == Qt::Key_Backtab) {
                m_bKeyboardFocus = true;
                focusNextPrevChild(pKey->key() == Qt::Key_Tab && !(pKey->modifiers() & Qt::ShiftModifier));
                ShowFocusFrame();
                return true;
            }
            if (PassKeyToFocus(pKey->key()))
                return false;
            const bool bEnter = pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter;
            if (bEnter && m_bKeyboardFocus && focusWidget() == &m_listFilename) {
                const QModelIndex current = m_listFilename.currentIndex();
                if (current.isValid())
                    OnNMDblclkList(current.row());
                return true;
            }
            PreTranslateMessage(VirtualKeyOf(pKey));
            return true;
        }
    }
    // A click ends the keyboard's walk through the controls.
    if (pEvent->type() == QEvent::MouseButtonPress && m_bKeyboardFocus && pWatched->isWidgetType() &&
        IsOwnWidget(static_cast<QWidget*>(pWatched))) {
        m_bKeyboardFocus = false;
        ShowFocusFrame();
    }
    // The dialog's own Enter and Esc handling never sees a key either.
    if (pEvent->type() == QEvent::ShortcutOverride && pWatched->isWidgetType()) {
        auto* pWidget = static_cast<QWidget*>(pWatched);
        if (IsOwnWidget(pWidget)) {
            pEvent->accept();
            return false;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

bool CSamplePlayerDlg::PassKeyToFocus(int nQtKey) const
{
    if (!m_bKeyboardFocus)
        return false;
    const QWidget* pFocus = focusWidget();
    if (pFocus == &m_listFilename)
        return nQtKey == Qt::Key_Up || nQtKey == Qt::Key_Down;
    return nQtKey == Qt::Key_Space && pFocus && isAncestorOf(pFocus) && qobject_cast<const QAbstractButton*>(pFocus);
}

void CSamplePlayerDlg::OnEscape()
{
    if (m_pKeyListDlg && m_pKeyListDlg->isVisible()) {
        m_pKeyListDlg->close();
    } else if (m_pZoomDlg && m_pZoomDlg->isVisible()) {
        m_pZoomDlg->hide();
    } else if (m_nViewMode != 1) {
        OnBnClickedButtonRestore();
    } else if (m_bKeyboardFocus) {
        m_bKeyboardFocus = false;
        ShowFocusFrame();
    }
}

// Presses a button as a click would: hidden or disabled buttons do nothing.
static void PressButton(QAbstractButton& button)
{
    if (!button.isVisible() || !button.isEnabled())
        return;
    const QPoint ptCentre = button.rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, ptCentre, button.mapToGlobal(ptCentre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, ptCentre, button.mapToGlobal(ptCentre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    QCoreApplication::sendEvent(&button, &release);
}

bool CSamplePlayerDlg::PreTranslateMessage(int nVirtualKey)
{
    if (nVirtualKey == 0)
        return true; // a key without a code in the table does nothing
    std::printf("Press Button => %d\n", nVirtualKey);
    switch (nVirtualKey) {
    case VK_RETURN:
        if (m_nViewMode == 1)
            OnBnClickedButtonFullScreen();
        else
            OnBnClickedButtonRestore();
        break;
    case VK_SPACE:
        if (m_btnPlay.isVisible())
            OnBnClickedButtonPlay();
        else
            OnBnClickedButtonPause();
        break;
    case VK_PRIOR: OnBnClickedButtonNext(); break;
    case VK_NEXT: OnBnClickedButtonPrev(); break;
    case VK_LEFT:
        std::printf("Press Button => VK_LEFT\n");
        OnBnClickedButtonBackward();
        break;
    case VK_UP:
        std::printf("Press Button => VK_UP\n");
        m_sliderVolume.SetSliderPos(std::min(m_sliderVolume.GetSliderPos() + 5, 99));
        break;
    case VK_RIGHT:
        std::printf("Press Button => VK_RIGHT\n");
        OnBnClickedButtonForward();
        break;
    case VK_DOWN:
        std::printf("Press Button => VK_DOWN\n");
        m_sliderVolume.SetSliderPos(std::max(m_sliderVolume.GetSliderPos() - 5, 0));
        break;
    case VK_F1: ShowKeyList(); break;
    case VK_ESCAPE: OnEscape(); break;
    case VK_END: OnBnClickedButtonStop(); break;
    // Keys of the buttons that had none, pressed as a click presses them.
    case 'M': PressButton(m_btnMute); break;
    case 'C': PressButton(m_btnCapture); break;
    case 'R': PressButton(m_btnFrontRear); break;
    case 'V': PressButton(m_btnVideoTab); break;
    case 'A': PressButton(m_btnMapTab); break;
    case 'X': PressButton(m_btnMapSize); break;
    case 'F': PressButton(m_btnRearFlip); break;
    case 'Z': OnBnClickedButtonZoom(); break;
    case '1': PressButton(m_btnDriving); break;
    case '2': PressButton(m_btnEvent); break;
    case '3': PressButton(m_btnParking); break;
    case '4': PressButton(m_btnManual); break;
    case '5': PressButton(m_btnAll); break;
    case VK_OEM_MINUS: OnBnClickedButtonMinimize(); break;
    case 'Q': OnBnClickedButtonClose(); break;
    case VK_F2: OnBnClickedButtonOpen(); break;
    case VK_F3: OnBnClickedButtonSetting(); break;
    case VK_OEM_COMMA:
    case VK_OEM_PERIOD:
    case VK_OEM_4:
    case VK_OEM_6:
    case 'B':
    case 'G': OnStudyKey(nVirtualKey); break;
    // Evidence tools.
    case 'I': OnEvidenceSetMark(false); break;
    case 'O': OnEvidenceSetMark(true); break;
    case 'E': OnEvidenceExportClip(); break;
    case 'S': OnEvidenceStill(); break;
    case 'T': OnEvidenceTrack(); break;
    // Events.
    case 'L':
    case 'N':
    case 'P':
    case 'W': OnEventsKey(nVirtualKey); break;
    default: break;
    }
    std::fflush(stdout);
    return true;
}
