#pragma once
// Message boxes in the manner of the Windows ones (button and icon flags, IDOK/IDYES results),
// with a seam for tests: scripted answers are taken instead of showing a box.

#include <QString>

#include <vector>

class QWidget;

// Buttons (low four bits of the flags).
constexpr int MB_OK = 0x00;
constexpr int MB_OKCANCEL = 0x01;
constexpr int MB_YESNO = 0x04;
// Icons.
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO). When a
// scripted answer is queued, the box is not shown and the oldest answer is returned instead.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags);

// Test seam. Every box asked for, shown or answered from the queue, is also recorded.
struct CShownMessage {
    QString strText;
    QString strCaption;
    int nFlags = 0;
};
void PushMessageBoxAnswer(int nAnswer);
int PendingMessageBoxAnswers();
// Returns the recorded boxes, oldest first, and forgets them (and any unused answers).
std::vector<CShownMessage> TakeShownMessages();
