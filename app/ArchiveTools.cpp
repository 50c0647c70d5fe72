// The card archive: the folder kept in config.cfg, the copy on a thread of its own with its
// progress line, the messages at its end and the list's marks.

#include "app/ArchiveTools.h"

#include "app/AppStrings.h"
#include "app/EvidenceTools.h"
#include "app/RecordingListCtrl.h"
#include "evidence/CardArchive.h"
#include "library/ArchiveMarks.h"
#include "library/ResString.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/VolumeList.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The key in config.cfg's "config" section that Root reads and SaveCard writes, so the folder
// chosen last is offered again.
constexpr char kArchiveKey[] = "archive_folder";

// Decimal megabytes (1e6 bytes) with one decimal, e.g. 2500000 bytes gives "2.5".
QString Megabytes(std::int64_t bytes)
{
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1);
}

// Shared by the worker lambda, the status and share callbacks and the Finished handler through a
// shared_ptr, so it lives as long as any of them after SaveCard returns. Run is handed progress
// and result to fill while the window's thread reads progress on each poll.
struct CArchiveRunState {
    CArchiveProgress progress;
    CArchiveResult result;
    EArchiveResult rc = ARCHIVE_OK;
    // Taken in SaveCard; ProgressText's elapsed time and speed are measured from it.
    std::int64_t llStartMs = 0;
};

} // namespace

// The window and the list are held by reference and must outlive this object.
CArchiveTools::CArchiveTools(QWidget& window, CRecordingListCtrl& list, std::string strConfigPath,
                             std::function<std::string()> card)
    : m_window(window), m_list(list), m_strConfigPath(std::move(strConfigPath)), m_card(std::move(card))
{
}

// Speed is bytes done per elapsed second. Time left is the remaining bytes over that speed,
// rounded to whole seconds and shown as minutes:seconds. For example, 50 MB of 200 MB done in
// 10000 ms gives 5 MB/s, 150 MB left and "2:30". With no elapsed time or no bytes yet the speed is
// 0 and time left shows "-".
QString CArchiveTools::ProgressText(int nFilesDone, int nFilesTotal, std::int64_t llBytesDone, std::int64_t llBytesTotal,
                                    std::int64_t llElapsedMs)
{
    const double fSpeed = llElapsedMs > 0 ? static_cast<double>(llBytesDone) * 1000.0 / static_cast<double>(llElapsedMs) : 0;
    QString strLeft = QStringLiteral("-");
    if (fSpeed > 0) {
        const auto llSeconds = static_cast<std::int64_t>(static_cast<double>(llBytesTotal - llBytesDone) / fSpeed + 0.5);
        strLeft = QString::asprintf("%lld:%02lld", static_cast<long long>(llSeconds / 60),
                                    static_cast<long long>(llSeconds % 60));
    }
    // The file shown is the one being copied, hence nFilesDone + 1. It is capped at the total, so
    // 12 of 12 done shows 12, not 13.
    return LoadLangString(IDS_ARCHIVE_PROGRESS_KO, IDS_ARCHIVE_PROGRESS_EN)
        .arg(QString::number(std::min(nFilesDone + 1, nFilesTotal)), QString::number(nFilesTotal),
             Megabytes(llBytesDone), Megabytes(llBytesTotal), Megabytes(static_cast<std::int64_t>(fSpeed)), strLeft);
}

// Empty when the key is missing; 4096 bytes bound the path read. decodeName reverses the
// encodeName used when SaveCard wrote it.
QString CArchiveTools::Root() const
{
    char szFolder[4096] = {};
    GetPrivateProfileString("config", kArchiveKey, "", szFolder, sizeof szFolder, m_strConfigPath.c_str());
    return QFile::decodeName(szFolder);
}

