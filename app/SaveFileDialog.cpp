/*
 * Asks the user for a save path, with a queue that can answer in place of the dialog. Each call
 * records the initial name and the starting folder. When a path is queued it is returned and
 * nothing is shown; otherwise a Qt save dialog opens. PushSaveFileName fills the queue, and
 * TakeAskedSaveFileNames hands over and clears the recorded names.
 */
#include "app/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include <deque>

namespace {
std::deque<QString> g_queued;
QStringList g_asked;
QString g_lastFolder;

// "name (*.x)|*.x||" becomes Qt's "name (*.x)".
QString QtFilter(const QString& strFilter)
{
    QStringList parts = strFilter.split(QLatin1Char('|'));
    QStringList names;
    // Only descriptions with a pattern after them count, so "A (*.a)|*.a|B (*.b)|*.b||" gives "A
    // (*.a);;B (*.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty())
            names << parts[i];
    }
    return names.join(QStringLiteral(";;"));
}
} // namespace

QString AskSaveFileName(QWidget* pParent, const QString& strInitialName, const QString& strFilter,
                        const QString& strFolder)
{
    g_asked << strInitialName;
    g_lastFolder = strFolder.isEmpty() ? QDir::currentPath() : strFolder;
    if (!g_queued.empty()) {
        QString strPath = g_queued.front();
        g_queued.pop_front();
        return strPath;
    }
    QFileDialog dialog(pParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(strFilter));
    dialog.setDirectory(g_lastFolder);
    dialog.selectFile(strInitialName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString LastSaveFileFolder()
{
    return g_lastFolder;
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
    // Taking the names also drops any queued paths left unused.
    g_queued.clear();
    return asked;
}
