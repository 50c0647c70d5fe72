#pragma once
// The save-file and folder dialogs, with one seam for tests: a queued "next file name" is taken
// instead of showing either dialog (an empty name stands for Cancel).

#include <QString>
#include <QStringList>

class QWidget;

// Asks for a file to save; returns the chosen full path, or an empty text when cancelled.
// filter is in the Windows manner, "jpeg file (*.jpg)|*.jpg||". The dialog opens in the folder
// of the last file chosen in it during this run, else in strFolder, else in the working folder. It asks nothing about replacing a file: the caller
// knows which files it will really write.
QString AskSaveFileName(QWidget* pParent, const QString& strInitialName, const QString& strFilter,
                        const QString& strFolder = QString());
// The folder the last AskSaveFileName asked to open in (tests).
QString LastSaveFileFolder();

// The chosen folder, or an empty text when the user cancels.
QString GetExistingDirectory(QWidget* pParent, const QString& strCaption, const QString& strFolder);

// The seam: names and folders answered in order by the next dialogs of either kind.
void PushFileDialogAnswer(const QString& strPath);
int PendingFileDialogAnswers();
// The initial names AskSaveFileName was called with, oldest first; forgets them, any unused
// queued answers and the last chosen folder, so that one test cannot leak into the next.
QStringList TakeAskedSaveFileNames();
