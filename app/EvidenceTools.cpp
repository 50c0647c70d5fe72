/*
 * Computes the evidence helpers and runs exports off the window's thread. ClipSpan and
 * CEvidenceTools::Span turn marks into a clip span. StillName, StillCaption and BurnCaption name
 * and caption a still, and FixAtMs finds the fix on screen at a time. CEvidenceJob runs its work
 * on a thread of its own while a 50 ms timer on the window's thread polls it. The timer shows the
 * progress dialog after the delay, and once the work is done it joins the thread, removes the
 * dialog and emits Finished once. CEvidenceTools keeps one recording's marks and the current job,
 * and deletes the previous job when a new one starts.
 */
#include "app/EvidenceTools.h"
#include "app/AppStrings.h"

#include "evidence/Track.h"
#include "library/DisplayUnits.h"
#include "library/ResString.h"
#include "library/RecordingTrips.h"
#include "media/AVIExtractor.h"
#include "media/MediaParser.h"
#include "media/PictureTime.h"
#include "resources/WindowControls.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

// Worked cases: marks 30000 and 20000 are swapped to [20000, 30000). A start mark of 5000 alone
// gives [5000, 15000). With no marks at position 3000 the span is [-2000, 8000), clamped to [0,
// 8000). A duration of 0 or less skips the upper clamp. The result is false when nothing is left,
// e.g. a start mark of 5000 in a 4000 ms recording.
bool ClipSpan(std::int64_t positionMs, std::int64_t durationMs, std::int64_t startMarkMs, std::int64_t endMarkMs,
              std::int64_t* fromMs, std::int64_t* toMs)
{
    std::int64_t from, to;
    if (startMarkMs >= 0 && endMarkMs >= 0) {
        from = std::min(startMarkMs, endMarkMs);
        to = std::max(startMarkMs, endMarkMs);
    } else if (startMarkMs >= 0) {
        from = startMarkMs;
        to = startMarkMs + kDefaultClipMs;
    } else if (endMarkMs >= 0) {
        from = endMarkMs - kDefaultClipMs;
        to = endMarkMs;
    } else {
        from = positionMs - kDefaultClipMs / 2;
        to = positionMs + kDefaultClipMs / 2;
    }
    from = std::max<std::int64_t>(from, 0);
    if (durationMs > 0)
        to = std::min(to, durationMs);
    *fromMs = from;
    *toMs = to;
    return to > from;
}

