/*
 * Wraps Qt's save-file and folder dialogs around a shared, mutex-guarded answer queue: each dialog
 * takes the oldest queued answer and opens a real dialog only when none is left. AskSaveFileName
 * also records each initial name and the folder it opens in. It remembers the folder of each
 * non-empty chosen file, so the next save starts there. TakeAskedSaveFileNames resets all of this
 * between tests.
 */
#include "platform/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <deque>
#include <mutex>

namespace {

std::mutex g_lock;
std::deque<QString> g_answers;
QStringList g_asked;
QString g_lastFolder;
QString g_lastChosenFolder;   // where the user last saved: the next save goes there too

bool TakeAnswer(QString* pAnswer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_answers.empty())
        return false;
    *pAnswer = g_answers.front();
    g_answers.pop_front();
    return true;
}

// "name (*.x)|*.x||" becomes Qt's "name (*.x)".
QString QtFilter(const QString& strFilter)
{
    // The text splits into name/pattern pairs and only the names are kept: "jpeg (*.jpg)|*.jpg|png
    // (*.png)|*.png||" gives "jpeg (*.jpg);;png (*.png)", and the empty tail is dropped.
    QStringList parts = strFilter.split(QLatin1Char('|'));
    QStringList names;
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
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_asked << strInitialName;
        // The folder is chosen in this order: the last chosen folder, then strFolder, then the
        // working folder.
        g_lastFolder = !g_lastChosenFolder.isEmpty() ? g_lastChosenFolder
                       : strFolder.isEmpty()         ? QDir::currentPath()
                                                     : strFolder;
    }
    // Only a non-empty answer moves the remembered folder, so Cancel leaves it where it was.
    const auto chosen = [](const QString& strFile) {
        if (!strFile.isEmpty()) {
            std::lock_guard<std::mutex> guard(g_lock);
            g_lastChosenFolder = QFileInfo(strFile).absolutePath();
        }
        return strFile;
    };
    QString strAnswer;
    // A queued empty answer returns at once as Cancel, with no dialog.
    if (TakeAnswer(&strAnswer))
        return chosen(strAnswer);
    QFileDialog dialog(pParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(strFilter));
    dialog.setDirectory(LastSaveFileFolder());
    dialog.selectFile(strInitialName);
    // No overwrite prompt: the caller decides which files it will really replace.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return chosen(dialog.selectedFiles().first());
}

QString LastSaveFileFolder()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lastFolder;
}

QString GetExistingDirectory(QWidget* pParent, const QString& strCaption, const QString& strFolder)
{
    QString strAnswer;
    if (TakeAnswer(&strAnswer))
        return strAnswer;
    // Folder answers come from the same queue, but they change neither the recorded names nor the
    // remembered folder.
    return QFileDialog::getExistingDirectory(pParent, strCaption, strFolder);
}

void PushFileDialogAnswer(const QString& strPath)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.push_back(strPath);
}

int PendingFileDialogAnswers()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_answers.size());
}

QStringList TakeAskedSaveFileNames()
{
    std::lock_guard<std::mutex> guard(g_lock);
    QStringList asked = g_asked;
    g_asked.clear();
    // Unused answers are dropped as well, so they cannot answer a later test's dialogs.
    g_answers.clear();
    g_lastChosenFolder.clear();
    return asked;
}
