#pragma once
// The save-file dialog, with a seam for tests: a queued "next file name" is taken instead of
// showing the dialog (an empty name stands for Cancel).

#include <QString>

class QWidget;

// Asks for a file to save; returns the chosen full path, or an empty text when cancelled.
// filter is in the Windows manner, "jpeg file (*.jpg)|*.jpg||".
QString GetSaveFileName(QWidget* pParent, const QString& strInitialName, const QString& strFilter);

void PushSaveFileName(const QString& strPath);
int PendingSaveFileNames();
// The initial names asked with, oldest first; forgets them and any unused queued names.
QStringList TakeAskedSaveFileNames();
