// The main window's evidence tools: clip export between marks, the captioned still and the
// track export. Exports run on a thread of their own (app/EvidenceTools.h); the window stays live.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "app/EvidenceTools.h"
#include "platform/FileDialog.h"
#include "evidence/ClipExport.h"
#include "evidence/Track.h"
#include "library/DisplayUnits.h"
#include "library/RecordingTrips.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// Formats minutes:seconds.milliseconds, so 125 432 ms becomes "02:05.432". Minutes do not wrap at
// an hour: 3 725 000 ms becomes "62:05.000".
QString MsText(std::int64_t ms)
{
    return QString::asprintf("%02d:%02d.%03d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
                             static_cast<int>(ms % 1000));
}

// Only '/' counts as a separator. A path without one is returned whole.
std::string FileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

// Warns and returns true while an export job runs. Every export entry point returns on true, so
// only one job runs at a time.
bool CSamplePlayerDlg::EvidenceBusy()
{
    if (!m_evidence.IsBusy())
        return false;
    ShowMessageBox(this, LoadLangString(IDS_EXPORT_RUNNING_KO, IDS_EXPORT_RUNNING_EN), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONWARNING);
    return true;
}

void CSamplePlayerDlg::OnEvidenceSetMark(bool bEnd)
{
    if (HasPictureOnScreen())
        m_evidence.SetMark(m_player.GetPath(), m_player.GetPositionMs(), bEnd);
}

// Passes the open recording's path, position, duration and channel 0's frame rate. It is false
// with no picture on screen.
bool CSamplePlayerDlg::EvidenceSpan(std::int64_t* pFromMs, std::int64_t* pToMs)
{
    return HasPictureOnScreen() && m_evidence.Span(m_player.GetPath(), m_player.GetPositionMs(), m_player.m_nDurationMs.load(),
                                                   m_player.GetFrameRate(0), pFromMs, pToMs);
}

void CSamplePlayerDlg::OnEvidenceExportClip()
{
    std::int64_t llFrom = 0, llTo = 0;
    if (EvidenceSpan(&llFrom, &llTo))
        ExportRecordings({m_player.GetPath()}, llFrom, llTo);
}

void CSamplePlayerDlg::OnEvidenceExportShared()
{
    std::int64_t llFrom = 0, llTo = 0;
    if (EvidenceSpan(&llFrom, &llTo))
        ExportRecordings({m_player.GetPath()}, llFrom, llTo, true);
}

