#pragma once
// What the display server shows, for the window tests that check placement: on Wayland the
// compositor's own screenshot (weston-screenshooter; Weston runs with its debug protocols in
// scripts/services/wayland.sh), on X11 the X server's screen. Also finding a window's picture in
// it, since a Wayland program does not know where its window is.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace viewer_test {

inline bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

inline QImage ReadScreen()
{
    if (!OnWayland()) {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        return pScreen ? pScreen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (shots.isEmpty())
        return {};
    return QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

inline bool Near(QRgb a, QRgb b, int nTolerance = 8)
{
    return std::abs(qRed(a) - qRed(b)) <= nTolerance && std::abs(qGreen(a) - qGreen(b)) <= nTolerance
           && std::abs(qBlue(a) - qBlue(b)) <= nTolerance;
}

// Where in screen the picture whose pixel at each point is expected(point) lies: the first
// offset at which at least nPercent of the points match. The points should be spread over the
// picture, its edges included, so that a single place matches.
inline std::optional<QPoint> FindInScreen(const QImage& screen, const QSize& size, const std::vector<QPoint>& points,
                                          const std::function<QRgb(QPoint)>& expected, int nPercent = 97)
{
    if (points.empty())
        return std::nullopt;
    std::vector<QRgb> want;
    want.reserve(points.size());
    for (const QPoint& pt : points)
        want.push_back(expected(pt));
    const int nNeeded = static_cast<int>(points.size()) * nPercent / 100;
    const int nAllowedMisses = static_cast<int>(points.size()) - nNeeded;
    // A few points spread over the picture first, so that most places are given up at once.
    std::vector<std::size_t> quick;
    for (std::size_t i = 0; i < points.size(); i += std::max<std::size_t>(1, points.size() / 12))
        quick.push_back(i);
    const int nQuickMisses = std::max(1, static_cast<int>(quick.size()) * (100 - nPercent) / 100 + 1);
    for (int oy = 0; oy + size.height() <= screen.height(); ++oy) {
        for (int ox = 0; ox + size.width() <= screen.width(); ++ox) {
            int nMisses = 0;
            for (std::size_t i = 0; i < quick.size() && nMisses <= nQuickMisses; ++i)
                nMisses += !Near(screen.pixel(ox + points[quick[i]].x(), oy + points[quick[i]].y()), want[quick[i]]);
            if (nMisses > nQuickMisses)
                continue;
            nMisses = 0;
            for (std::size_t i = 0; i < points.size() && nMisses <= nAllowedMisses; ++i)
                nMisses += !Near(screen.pixel(ox + points[i].x(), oy + points[i].y()), want[i]);
            if (nMisses <= nAllowedMisses)
                return QPoint(ox, oy);
        }
    }
    return std::nullopt;
}

// A grid of points over rcArea, each nStep apart, leaving out those inside any of skip.
inline std::vector<QPoint> GridPoints(const QRect& rcArea, int nStep, const std::vector<QRect>& skip = {})
{
    std::vector<QPoint> points;
    for (int y = rcArea.top(); y <= rcArea.bottom(); y += nStep)
        for (int x = rcArea.left(); x <= rcArea.right(); x += nStep) {
            bool bSkip = false;
            for (const QRect& rc : skip)
                bSkip = bSkip || rc.contains(x, y);
            if (!bSkip)
                points.emplace_back(x, y);
        }
    // The far edges too.
    points.emplace_back(rcArea.right(), rcArea.bottom());
    points.emplace_back(rcArea.left(), rcArea.bottom());
    points.emplace_back(rcArea.right(), rcArea.top());
    return points;
}

// The share (0..1) of the pixels of rc in screen that are near rgb.
inline double ShareOf(const QImage& screen, const QRect& rc, QRgb rgb)
{
    const QRect area = rc.intersected(screen.rect());
    if (area.isEmpty())
        return 0;
    long nNear = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            nNear += Near(screen.pixel(x, y), rgb, 40);
    return static_cast<double>(nNear) / (static_cast<double>(area.width()) * area.height());
}

} // namespace viewer_test
