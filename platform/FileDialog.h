#pragma once
// The save-file and folder dialogs, with a seam for tests: a scripted answer is taken instead of
// showing them.

#include <QString>

class QWidget;

// The chosen path, or an empty text when the user cancels. When a scripted name is queued, the
// dialog is not shown and the oldest name is returned instead (an empty name stands for Cancel).
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// The chosen folder, or an empty text when the user cancels; answered from the same queue.
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder);

void PushFileDialogAnswer(const QString& path);
void ClearFileDialogAnswers();