// The default name comes from the first source's base name. A chosen "clip" becomes "clip.mp4",
// while "clip.MP4" is kept as it is. pResult and pCode are shared so the Finished handler on this
// thread reads what the worker wrote.
void CSamplePlayerDlg::ExportRecordings(const std::vector<std::string>& arrSources, std::int64_t llFromMs,
                                        std::int64_t llToMs, bool bShare)
{
    if (arrSources.empty() || EvidenceBusy())
        return;
    QString strName = QString::fromLatin1(bShare ? "QT350_%1_shared.mp4" : "QT350_%1.mp4")
                          .arg(QFileInfo(Decoded(arrSources.front())).completeBaseName());
    QString strChosen = AskSaveFileName(this, strName, QStringLiteral("MP4 (*.mp4)|*.mp4||"), SaveDialogFolder());
    if (strChosen.isEmpty())
        return;
    if (!strChosen.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive))
        strChosen += QStringLiteral(".mp4");
    if (!MayReplace(strChosen))
        return;

    CClipRequest request;
    request.m_arrSources = arrSources;
    request.m_llFromMs = llFromMs;
    request.m_llToMs = llToMs;
    request.m_strOutPath = QFile::encodeName(strChosen).toStdString();
    request.m_bShare = bShare;
    request.m_nUtcOffsetMinutes = GetDisplayUnits().m_nUtcOffsetMinutes;
    request.m_bMph = GetDisplayUnits().m_eSpeedUnit == SPEED_UNIT_MPH;
    auto pResult = std::make_shared<CClipResult>();
    auto pCode = std::make_shared<EClipExportResult>(CLIP_EXPORT_OK);
    CEvidenceJob::Work work = [request, pResult, pCode](const std::function<void(double)>& progress,
                                                         const std::atomic<bool>* cancel, std::string*) {
        *pCode = CClipExporter().Export(request, pResult.get(), progress, cancel);
        return *pCode == CLIP_EXPORT_OK;
    };
    // Any end at or above INT64_MAX / 2 counts as "to the end", which is what the list's
    // whole-recording exports pass.
    const QString strTo = llToMs >= INT64_MAX / 2 ? LoadLangString(IDS_CLIP_TO_END_KO, IDS_CLIP_TO_END_EN) : MsText(llToMs);
    // Only a span of the marks or the position starts at a key picture before it; whole
    // recordings start at their first picture, and the shared video at the start itself.
    const bool bWhole = llFromMs == 0 && llToMs >= INT64_MAX / 2;
    // A shared export takes this note even when it covers the whole recording. The English string
    // is loaded as id + 1, so each English id must follow its Korean one.
    const unsigned int nNote = bShare ? IDS_SHARED_NOTE_KO : bWhole ? IDS_WHOLE_NOTE_KO : IDS_CLIP_NOTE_KO;
    const QString strNote = LoadLangString(nNote, nNote + 1).arg(QFileInfo(strChosen).fileName(), MsText(llFromMs), strTo);
    const unsigned int nSaved = bShare ? IDS_SHARED_SAVED_KO : bWhole ? IDS_WHOLE_SAVED_KO : IDS_CLIP_SAVED_KO;
    CEvidenceJob* pJob = m_evidence.StartJob(this, LoadLangString(IDS_EXPORT_TITLE_KO, IDS_EXPORT_TITLE_EN), strNote, std::move(work));
    // The last clip result is stored whatever the outcome. The saved message shows the start and
    // end the exporter reports, which can differ from the marks.
    connect(pJob, &CEvidenceJob::Finished, this, [this, pResult, pCode, strChosen, nSaved] {
        m_evidence.SetLastClipResult(*pResult);
        if (*pCode == CLIP_EXPORT_OK)
            ShowMessageBox(this, LoadLangString(nSaved, nSaved + 1).arg(strChosen, MsText(pResult->m_llStartMs), MsText(pResult->m_llEndMs)),
                           LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONINFORMATION);
        else if (*pCode == CLIP_EXPORT_CANCELLED)
            ShowMessageBox(this, LoadLangString(IDS_EXPORT_CANCELLED_KO, IDS_EXPORT_CANCELLED_EN), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONINFORMATION);
        else
            ShowMessageBox(this, LoadLangString(IDS_EXPORT_FAILED_KO, IDS_EXPORT_FAILED_EN).arg(QString::fromStdString(pResult->m_strError)),
                           LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONERROR);
    });
}

std::vector<std::string> CSamplePlayerDlg::TripOfRow(int nRow)
{
    return m_study.TripOfRow(nRow);
}

