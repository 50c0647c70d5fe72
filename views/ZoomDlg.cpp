/*
 * Shows a magnified patch of the screen around the pointer. A precise timer, started in the
 * constructor, calls Magnify every kRefreshMs. Magnify copies the primary screen, cuts out the
 * window's size divided by m_nZoom around the pointer, and stores it in m_imgSource for paintEvent
 * to stretch. A null or all-black copy switches to the owner's content through m_fnGrabContent.
 * Every way out (Esc, done, close, destruction) goes through StopTimer.
 */
#include "views/ZoomDlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kDefaultWidth = 425;
constexpr int kDefaultHeight = 330;
const QColor kOwnAreaGrey(150, 150, 150);
} // namespace

CZoomDlg::CZoomDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Zoom"));
    m_strNoScreen = QStringLiteral("The screen cannot be copied in this session, so there is nothing to magnify.");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kDefaultWidth, kDefaultHeight);
    std::printf("OnInitDialog()\n");
    std::fflush(stdout);
    m_nTimerId = startTimer(kRefreshMs, Qt::PreciseTimer);
}

CZoomDlg::~CZoomDlg()
{
    std::printf("OnDestroy()\r\n");
    std::fflush(stdout);
    StopTimer();
}

void CZoomDlg::MoveWindow(int x, int y, int nWidth, int nHeight)
{
    // A size below 1 is raised to 1, so the source size worked out in Magnify never starts from
    // zero.
    setFixedSize(std::max(nWidth, 1), std::max(nHeight, 1));
    move(x, y);
}

void CZoomDlg::StopTimer()
{
    // Zero means no timer. StopTimer can run several times in one dismissal (Esc, then done, close
    // and the destructor), and this check makes the later calls do nothing.
    if (m_nTimerId != 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
}

QPixmap CZoomDlg::GrabScreen(QScreen* pScreen)
{
    return pScreen->grabWindow(0);
}

QRect CZoomDlg::SourceRect(const QPoint& pointer, int sw, int sh, const QSize& bounds)
{
    // With pointer (1900, 500), sw 212, sh 165 and bounds 1920×1080: x = 1794, and 1794 + 212 >
    // 1920 moves it to 1708; y = 418 stays.
    int x = pointer.x() - sw / 2;
    int y = pointer.y() - sh / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + sw > bounds.width())
        x = bounds.width() - sw;
    if (y + sh > bounds.height())
        y = bounds.height() - sh;
    // When sw is wider than the bounds, the right-edge shift makes x negative. The clamp puts it
    // back at 0, so the rectangle then runs past the right side.
    return QRect(std::max(x, 0), std::max(y, 0), sw, sh);
}

// A copy the session refuses comes back null, or (an X server inside a Wayland desktop) black.
static bool IsBlank(const QImage& img)
{
    // Alpha is ignored. The first pixel that is not black ends the scan, so only a wholly black
    // copy costs a full pass.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

void CZoomDlg::Magnify()
{
    if (!isVisible())
        return;
    const int w = width();
    const int h = height();
    // With the default 425×330 window and zoom 2, the source is 212×165. A zoom below 1 is divided
    // as 1.
    const int sw = std::max(w / std::max(m_nZoom, 1), 1);
    const int sh = std::max(h / std::max(m_nZoom, 1), 1);
    QScreen* pScreen = QGuiApplication::primaryScreen();
    // A zoom of 0 or less, or no primary screen, leaves the shot null, and no copy is taken.
    const QPixmap shot = pScreen && m_nZoom > 0 ? GrabScreen(pScreen) : QPixmap();
    QImage part;
    if (!shot.isNull()) {
        const QRect screen = pScreen->geometry();
        // Pointer and this window in the screen's own coordinates.
        const QPoint pointer = QCursor::pos(pScreen) - screen.topLeft();
        const QRect ownArea(mapToGlobal(QPoint(0, 0)) - screen.topLeft(), size());
        const QRect source = SourceRect(pointer, sw, sh, screen.size());
        // Only the source part is copied out; the grey goes where this window overlaps it, so
        // the window never magnifies its own picture.
        const qreal dpr = shot.devicePixelRatio();
        // This maps logical pixels to the copy's device pixels. At ratio 2, (0,418,212,165)
        // becomes (0,836,424,330).
        auto toDevice = [dpr](const QRect& r) {
            return QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr), qRound(r.height() * dpr));
        };
        part = shot.copy(toDevice(source)).toImage().convertToFormat(QImage::Format_RGB32);
        // With ratio 1, painter coordinates are the image's own pixels, which is what toDevice
        // yields for the grey fill.
        part.setDevicePixelRatio(1.0);
        const QRect overlap = ownArea.intersected(source);
        if (!overlap.isEmpty()) {
            QPainter painter(&part);
            painter.fillRect(toDevice(overlap.translated(-source.topLeft())), kOwnAreaGrey);
        }
    }
    // A black copy is taken for a refused one only where the owner's content can stand in.
    m_bContent = (part.isNull() || IsBlank(part)) && m_nZoom > 0 && MagnifyContent(sw, sh);
    // A black copy with no content to stand in is still shown as it is. Only a null copy without
    // content shows the text.
    m_bCaptureFailed = !m_bContent && part.isNull();
    if (!m_bContent && !part.isNull())
        m_imgSource = part;
    update();
}

bool CZoomDlg::MagnifyContent(int sw, int sh)
{
    if (!m_fnGrabContent)
        return false;
    QPoint pointer;
    const QImage content = m_fnGrabContent(&pointer);
    if (content.isNull())
        return false;
    // Bounds are in logical pixels. The source is capped at the content's size, so a small owner
    // is shown whole.
    const QSize bounds = content.size() / content.devicePixelRatio();
    const QRect source = SourceRect(pointer, std::min(sw, bounds.width()), std::min(sh, bounds.height()), bounds);
    const qreal dpr = content.devicePixelRatio();
    QImage part = content
                      .copy(QRect(qRound(source.x() * dpr), qRound(source.y() * dpr), qRound(source.width() * dpr),
                                  qRound(source.height() * dpr)))
                      .convertToFormat(QImage::Format_RGB32);
    part.setDevicePixelRatio(1.0);
    m_imgSource = part;
    return true;
}

void CZoomDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The text wins. Before the first picture the window is black; after that it shows the
    // stretched source.
    if (m_bCaptureFailed) {
        painter.fillRect(rect(), QColor(40, 40, 40));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         m_strNoScreen);
        return;
    }
    if (m_imgSource.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Nearest-pixel stretch, as a plain stretch copy does.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_imgSource);
}

void CZoomDlg::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() == m_nTimerId) {
        Magnify();
        return;
    }
    QDialog::timerEvent(pEvent);
}

void CZoomDlg::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        std::printf("VK_ESCAPE\n");
        std::fflush(stdout);
        // The timer stops before reject(), so no refresh runs while the dialog goes away.
        StopTimer();
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    default:
        QDialog::keyPressEvent(pEvent);
    }
}

void CZoomDlg::closeEvent(QCloseEvent* pEvent)
{
    StopTimer();
    QDialog::closeEvent(pEvent);
}

void CZoomDlg::done(int nResult)
{
    StopTimer();
    QDialog::done(nResult);
}
