#pragma once
// The window's evidence tools apart from the window: the clip span the marks give, the captioned
// still's name and caption, the fix shown at a time of a recording, and the job that runs an
// export off the window's thread with its progress dialog.

#include "evidence/ClipExport.h"
#include "media/TextData.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

// Length of the span exported around the position when no mark is set.
constexpr std::int64_t kDefaultClipMs = 10000;

// The span [from, to) the clip of a recording of durationMs takes: from the start mark to the end
// mark; a missing mark (negative) is kDefaultClipMs from the other one; without marks the
// kDefaultClipMs around the position. Clamped to the recording; false when nothing is left.
bool ClipSpan(std::int64_t positionMs, std::int64_t durationMs, std::int64_t startMarkMs, std::int64_t endMarkMs,
              std::int64_t* fromMs, std::int64_t* toMs);

// "QT350_YYYYMMDD_HHMMSS_front.jpg" of the picture at positionMs of a recording named in the
// camera's manner (its own clock, not the PC's); "QT350_<name>_front.jpg" for a name without a time.
QString StillName(const std::string& recordingName, std::int64_t positionMs);

// The valid fix on screen at positionMs of a recording: the last one read with a front picture at
// or before that time. False when there is none or the file cannot be read.
bool FixAtMs(const std::string& path, std::int64_t positionMs, CGPSData* fix);

// The caption's lines: the picture's date and time at the shown time zone, then the speed and
// the position (or noFix when there is no fix).
QStringList StillCaption(const std::string& recordingName, std::int64_t positionMs, const CGPSData* fix,
                         int utcOffsetMinutes, int speedUnit, const QString& noFix);
// Burns the lines into the bottom of the picture on a dark band, in a size that follows the
// picture's; returns the band's rectangle.
QRect BurnCaption(QImage* picture, const QStringList& lines);

// An export running on a thread of its own. The window polls it; it shows a progress dialog in
// the skin's colours, with a note and Cancel, once it has run longer than the delay.
class CEvidenceJob : public QObject {
    Q_OBJECT
public:
    // The work: reports its share done (0..1) through progress, stops soon after cancel is set,
    // and says what happened in message. True when it succeeded.
    using Work = std::function<bool(const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                                    std::string* message)>;

    CEvidenceJob(QWidget* pWindow, const QString& strTitle, const QString& strNote, Work work, int nProgressDelayMs);
    ~CEvidenceJob() override; // cancels and waits for the work

    bool IsDone() const { return m_bDone.load(); }
    bool Succeeded() const { return m_bOk; }
    bool WasCancelled() const { return m_bCancel.load(); }
    // What the work said, once done.
    QString Message() const { return m_strMessage; }
    void Cancel() { m_bCancel = true; }
    // A line under the bar, asked for on each poll on the window's thread (counts, speed, time
    // left); fnShare, when given, tells the bar's share instead of the work's progress reports.
    void SetStatus(std::function<QString()> fnStatus, std::function<double()> fnShare = {});
    // The progress dialog while shown, else null.
    QDialog* ProgressDialog() const { return m_pDialog; }

signals:
    // On the window's thread, once, after the work ends.
    void Finished();

private:
    void Poll();
    void ShowDialog();
    void AddStatusLine();

    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bDone{false};
    std::atomic<double> m_fProgress{0};
    bool m_bOk = false;
    bool m_bFinishedSent = false;
    std::string m_strWorkMessage;
    QString m_strMessage;
    QString m_strTitle;
    QString m_strNote;
    QWidget* m_pWindow;
    QTimer m_timerPoll;
    std::int64_t m_llStartMs = 0;
    int m_nProgressDelayMs;
    QPointer<QDialog> m_pDialog;
    QProgressBar* m_pBar = nullptr;
    std::function<QString()> m_fnStatus;
    std::function<double()> m_fnShare;
    QLabel* m_pStatus = nullptr;
    std::thread m_thread;
};

// The evidence tools' own state: the marks of one recording, the export running or last run and
// what the last clip export said. The window's handlers ask it and start their exports through it.
class CEvidenceTools {
public:
    // A mark at llMs of the recording strPath; another recording's marks are dropped first.
    void SetMark(const std::string& strPath, std::int64_t llMs, bool bEnd);
    // The mark of strPath, or -1.
    std::int64_t MarkMs(const std::string& strPath, bool bEnd) const;
    // The span E exports from strPath at llPositionMs (ClipSpan over its marks); nRate: pictures
    // a second, for the end mark's picture to be in the clip.
    bool Span(const std::string& strPath, std::int64_t llPositionMs, std::int64_t llDurationMs, int nRate,
              std::int64_t* pFromMs, std::int64_t* pToMs) const;

    // An export runs and has not ended.
    bool IsBusy() const { return m_pJob && !m_pJob->IsDone(); }
    // Starts an export in place of the last one.
    CEvidenceJob* StartJob(QWidget* pWindow, const QString& strTitle, const QString& strNote, CEvidenceJob::Work work);
    CEvidenceJob* Job() const { return m_pJob; }
    // Progress shows for exports longer than this.
    int ProgressDelayMs() const { return m_nProgressDelayMs; }
    void SetProgressDelayMs(int nMs) { m_nProgressDelayMs = nMs; }
    const CClipResult& LastClipResult() const { return m_lastClipResult; }
    void SetLastClipResult(const CClipResult& result) { m_lastClipResult = result; }

private:
    std::int64_t m_llMarkStartMs = -1;
    std::int64_t m_llMarkEndMs = -1;
    std::string m_strMarkPath;
    QPointer<CEvidenceJob> m_pJob;
    CClipResult m_lastClipResult;
    int m_nProgressDelayMs = 1000;
};
