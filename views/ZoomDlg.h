#pragma once
// The zoom window: a small tool window, kept above its owner, that shows the screen around the
// mouse pointer magnified m_nZoom times, refreshed every 40 ms. It has no controls. Dismissing it
// (close box, Esc or Enter) stops the refresh and deletes the window, so the owner should hold
// it in a QPointer and make a fresh one for the next use.
// Where the session does not let a program read the screen (Wayland; an X server inside a
// Wayland desktop, which hands out black), it magnifies its owner's own content instead.

#include <QDialog>
#include <QImage>

#include <functional>

class QScreen;

class CZoomDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 40;

    explicit CZoomDlg(QWidget* pParent = nullptr);
    ~CZoomDlg() override;

    // Places the window and fixes its size (it has no sizing border).
    void MoveWindow(int x, int y, int nWidth, int nHeight);

    // One refresh: copy the primary screen, grey out this window's own area on the copy, and
    // stretch the part around the pointer onto the whole window.
    void Magnify();

    bool IsRefreshing() const { return m_nTimerId != 0; }

    // The owner's own content for sessions whose screen cannot be read: fnGrab paints the owner
    // as the user sees it (its pictures and its child windows) and says where the pointer is
    // over it, in the same coordinates.
    using ContentSource = std::function<QImage(QPoint* pPointer)>;
    void SetContentSource(ContentSource fnGrab) { m_fnGrabContent = std::move(fnGrab); }
    // The text shown where neither the screen nor the owner's content can be read.
    void SetNoScreenText(const QString& strText) { m_strNoScreen = strText; }
    // The last refresh magnified the owner's content instead of the screen.
    bool IsMagnifyingContent() const { return m_bContent; }

    int m_nZoom = 2;

protected:
    // The whole primary screen; a null picture where the session does not allow a copy.
    virtual QPixmap GrabScreen(QScreen* pScreen);

    void timerEvent(QTimerEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void done(int nResult) override;

private:
    void StopTimer();
    // The source rectangle of size sw × sh around pointer, kept inside bounds.
    static QRect SourceRect(const QPoint& pointer, int sw, int sh, const QSize& bounds);
    bool MagnifyContent(int sw, int sh);

    int m_nTimerId = 0;
    QImage m_imgSource;         // the last source rectangle, painted stretched
    bool m_bCaptureFailed = false;
    bool m_bContent = false;
    ContentSource m_fnGrabContent;
    QString m_strNoScreen;
};
