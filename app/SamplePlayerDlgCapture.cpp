// The main window's capture: the front and rear pictures saved as JPEG under a name the user
// chooses.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "platform/FileDialog.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QFileInfo>

// The files a capture writes for the name chosen in the save dialog: the name less its ".jpg"
// (any case), with "_front.jpg" and "_rear.jpg". Any other extension is part of the name.
QString CSamplePlayerDlg::CaptureBase(const QString& strChosen)
{
    if (strChosen.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        return strChosen.left(strChosen.size() - 4);
    return strChosen;
}

QString CSamplePlayerDlg::SaveDialogFolder()
{
    // Without a card (a recording given on the command line) the save dialogs open in the
    // recording's own folder.
    if (!m_strDrive.empty() || !HasPictureOnScreen())
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_player.GetPath()))).absolutePath();
}

bool CSamplePlayerDlg::MayReplace(const QString& strFile)
{
    return !QFileInfo::exists(strFile) ||
           ShowMessageBox(this, LoadLangString(IDS_REPLACE_QUESTION_KO, IDS_REPLACE_QUESTION_EN).arg(strFile), LoadResString(IDS_APP_TITLE), MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
}

void CSamplePlayerDlg::OnBnClickedButtonCapture()
{
    if (!HasPictureOnScreen())
        return;
    const QString strFolder = SaveDialogFolder();
    m_player.Pause();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString strName = QString::asprintf("Capture_%d%d%d_%d%d%d.jpg", date.year(), date.month(), date.day(),
                                              time.hour(), time.minute(), time.second());
    const QString strChosen = AskSaveFileName(this, strName, QStringLiteral("jpeg file (*.jpg)|*.jpg||"), strFolder);
    if (!strChosen.isEmpty()) {
        const QString strBase = CaptureBase(strChosen);
        const int nChannels = m_player.GetChannelCount() > 1 ? 2 : 1;
        for (int nChannel = 0; nChannel < nChannels; ++nChannel) {
            const QString strFile = strBase + (nChannel == 0 ? QStringLiteral("_front.jpg") : QStringLiteral("_rear.jpg"));
            // The name chosen in the dialog is never written: the question is asked about each
            // file that would really be replaced.
            if (!MayReplace(strFile))
                continue;
            if (!m_player.Capture(nChannel, QFile::encodeName(strFile).constData()))
                ShowMessageBox(this, LoadLangString(IDS_CAPTURE_NOT_SAVED_KO, IDS_CAPTURE_NOT_SAVED_EN).arg(strFile), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONERROR);
        }
    }
    m_btnPlay.hide();
    m_btnPause.show();
    m_player.Play();
    update();
}

