#include "app/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include <deque>

namespace {
std::deque<QString> g_queued;
QStringList g_asked;

// "name (*.x)|*.x||" becomes Qt's "name (*.x)".
QString QtFilter(const QString& strFilter)
{
    QStringList parts = strFilter.split(QLatin1Char('|'));
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty())
            names << parts[i];
    }
    return names.join(QStringLiteral(";;"));
}
} // namespace

QString GetSaveFileName(QWidget* pParent, const QString& strInitialName, const QString& strFilter)
{
    g_asked << strInitialName;
    if (!g_queued.empty()) {
        QString strPath = g_queued.front();
        g_queued.pop_front();
        return strPath;
    }
    QFileDialog dialog(pParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(strFilter));
    dialog.setDirectory(QDir::currentPath());
    dialog.selectFile(strInitialName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void PushSaveFileName(const QString& strPath)
{
    g_queued.push_back(strPath);
}

int PendingSaveFileNames()
{
    return static_cast<int>(g_queued.size());
}

QStringList TakeAskedSaveFileNames()
{
    QStringList asked = g_asked;
    g_asked.clear();
    g_queued.clear();
    return asked;
}