// Whether it was playing is read from the Pause button before pausing. Playback resumes only if it
// was playing and a recording is still open when the dialog work ends.
void CSamplePlayerDlg::OnEvidenceStill()
{
    if (!HasPictureOnScreen())
        return;
    const bool bPlaying = m_btnPause.isVisible();
    m_player.Pause();
    const std::string strPath = m_player.GetPath();
    // The decoder's picture at its recorded size, losslessly, for the caption to go on. Taken
    // first: the capture waits for the reader's step, so the position read after it is the
    // time of the picture captured.
    QTemporaryDir temp;
    // The BMP goes in a temporary folder that is removed when temp goes out of scope.
    const QString strRaw = temp.path() + QStringLiteral("/front.bmp");
    QImage picture;
    if (temp.isValid() && m_player.Capture(0, QFile::encodeName(strRaw).constData()))
        picture.load(strRaw);
    const std::int64_t llPosition = m_player.GetPositionMs();
    if (picture.isNull()) {
        ShowMessageBox(this, LoadLangString(IDS_NOT_SAVED_KO, IDS_NOT_SAVED_EN).arg(StillName(FileName(strPath), llPosition)), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONERROR);
    } else {
        CGPSData fix;
        const bool bFix = FixAtMs(strPath, llPosition, &fix);
        // The caption is burned in before the save dialog. Without a GPS fix, the no-fix text is
        // passed in place of a fix.
        BurnCaption(&picture, StillCaption(FileName(strPath), llPosition, bFix ? &fix : nullptr,
                                           GetDisplayUnits().m_nUtcOffsetMinutes, GetDisplayUnits().m_eSpeedUnit,
                                           LoadLangString(IDS_NO_GPS_FIX_KO, IDS_NO_GPS_FIX_EN)));
        QString strChosen = AskSaveFileName(this, StillName(FileName(strPath), llPosition),
                                            QStringLiteral("jpeg file (*.jpg)|*.jpg||"), SaveDialogFolder());
        if (!strChosen.isEmpty()) {
            // Both .jpg and .jpeg are kept as they are; any other name gets ".jpg".
            if (!strChosen.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) &&
                !strChosen.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
                strChosen += QStringLiteral(".jpg");
            const bool bWrite = MayReplace(strChosen);
            QSaveFile file(strChosen);
            // A declined replacement writes nothing and shows no error. QSaveFile replaces the
            // target only on commit, so a failed save leaves any existing file as it was.
            if (bWrite && !(file.open(QIODevice::WriteOnly) && picture.save(&file, "JPEG", 95) && file.commit()))
                ShowMessageBox(this, LoadLangString(IDS_NOT_SAVED_KO, IDS_NOT_SAVED_EN).arg(strChosen), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONERROR);
        }
    }
    if (bPlaying && IsPlayerOpen())
        m_player.Play();
}

void CSamplePlayerDlg::OnEvidenceTrack()
{
    if (HasPictureOnScreen())
        ExportTrack({m_player.GetPath()});
}

// "trip.KML" is written as KML, while "trip.txt" becomes "trip.txt.gpx" and is written as GPX.
// pFixes totals the fixes from all sources for the saved message.
void CSamplePlayerDlg::ExportTrack(const std::vector<std::string>& arrSources)
{
    if (arrSources.empty() || EvidenceBusy())
        return;
    const QString strName = QStringLiteral("QT350_%1.gpx").arg(QFileInfo(Decoded(arrSources.front())).completeBaseName());
    QString strChosen = AskSaveFileName(this, strName, QStringLiteral("GPX 1.1 (*.gpx)|*.gpx|KML (*.kml)|*.kml||"),
                                        SaveDialogFolder());
    if (strChosen.isEmpty())
        return;
    // The chosen name's extension says which; any other gets ".gpx".
    const bool bKml = strChosen.endsWith(QStringLiteral(".kml"), Qt::CaseInsensitive);
    if (!bKml && !strChosen.endsWith(QStringLiteral(".gpx"), Qt::CaseInsensitive))
        strChosen += QStringLiteral(".gpx");
    if (!MayReplace(strChosen))
        return;
    auto pFixes = std::make_shared<int>(0);
    CEvidenceJob::Work work = [arrSources, strChosen, bKml, pFixes](const std::function<void(double)>& progress,
                                                                   const std::atomic<bool>* cancel, std::string* message) {
        std::vector<CTrackSegment> segments;
        for (std::size_t i = 0; i < arrSources.size(); ++i) {
            // Cancel is checked before each source. A source that cannot be read stops the whole
            // export with that source's message.
            if (cancel->load())
                return false;
            CTrackSegment segment;
            if (!ReadRecordingTrack(arrSources[i], &segment, message))
                return false;
            *pFixes += static_cast<int>(segment.m_arrFixes.size());
            segments.push_back(std::move(segment));
            // With 4 sources, progress reads 0.25, 0.5, 0.75 and then 1.
            progress(static_cast<double>(i + 1) / static_cast<double>(arrSources.size()));
        }
        const std::string text = bKml ? MakeKmlText(segments, "QT350 recordings") : MakeGpxText(segments, "qt350-viewer");
        QSaveFile file(strChosen);
        // A short write or a failed commit reports the file's error string.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !file.commit()) {
            *message = file.errorString().toStdString();
            return false;
        }
        return true;
    };
    CEvidenceJob* pJob = m_evidence.StartJob(this, LoadLangString(IDS_EXPORT_TITLE_KO, IDS_EXPORT_TITLE_EN), QFileInfo(strChosen).fileName(), std::move(work));
    connect(pJob, &CEvidenceJob::Finished, this, [this, pJob, strChosen, pFixes] {
        if (pJob->Succeeded())
            ShowMessageBox(this, LoadLangString(IDS_TRACK_SAVED_KO, IDS_TRACK_SAVED_EN).arg(strChosen).arg(*pFixes), LoadResString(IDS_APP_TITLE),
                           MB_OK | MB_ICONINFORMATION);
        else if (pJob->WasCancelled())
            ShowMessageBox(this, LoadLangString(IDS_EXPORT_CANCELLED_KO, IDS_EXPORT_CANCELLED_EN), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONINFORMATION);
        else
            ShowMessageBox(this, LoadLangString(IDS_NOT_SAVED_KO, IDS_NOT_SAVED_EN).arg(strChosen + QStringLiteral(": ") + pJob->Message()), LoadResString(IDS_APP_TITLE),
                           MB_OK | MB_ICONERROR);
    });
}

