#pragma once
// The save-file dialog, with a seam for tests: a scripted file name is taken instead of showing it.

#include <QString>

class QWidget;

// The chosen path, or an empty text when the user cancels. When a scripted name is queued, the
// dialog is not shown and the oldest name is returned instead (an empty name stands for Cancel).
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

void PushFileDialogAnswer(const QString& path);
void ClearFileDialogAnswers();
