// The zoom window on a real X server: a full-screen pattern whose every pixel tells its own
// coordinates, the pointer moved programmatically, and the window's picture read back from the
// screen.
#include "tests/support/QtTestMain.h"
#include "views/ZoomDlg.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QRgb kGrey = qRgb(150, 150, 150);

// R and G carry the low bytes of x and y, B their high nibbles. B stays below 150, so the grey
// of the window's own area never occurs in the pattern.
QRgb PatternAt(int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

std::optional<QPoint> Decode(QRgb p)
{
    if (p == kGrey)
        return std::nullopt;
    return QPoint(((qBlue(p) >> 4) << 8) | qRed(p), ((qBlue(p) & 15) << 8) | qGreen(p));
}

class CPatternWindow : public QWidget {
public:
    explicit CPatternWindow(const QRect& geometry)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          m_img(geometry.size(), QImage::Format_RGB32)
    {
        for (int y = 0; y < m_img.height(); ++y)
            for (int x = 0; x < m_img.width(); ++x)
                m_img.setPixel(x, y, PatternAt(x, y));
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_img); }

private:
    QImage m_img;
};

class ZoomDlg : public testing::Test {
protected:
    void SetUp() override
    {
        QT350_NEED_DISPLAY();
        m_pScreen = QGuiApplication::primaryScreen();
        ASSERT_NE(m_pScreen, nullptr);
        m_screen = m_pScreen->geometry();
        m_pPattern = std::make_unique<CPatternWindow>(m_screen);
        m_pPattern->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pPattern.get()));
        QTest::qWait(100);
    }

    void TearDown() override
    {
        if (m_pDlg)
            delete m_pDlg.data();
    }

    // A place on the screen by fractions of its size, so that the cases hold on any screen.
    QPoint At(double fx, double fy) const
    {
        return QPoint(static_cast<int>(m_screen.width() * fx), static_cast<int>(m_screen.height() * fy));
    }
    // The window's place in the lower right corner, clear of the pointer places the tests use.
    QPoint Corner() const { return QPoint(m_screen.width() - 425 - 40, m_screen.height() - 330 - 40); }

    CZoomDlg* Open(const QPoint& at) { return Open(at.x(), at.y()); }
    CZoomDlg* Open(int x, int y)
    {
        m_pDlg = new CZoomDlg;
        m_pDlg->MoveWindow(x, y, 425, 330);
        m_pDlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pDlg.data()));
        return m_pDlg.data();
    }

    // The window's picture as the screen shows it now.
    QImage Grab()
    {
        const QPoint at = m_pDlg->mapToGlobal(QPoint(0, 0)) - m_screen.topLeft();
        return m_pScreen->grabWindow(0, at.x(), at.y(), m_pDlg->width(), m_pDlg->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Sampled window pixels that do not show the source pixel a nearest stretch of
    // (x0, y0, w / 2, h / 2) puts there (to within one pixel), or, right of greyFromX (window
    // coordinates), the grey of the window's own area. The first few go to pstrReport.
    int CountMismatches(const QImage& img, int x0, int y0, int greyFromX, std::string* pstrReport)
    {
        const int w = m_pDlg->width(), h = m_pDlg->height();
        const int sw = w / 2, sh = h / 2;
        if (img.size() != QSize(w, h))
            return w * h;
        int nBad = 0;
        for (int j = 0; j < h; j += 7) {
            for (int i = 0; i < w; i += 7) {
                QRgb p = img.pixel(i, j);
                if (i >= greyFromX + 2) {
                    nBad += p != kGrey;
                    continue;
                }
                if (i >= greyFromX - 2)
                    continue;
                std::optional<QPoint> src = Decode(p);
                const int ex = x0 + (2 * i + 1) * sw / (2 * w);
                const int ey = y0 + (2 * j + 1) * sh / (2 * h);
                if (!src || std::abs(src->x() - ex) > 1 || std::abs(src->y() - ey) > 1) {
                    if (pstrReport && nBad < 5)
                        *pstrReport += "window pixel (" + std::to_string(i) + "," + std::to_string(j)
                                       + ") expected source (" + std::to_string(ex) + "," + std::to_string(ey)
                                       + "), shows " + (src ? std::to_string(src->x()) + "," + std::to_string(src->y())
                                                            : std::string("grey"))
                                       + "\n";
                    ++nBad;
                }
            }
        }
        return nBad;
    }

    // Moves the pointer and expects the window to show the magnified source soon: it refreshes
    // every 40 ms, and a window just shown needs a moment before the server has it in place.
    void ExpectMagnified(const QPoint& pointer, int x0, int y0, int greyFromX = 1 << 20)
    {
        QCursor::setPos(m_pScreen, pointer);
        QImage img;
        bool bShown = QTest::qWaitFor(
            [&] {
                img = Grab();
                return CountMismatches(img, x0, y0, greyFromX, nullptr) == 0;
            },
            3000);
        if (!bShown) {
            std::string strReport;
            int nBad = CountMismatches(img, x0, y0, greyFromX, &strReport);
            ADD_FAILURE() << nBad << " pixels wrong with the pointer at (" << pointer.x() << "," << pointer.y()
                          << "):\n"
                          << strReport;
        }
    }

    QScreen* m_pScreen = nullptr;
    QRect m_screen;
    std::unique_ptr<CPatternWindow> m_pPattern;
    QPointer<CZoomDlg> m_pDlg;
};

TEST_F(ZoomDlg, MagnifiesTheAreaAroundThePointerTwice)
{
    CZoomDlg* pDlg = Open(Corner());
    EXPECT_EQ(pDlg->windowTitle(), "Zoom");
    EXPECT_TRUE(pDlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(pDlg->IsRefreshing());
    const int sw = pDlg->width() / 2, sh = pDlg->height() / 2;
    const QPoint first = At(0.3, 0.37), second = At(0.45, 0.23);
    ExpectMagnified(first, first.x() - sw / 2, first.y() - sh / 2);
    // It follows the pointer.
    ExpectMagnified(second, second.x() - sw / 2, second.y() - sh / 2);
}

TEST_F(ZoomDlg, ClampsTheSourceAtTheScreenCorners)
{
    CZoomDlg* pDlg = Open(At(0.36, 0.28));
    const int sw = pDlg->width() / 2, sh = pDlg->height() / 2;
    ExpectMagnified(QPoint(0, 0), 0, 0);
    ExpectMagnified(QPoint(5, m_screen.height() / 2), 0, m_screen.height() / 2 - sh / 2);
    ExpectMagnified(QPoint(m_screen.width() - 1, m_screen.height() - 1), m_screen.width() - sw,
                    m_screen.height() - sh);
}

TEST_F(ZoomDlg, ShowsGreyWhereTheWindowItselfLies)
{
    const QPoint at = At(0.5, 0.33);
    CZoomDlg* pDlg = Open(at);
    const int sw = pDlg->width() / 2, sh = pDlg->height() / 2;
    // Pointer on the window's left edge: the left half of the source is pattern, the right half
    // is the window, which shows as grey.
    const QPoint pointer(at.x(), at.y() + pDlg->height() / 2);
    const int x0 = pointer.x() - sw / 2;
    ExpectMagnified(pointer, x0, pointer.y() - sh / 2, (at.x() - x0) * 2);
    // Pointer in the middle: grey all over.
    ExpectMagnified(QPoint(at.x() + pDlg->width() / 2, at.y() + pDlg->height() / 2), 0, 0, -10);
}

TEST_F(ZoomDlg, DismissalDestroysTheWindowAndAFreshOneWorks)
{
    const struct {
        const char* szHow;
        std::function<void(CZoomDlg*)> dismiss;
    } ways[] = {
        {"Esc", [](CZoomDlg* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"Enter", [](CZoomDlg* p) { QTest::keyClick(p, Qt::Key_Return); }},
        {"close box", [](CZoomDlg* p) { p->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.szHow);
        CZoomDlg* pDlg = Open(Corner());
        const QPoint pointer = At(0.2, 0.3);
        ExpectMagnified(pointer, pointer.x() - pDlg->width() / 4, pointer.y() - pDlg->height() / 4);
        way.dismiss(pDlg);
        EXPECT_TRUE(m_pDlg.isNull() || !m_pDlg->IsRefreshing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_pDlg.isNull(); }, 2000)) << "window not destroyed";
    }
    // A fresh window refreshes again.
    CZoomDlg* pDlg = Open(Corner());
    EXPECT_TRUE(pDlg->IsRefreshing());
    const QPoint pointer = At(0.26, 0.65);
    ExpectMagnified(pointer, pointer.x() - pDlg->width() / 4, pointer.y() - pDlg->height() / 4);
}

class CNoCaptureZoomDlg : public CZoomDlg {
protected:
    QPixmap GrabScreen(QScreen*) override { return QPixmap(); }
};

TEST_F(ZoomDlg, SaysSoWhereTheScreenCannotBeCopied)
{
    m_pDlg = new CNoCaptureZoomDlg;
    m_pDlg->MoveWindow(Corner().x(), Corner().y(), 425, 330);
    m_pDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pDlg.data()));
    QCursor::setPos(m_pScreen, At(0.2, 0.3));
    int nLight = 0, nDark = 0;
    const bool bShown = QTest::qWaitFor(
        [&] {
            QImage img = Grab();
            nLight = nDark = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    int v = qGray(img.pixel(x, y));
                    nLight += v > 200;
                    nDark += v > 20 && v < 60;
                }
            return nLight > 100 && nDark > img.width() * img.height() / 2;
        },
        3000);
    EXPECT_TRUE(bShown);
    EXPECT_GT(nLight, 100) << "no message text";
    EXPECT_GT(nDark, 425 * 330 / 2) << "no message background";
}

} // namespace