void CSamplePlayerDlg::AddEvidencePaneEntries(QMenu& menu)
{
    if (!HasPictureOnScreen())
        return;
    // The span is read once to label both export entries. Without a span, they still show the
    // values set above, 00:00.000, but are disabled.
    std::int64_t llFrom = 0, llTo = 0;
    const bool bSpan = EvidenceSpan(&llFrom, &llTo);
    QAction* pClip = menu.addAction(LoadLangString(IDS_EXPORT_CLIP_KO, IDS_EXPORT_CLIP_EN).arg(MsText(llFrom), MsText(llTo)) + QStringLiteral("\tE"),
                                    this, [this] { OnEvidenceExportClip(); });
    pClip->setEnabled(bSpan);
    QAction* pShared = menu.addAction(LoadLangString(IDS_EXPORT_SHARED_KO, IDS_EXPORT_SHARED_EN).arg(MsText(llFrom), MsText(llTo)), this,
                                      [this] { OnEvidenceExportShared(); });
    pShared->setEnabled(bSpan);
    menu.addAction(LoadLangString(IDS_MARK_START_KO, IDS_MARK_START_EN) + QStringLiteral("\tI"), this, [this] { OnEvidenceSetMark(false); });
    menu.addAction(LoadLangString(IDS_MARK_END_KO, IDS_MARK_END_EN) + QStringLiteral("\tO"), this, [this] { OnEvidenceSetMark(true); });
    menu.addAction(LoadLangString(IDS_CAPTIONED_STILL_KO, IDS_CAPTIONED_STILL_EN) + QStringLiteral("\tS"), this, [this] { OnEvidenceStill(); });
    menu.addAction(LoadLangString(IDS_EXPORT_TRACK_KO, IDS_EXPORT_TRACK_EN) + QStringLiteral("\tT"), this, [this] { OnEvidenceTrack(); });
    menu.addSeparator();
}

void CSamplePlayerDlg::AddEvidenceListEntries(QMenu& menu, int nRow)
{
    const QByteArray strPath = m_listFilename.GetItemPath(nRow);
    if (nRow < 0 || strPath.isEmpty())
        return;
    // A trip row (key G) stands for its whole trip.
    menu.addAction(LoadLangString(IDS_EXPORT_RECORDING_KO, IDS_EXPORT_RECORDING_EN), this, [this, strPath, nRow] {
        // From 0 to INT64_MAX counts as a whole-recording export, so it takes the whole-recording
        // note and "to the end" text. The path is copied when the menu is built.
        ExportRecordings(IsTripRows() ? TripOfRow(nRow) : std::vector<std::string>{strPath.toStdString()}, 0, INT64_MAX);
    });
    menu.addAction(LoadLangString(IDS_EXPORT_TRIP_KO, IDS_EXPORT_TRIP_EN), this, [this, nRow] { ExportRecordings(TripOfRow(nRow), 0, INT64_MAX); });
    menu.addAction(LoadLangString(IDS_EXPORT_TRIP_TRACK_KO, IDS_EXPORT_TRIP_TRACK_EN), this, [this, nRow] { ExportTrack(TripOfRow(nRow)); });
}
