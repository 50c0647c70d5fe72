#pragma once
// The zoom window: a small always-on-top tool window that shows the screen around the mouse
// pointer magnified m_nZoom times, refreshed every 40 ms. It has no controls. Dismissing it
// (close box, Esc or Enter) stops the refresh and deletes the window, so the owner should hold
// it in a QPointer and make a fresh one for the next use.

#include <QDialog>
#include <QImage>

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

    int m_nTimerId = 0;
    QImage m_imgSource;         // the last source rectangle, painted stretched
    bool m_bCaptureFailed = false;
};