// A name without a time gives its stem before the last dot, or the whole name when there is no
// dot. Otherwise the whole seconds of the position are added to the name's time, and the result is
// formatted as UTC so no zone shift applies. For example, 90500 ms adds 90 s. A negative position
// counts as 0.
QString StillName(const std::string& recordingName, std::int64_t positionMs)
{
    std::int64_t seconds = 0;
    if (!RecordingNameTime(recordingName, &seconds)) {
        const std::size_t dot = recordingName.find_last_of('.');
        return QStringLiteral("QT350_%1_front.jpg").arg(QString::fromStdString(recordingName.substr(0, dot)));
    }
    // The name's time is the camera's own clock, read zone-less; the picture's time follows it.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds + std::max<std::int64_t>(positionMs, 0) / 1000, Qt::UTC);
    return QStringLiteral("QT350_%1_front.jpg").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// Reads the file's chunks in order, counting front pictures, and stops at the first front picture
// past the one shown at positionMs. Text chunks up to that point, including those after the shown
// picture, can supply the fix, and the last valid one wins. A failed open returns false.
bool FixAtMs(const std::string& path, std::int64_t positionMs, CGPSData* fix)
{
    CAVIExtractor reader;
    if (reader.Open(path.c_str(), nullptr) == 0)
        return false;
    // A rate of 0 or less is raised to 1 before it reaches PictureAtMs.
    const int rate = std::max(reader.GetFrameRate(0), 1);
    const std::int64_t target = PictureAtMs(positionMs, rate); // the front picture shown
    std::vector<char> buffer(1048576 + 1);
    std::int64_t fronts = 0;
    bool found = false;
    for (;;) {
        char id[4];
        int size = static_cast<int>(buffer.size()) - 1;
        // A negative result ends the scan, whether at the file's end or on a read error.
        if (reader.ReadChunk(id, buffer.data(), &size) < 0)
            break;
        const int kind = CAVIExtractor::ClassifyChunk(id);
        // ++fronts - 1 is this picture's zero-based index; with target 3, the fifth front chunk
        // has index 4 and stops the scan.
        if (kind == PACKET_FRONT_VIDEO && ++fronts - 1 > target)
            break;
        CGPSData candidate;
        if (kind == PACKET_TEXT && ParseValidFix(buffer.data(), size, &candidate)) {
            *fix = candidate;
            found = true;
        }
    }
    return found;
}

// The time line: the name's camera seconds minus the camera's fixed offset give UTC, plus the
// position, shown in the chosen zone with a label. For example, -330 minutes gives "UTC-05:30".
// Without a time in the name the line falls back to the fix's time, then to the bare name. The
// second line is the speed, then the latitude and longitude to six decimals with N/S and E/W taken
// from their signs.
QStringList StillCaption(const std::string& recordingName, std::int64_t positionMs, const CGPSData* fix,
                         int utcOffsetMinutes, int speedUnit, const QString& noFix)
{
    QStringList lines;
    // The picture's time: the camera's clock in the name plus the position, shown in the chosen zone.
    std::int64_t cameraSeconds = 0;
    QString strZone = QStringLiteral("UTC%1%2:%3")
                          .arg(utcOffsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                          .arg(std::abs(utcOffsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                          .arg(std::abs(utcOffsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    if (RecordingNameTime(recordingName, &cameraSeconds)) {
        const std::int64_t utc = cameraSeconds - kCameraUtcOffsetMinutes * 60 + std::max<std::int64_t>(positionMs, 0) / 1000;
        lines << QString::fromStdString(LocalTimeText(utc, utcOffsetMinutes)) + QLatin1Char(' ') + strZone;
    } else if (fix && !FixTimeText(*fix, utcOffsetMinutes).empty()) {
        lines << QString::fromStdString(FixTimeText(*fix, utcOffsetMinutes)) + QLatin1Char(' ') + strZone;
    } else {
        lines << QString::fromStdString(recordingName);
    }
    if (fix) {
        const double latitude = fix->GetLatitude(), longitude = fix->GetLongitude();
        lines << QStringLiteral("%1   %2 %3  %4 %5")
                     .arg(QString::fromStdString(SpeedText(fix->GetSpeed(), static_cast<ESpeedUnit>(speedUnit))))
                     .arg(std::fabs(latitude), 0, 'f', 6)
                     .arg(latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'))
                     .arg(std::fabs(longitude), 0, 'f', 6)
                     .arg(longitude < 0 ? QLatin1Char('W') : QLatin1Char('E'));
    } else {
        lines << noFix;
    }
    return lines;
}

// The picture is converted to RGB32 first. The font is a twentieth of... no: a thirtieth of the
// picture's height, at least 12 px, e.g. 36 px for 1080 rows. The band is the line height times
// the line count plus a third of a line above and below, filled nearly opaque black across the
// full width. Text is indented two margins and the first baseline sits one margin plus the ascent
// below the band's top.
QRect BurnCaption(QImage* picture, const QStringList& lines)
{
    if (picture->format() != QImage::Format_RGB32)
        *picture = picture->convertToFormat(QImage::Format_RGB32);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(std::max(12, picture->height() / 30));
    const QFontMetrics metrics(font);
    const int nMargin = metrics.height() / 3;
    const int nBand = metrics.height() * static_cast<int>(lines.size()) + 2 * nMargin;
    const QRect band(0, picture->height() - nBand, picture->width(), nBand);
    QPainter painter(picture);
    painter.fillRect(band, QColor(0, 0, 0, 220));
    painter.setFont(font);
    painter.setPen(Qt::white);
    int y = band.top() + nMargin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(nMargin * 2, y, line);
        y += metrics.height();
    }
    return band;
}

// The thread starts at once. The progress callback only stores the share in an atomic for Poll to
// read. A delay of 0 or less shows the dialog right away instead of on a later poll.
CEvidenceJob::CEvidenceJob(QWidget* pWindow, const QString& strTitle, const QString& strNote, Work work,
                           int nProgressDelayMs)
    : QObject(pWindow), m_strTitle(strTitle), m_strNote(strNote), m_pWindow(pWindow),
      m_nProgressDelayMs(nProgressDelayMs)
{
    m_llStartMs = QDateTime::currentMSecsSinceEpoch();
    m_thread = std::thread([this, work = std::move(work)] {
        std::string message;
        const bool ok = work([this](double share) { m_fProgress = share; }, &m_bCancel, &message);
        m_strWorkMessage = message;
        m_bOk = ok;
        // The message and the result are written before m_bDone, so Poll reads them only after
        // seeing the work done.
        m_bDone = true; // published last: the window reads the rest only after it
    });
    connect(&m_timerPoll, &QTimer::timeout, this, &CEvidenceJob::Poll);
    m_timerPoll.start(50);
    if (m_nProgressDelayMs <= 0)
        ShowDialog();
}

// Deleting a running job sets cancel and blocks until the work returns. The dialog's QPointer is
// null if it was already removed.
CEvidenceJob::~CEvidenceJob()
{
    m_bCancel = true;
    if (m_thread.joinable())
        m_thread.join();
    delete m_pDialog;
}

// The dialog is built only once. The bar runs 0..1000, so a share of 0.375 shows as 375. A status
// line set earlier is added here, and Cancel only raises the flag while the dialog stays until the
// work ends.
void CEvidenceJob::ShowDialog()
{
    if (m_pDialog)
        return;
    m_pDialog = new QDialog(m_pWindow, Qt::Dialog | Qt::WindowTitleHint);
    m_pDialog->setWindowTitle(m_strTitle);
    const QPalette skin = SkinPalette();
    m_pDialog->setPalette(skin);
    m_pDialog->setAutoFillBackground(true);
    m_pDialog->setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }"
                                            "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 16px; }"
                                            "QPushButton:hover { background: %4; }"
                                            "QProgressBar { border: 1px solid %3; color: %2; text-align: center; background: %1; }"
                                            "QProgressBar::chunk { background: %4; }")
                                 .arg(skin.color(QPalette::Window).name(), skin.color(QPalette::ButtonText).name(),
                                      skin.color(QPalette::Light).name(), skin.color(QPalette::Highlight).name()));
    auto* pLayout = new QVBoxLayout(m_pDialog);
    auto* pNote = new QLabel(m_strNote, m_pDialog);
    pNote->setWordWrap(true);
    pLayout->addWidget(pNote);
    m_pBar = new QProgressBar(m_pDialog);
    m_pBar->setRange(0, 1000);
    m_pBar->setValue(static_cast<int>(m_fProgress.load() * 1000));
    pLayout->addWidget(m_pBar);
    AddStatusLine();
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    auto* pCancel = new QPushButton(m_pDialog);
    pCancel->setObjectName(QStringLiteral("cancel"));
    pCancel->setText(LoadLangString(IDS_FMT_CANCEL_KO, IDS_FMT_CANCEL_EN));
    pButtons->addWidget(pCancel);
    pLayout->addLayout(pButtons);
    connect(pCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    m_pDialog->setMinimumWidth(420);
    m_pDialog->show();
}

// When the dialog is already shown (a delay of 0), the line is added now; otherwise ShowDialog
// adds it later.
void CEvidenceJob::SetStatus(std::function<QString()> fnStatus, std::function<double()> fnShare)
{
    m_fnStatus = std::move(fnStatus);
    m_fnShare = std::move(fnShare);
    AddStatusLine();
}

// Under the bar, in a dialog shown before or after the status was set.
void CEvidenceJob::AddStatusLine()
{
    auto* pLayout = m_pDialog ? qobject_cast<QVBoxLayout*>(m_pDialog->layout()) : nullptr;
    // Nothing is added without a status callback or a shown dialog, and never a second line.
    if (!m_fnStatus || !pLayout || m_pStatus)
        return;
    m_pStatus = new QLabel(m_fnStatus(), m_pDialog);
    m_pStatus->setObjectName(QStringLiteral("status"));
    pLayout->insertWidget(pLayout->indexOf(m_pBar) + 1, m_pStatus);
}

// Once done, the poll stops the timer, joins the thread, and turns the work's message into a
// QString on the window's thread. It then removes the dialog and emits Finished. m_bFinishedSent
// keeps a queued timeout from emitting twice.
void CEvidenceJob::Poll()
{
    if (m_bDone.load()) {
        if (m_bFinishedSent)
            return;
        m_timerPoll.stop();
        if (m_thread.joinable())
            m_thread.join();
        m_strMessage = QString::fromStdString(m_strWorkMessage);
        delete m_pDialog;
        m_pDialog = nullptr;
        m_bFinishedSent = true;
        emit Finished();
        return;
    }
    // Before the work is done, the dialog appears once the delay has passed since construction.
    if (!m_pDialog && QDateTime::currentMSecsSinceEpoch() - m_llStartMs >= m_nProgressDelayMs)
        ShowDialog();
    if (m_pBar)
        m_pBar->setValue(static_cast<int>(m_fProgress.load() * 1000));
    if (m_pStatus)
        m_pStatus->setText(m_fnStatus());
    // A share callback's value is set after the work's own progress, so it is the share the bar
    // shows.
    if (m_pBar && m_fnShare)
        m_pBar->setValue(static_cast<int>(m_fnShare() * 1000));
}

// Marks belong to one recording at a time: marking another path resets both marks to -1 before the
// new one is set.
void CEvidenceTools::SetMark(const std::string& strPath, std::int64_t llMs, bool bEnd)
{
    if (strPath != m_strMarkPath) {
        m_strMarkPath = strPath;
        m_llMarkStartMs = m_llMarkEndMs = -1;
    }
    (bEnd ? m_llMarkEndMs : m_llMarkStartMs) = llMs;
}

std::int64_t CEvidenceTools::MarkMs(const std::string& strPath, bool bEnd) const
{
    if (strPath != m_strMarkPath)
        return -1;
    return bEnd ? m_llMarkEndMs : m_llMarkStartMs;
}

// With no end mark, or a rate of 0 or less, the end mark is passed to ClipSpan unchanged.
bool CEvidenceTools::Span(const std::string& strPath, std::int64_t llPositionMs, std::int64_t llDurationMs, int nRate,
                          std::int64_t* pFromMs, std::int64_t* pToMs) const
{
    const std::int64_t llStartMark = MarkMs(strPath, false);
    const std::int64_t llEndMark = MarkMs(strPath, true);
    // The end mark's picture is in the clip: the span ends where the picture after it begins.
    const std::int64_t llEndMs =
        llEndMark >= 0 && nRate > 0 ? PictureTimeMs(PictureAtMs(llEndMark, nRate) + 1, nRate) : llEndMark;
    return ClipSpan(llPositionMs, llDurationMs, llStartMark, llEndMs, pFromMs, pToMs);
}

// Deleting a previous job that is still running cancels it and waits for its work to return before
// the new one starts.
CEvidenceJob* CEvidenceTools::StartJob(QWidget* pWindow, const QString& strTitle, const QString& strNote,
                                       CEvidenceJob::Work work)
{
    delete m_pJob;
    m_pJob = new CEvidenceJob(pWindow, strTitle, strNote, std::move(work), m_nProgressDelayMs);
    return m_pJob;
}
