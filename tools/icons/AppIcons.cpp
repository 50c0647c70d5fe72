// qt350-app-icons OUT_DIR: writes the application icon into an icon theme tree,
// OUT_DIR/hicolor/<n>x<n>/apps/qt350-viewer.png, at the theme's usual sizes.

#include "resources/SkinArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt350-app-icons OUT_DIR\n");
        return 2;
    }
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int nSize : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(nSize);
        if (!QDir().mkpath(folder) || !skin::DrawAppIcon(nSize).save(folder + QStringLiteral("/qt350-viewer.png"))) {
            std::fprintf(stderr, "qt350-app-icons: cannot write %s\n", folder.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
