/*
 * Shows a Windows-style message box through QMessageBox, mapping MB_ flags to an icon and buttons
 * and the pressed button back to an ID answer. Every call is recorded. A mutex-guarded queue of
 * answers lets tests reply without any box appearing. TakeShownMessages hands over the record and
 * drops any unused answers.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

#include <deque>
#include <mutex>

namespace {

std::mutex g_lock;
std::deque<int> g_answers;
std::vector<CShownMessage> g_shown;

QMessageBox::Icon IconOf(int flags)
{
    // The icon lives in the 0xF0 bits of the flags and the buttons in the 0x0F bits. Unknown
    // values give no icon and a plain OK box.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The message is recorded before the queue is checked, so messages answered from the queue
        // appear in the record too.
        g_shown.push_back({text, caption, flags});
        if (!g_answers.empty()) {
            const int answer = g_answers.front();
            g_answers.pop_front();
            return answer;
        }
    }
    // The lock is released before the modal box runs, so other calls, including ones made from the
    // box's event loop, are not blocked while it waits.
    QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, parent);
    switch (flags & 0x0F) {
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Ok: return IDOK;
    default:
        // Closed by Esc or the title bar: the box's escape answer.
        return (flags & 0x0F) == MB_YESNO ? IDNO : ((flags & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
}

void PushMessageBoxAnswer(int nAnswer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.push_back(nAnswer);
}

int PendingMessageBoxAnswers()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_answers.size());
}

std::vector<CShownMessage> TakeShownMessages()
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<CShownMessage> shown;
    shown.swap(g_shown);
    g_answers.clear();
    return shown;
}
