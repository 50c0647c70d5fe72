#pragma once
// The save-file dialog, with a seam for tests: a queued "next file name" is taken instead of
// showing the dialog (an empty name stands for Cancel).

#include <QString>

class QWidget;

// Asks for a file to save; returns the chosen full path, or an empty text when cancelled.
// filter is in the Windows manner, "jpeg file (*.jpg)|*.jpg||". The dialog opens in strFolder,
// or in the working folder when it is empty. It asks nothing about replacing a file: the caller
// knows which files it will really write.
QString AskSaveFileName(QWidget* pParent, const QString& strInitialName, const QString& strFilter,
                        const QString& strFolder = QString());
// The folder the last call asked to open in (tests).
QString LastSaveFileFolder();

void PushSaveFileName(const QString& strPath);
int PendingSaveFileNames();
// The initial names asked with, oldest first; forgets them and any unused queued names.
QStringList TakeAskedSaveFileNames();