// The card's folder is the root joined with CardArchiveName of the card root. It is empty when no
// root was chosen or the current card gives no root.
std::string CArchiveTools::CardFolder() const
{
    const std::string strRoot = QFile::encodeName(Root()).toStdString();
    const std::string strCardRoot = CardRootOf(m_card());
    if (strRoot.empty() || strCardRoot.empty())
        return {};
    return strRoot + "/" + CardArchiveName(strCardRoot);
}

// Every row's mark is recomputed, so rows marked for another card or folder are cleared when the
// marks loaded are empty or lack them. The tooltip names the folder the marks came from.
void CArchiveTools::MarkRows()
{
    const std::string strFolder = CardFolder();
    CArchiveMarks marks;
    marks.Load(strFolder);
    const QString strTip = LoadLangString(IDS_ARCHIVED_MARK_KO, IDS_ARCHIVED_MARK_EN)
                               .arg(QFile::decodeName(QByteArray::fromStdString(strFolder)));
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetArchived(i, !marks.IsEmpty() && marks.Holds(m_list.GetItemPath(i).toStdString()), strTip);
}

// The enabled state is fixed when the menu is built: off without a card or while an archive runs.
void CArchiveTools::AddPaneEntries(QMenu& menu, int nProgressDelayMs)
{
    // A separator only follows existing entries, so an otherwise empty menu does not start with
    // one.
    if (!menu.isEmpty())
        menu.addSeparator();
    QAction* pSave = menu.addAction(LoadLangString(IDS_SAVE_CARD_KO, IDS_SAVE_CARD_EN), &m_window,
                                    [this, nProgressDelayMs] { SaveCard(nProgressDelayMs); });
    pSave->setObjectName(QStringLiteral("saveCard"));
    pSave->setEnabled(!m_card().empty() && !IsBusy());
}

// m_pJob is a QPointer, so a deleted job reads as null and not busy.
bool CArchiveTools::IsBusy() const
{
    return m_pJob && !m_pJob->IsDone();
}

CEvidenceJob* CArchiveTools::Job() const
{
    return m_pJob;
}

