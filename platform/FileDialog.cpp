#include "platform/FileDialog.h"

#include <QFileDialog>

#include <deque>
#include <mutex>

namespace {

std::mutex g_lock;
std::deque<QString> g_answers;

bool TakeAnswer(QString* pAnswer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_answers.empty())
        return false;
    *pAnswer = g_answers.front();
    g_answers.pop_front();
    return true;
}

} // namespace

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    QString answer;
    if (TakeAnswer(&answer))
        return answer;
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    QString answer;
    if (TakeAnswer(&answer))
        return answer;
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

void PushFileDialogAnswer(const QString& path)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.push_back(path);
}

void ClearFileDialogAnswers()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.clear();
}