namespace {

TEST_F(ZoomDlg, MagnifiesTheOwnersOwnContentWhereTheScreenCannotBeCopied)
{
    // The owner's picture, pattern-coded like the screen, and the pointer near its right edge:
    // the source stays inside the owner's picture.
    QImage content(975, 635, QImage::Format_RGB32);
    for (int y = 0; y < content.height(); ++y)
        for (int x = 0; x < content.width(); ++x)
            content.setPixel(x, y, PatternAt(x, y));
    auto* pDlg = new CNoCaptureZoomDlg;
    m_pDlg = pDlg;
    pDlg->SetContentSource([&content](QPoint* pPointer) {
        *pPointer = QPoint(960, 300);
        return content;
    });
    pDlg->MoveWindow(Corner().x(), Corner().y(), 425, 330);
    pDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDlg));
    const int sw = pDlg->width() / 2, sh = pDlg->height() / 2;
    const int x0 = content.width() - sw, y0 = 300 - sh / 2;
    std::string strReport;
    const bool bShown = QTest::qWaitFor([&] { return CountMismatches(Grab(), x0, y0, 1 << 20, nullptr) == 0; }, 3000);
    if (!bShown)
        CountMismatches(Grab(), x0, y0, 1 << 20, &strReport);
    EXPECT_TRUE(bShown) << strReport;
    EXPECT_TRUE(pDlg->IsMagnifyingContent());
}

} // namespace
