#include "platform/FileDialog.h"

#include <QFileDialog>

#include <deque>
#include <mutex>

namespace {

std::mutex g_lock;
std::deque<QString> g_answers;

} // namespace

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_answers.empty()) {
            QString answer = g_answers.front();
            g_answers.pop_front();
            return answer;
        }
    }
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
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