void CArchiveTools::SaveCard(int nProgressDelayMs)
{
    const std::string strCard = CardRootOf(m_card());
    if (strCard.empty() || IsBusy())
        return;
    QString strStart = Root();
    if (strStart.isEmpty())
        strStart = QDir::homePath();
    const QString strDest = GetExistingDirectory(
        &m_window, LoadLangString(IDS_CHOOSE_ARCHIVE_FOLDER_KO, IDS_CHOOSE_ARCHIVE_FOLDER_EN), strStart);
    if (strDest.isEmpty())
        return;
    if (!WritePrivateProfileString("config", kArchiveKey, QFile::encodeName(strDest).constData(), m_strConfigPath.c_str()))
        std::fprintf(stderr, "qt350-viewer: the archive folder could not be kept in config.cfg\n");

    // The card's folder name comes from the same CardArchiveName call CardFolder makes, so
    // MarkRows after the run reads marks under that name.
    CArchiveRequest request;
    request.m_strCardRoot = strCard;
    request.m_strDestRoot = QFile::encodeName(strDest).toStdString();
    request.m_strCardName = CardArchiveName(strCard);
    auto pState = std::make_shared<CArchiveRunState>();
    // The start time is taken before the job exists, so the elapsed time covers the whole run.
    pState->llStartMs = QDateTime::currentMSecsSinceEpoch();
    // Runs on the job's thread and ignores the progress reporter; the bar's share comes from the
    // share callback reading pState->progress instead. The request is captured by value, and the
    // result is true only for ARCHIVE_OK.
    auto work = [request, pState](const std::function<void(double)>&, const std::atomic<bool>* pCancel,
                                  std::string* pMessage) {
        pState->rc = CCardArchiver().Run(request, &pState->result, &pState->progress, pCancel);
        *pMessage = ArchiveSummary(pState->rc, pState->result);
        return pState->rc == ARCHIVE_OK;
    };
    m_pJob = new CEvidenceJob(&m_window, LoadLangString(IDS_ARCHIVE_TITLE_KO, IDS_ARCHIVE_TITLE_EN),
                              LoadLangString(IDS_ARCHIVE_NOTE_KO, IDS_ARCHIVE_NOTE_EN), work, nProgressDelayMs);
    // Both callbacks run on each poll on the window's thread and read pState->progress while Run
    // fills it.
    m_pJob->SetStatus(
        [pState] {
            const CArchiveProgress& progress = pState->progress;
            return ProgressText(progress.m_nFilesDone, progress.m_nFilesTotal, progress.m_llBytesDone,
                                       progress.m_llBytesTotal, QDateTime::currentMSecsSinceEpoch() - pState->llStartMs);
        },
        [pState] {
            // Bytes done over bytes total, e.g. 30 MB of 120 MB fills a quarter of the bar. The
            // share stays 0 until the total is known.
            const std::int64_t llTotal = pState->progress.m_llBytesTotal;
            return llTotal > 0 ? static_cast<double>(pState->progress.m_llBytesDone) / static_cast<double>(llTotal) : 0.0;
        });
    // Runs once on the window's thread: it prints the summary, refreshes the marks whatever the
    // outcome, then shows one message. A success shows the copied and skipped counts. Any other
    // result shows a reason with the copied, skipped and not-copied counts.
    QObject::connect(m_pJob, &CEvidenceJob::Finished, &m_window, [this, pState] {
        std::printf("%s\n", ArchiveSummary(pState->rc, pState->result).c_str());
        MarkRows();
        const CArchiveResult& result = pState->result;
        const QString strFolder = QFile::decodeName(QByteArray::fromStdString(result.m_strArchiveFolder));
        if (pState->rc == ARCHIVE_OK) {
            ShowMessageBox(&m_window,
                           LoadLangString(IDS_ARCHIVE_DONE_KO, IDS_ARCHIVE_DONE_EN)
                               .arg(strFolder, QString::number(result.m_arrCopied.size()),
                                    QString::number(result.m_arrSkipped.size())),
                           LoadLangString(IDS_ARCHIVE_SAVE_CARD_KO, IDS_ARCHIVE_SAVE_CARD_EN), MB_OK);
            return;
        }
        // A no-space result that names no failed file shows the needed and free megabytes. One
        // that names a file falls through to the archiver's own error text, as any other result
        // does.
        QString strWhy;
        if (pState->rc == ARCHIVE_CANCELLED)
            strWhy = LoadLangString(IDS_ARCHIVE_CANCELLED_KO, IDS_ARCHIVE_CANCELLED_EN);
        else if (pState->rc == ARCHIVE_NO_SPACE && result.m_strFailedFile.empty())
            strWhy = LoadLangString(IDS_ARCHIVE_NO_SPACE_KO, IDS_ARCHIVE_NO_SPACE_EN)
                         .arg(Megabytes(result.m_llBytesNeeded), Megabytes(result.m_llBytesFree));
        else if (pState->rc == ARCHIVE_NO_CARD)
            strWhy = LoadLangString(IDS_ARCHIVE_CARD_UNREADABLE_KO, IDS_ARCHIVE_CARD_UNREADABLE_EN);
        else
            strWhy = QFile::decodeName(QByteArray::fromStdString(result.m_strError));
        ShowMessageBox(&m_window,
                       LoadLangString(IDS_ARCHIVE_STOPPED_KO, IDS_ARCHIVE_STOPPED_EN)
                           .arg(strWhy, strFolder, QString::number(result.m_arrCopied.size()),
                                QString::number(result.m_arrSkipped.size()),
                                QString::number(result.m_arrNotCopied.size())),
                       LoadLangString(IDS_ARCHIVE_SAVE_CARD_KO, IDS_ARCHIVE_SAVE_CARD_EN), MB_OK | MB_ICONWARNING);
    });
}
