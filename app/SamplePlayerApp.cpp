#include "app/SamplePlayerApp.h"

#include "app/SamplePlayerDlg.h"
#include "resources/SkinBitmaps.h"
#include "views/MapView.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

QString ViewerUsage()
{
    return QStringLiteral(
        "Usage: qt350-viewer [--card DIR] [FILE]\n"
        "\n"
        "Plays the recordings of an Orvale QT350 dash camera's SD card.\n"
        "\n"
        "  --card DIR   use DIR as the card and list its driving recordings at start-up\n"
        "  FILE         play this recording at start-up\n"
        "  --screenshot PNG [--after SECONDS]\n"
        "               save a picture of the window after SECONDS (default 4) and end\n"
        "  --help       show this text\n"
        "\n"
        "The preferences are kept in $XDG_CONFIG_HOME/qt350-viewer/config.cfg\n"
        "(~/.config/qt350-viewer/config.cfg); its key map_host names the map page server.\n"
        "\n"
        "Study keys (also in the big picture's right-click menu):\n"
        "  , and .      one picture back and forward, both cameras (pauses playback)\n"
        "  [ and ]      slower and faster: 1/4, 1/2, 1, 2 or 4 times (sound at 1 only)\n"
        "  B            both cameras large, side by side\n"
        "  G            one list row per trip (recordings that follow each other), played\n"
        "               as one, with the whole trip's trail on the map\n"
        "The menu also sets the time zone and the speed unit the window shows\n"
        "(config.cfg keys utc_offset_minutes, default 540, and speed_unit, kmh or mph).\n"
        "\n"
        "Evidence keys (also in the big picture's right-click menu):\n"
        "  I and O      start and end mark of a clip at the picture shown\n"
        "  E            export the clip between the marks (without marks the 10 s around\n"
        "               the position) as MP4, with its GPX and the sources' SHA-256 beside it\n"
        "  S            captioned still: the front picture at full size with time, speed\n"
        "               and position, as QT350_YYYYMMDD_HHMMSS_front.jpg\n"
        "  T            the recording's GPS track as GPX or KML (by the file's ending)\n"
        "The list's right-click menu exports a whole recording, its trip as one clip, or\n"
        "the trip's track.\n"
        "\n"
        "Event keys (also in the right-click menus):\n"
        "  L            list the card's impacts, hard stops and saved recordings (found in\n"
        "               the telemetry, in the background); a double-click opens one paused\n"
        "               3 s before it\n"
        "  N and P      jump to the next and previous event of the recording (marked on the\n"
        "               position slider)\n"
        "  W            the G-sensor graph of the whole recording, with the seconds, the\n"
        "               position and a click to go there (off: the graph grows as it plays)\n"
        "(config.cfg keys g_event_threshold, default 50, and brake_kmh_per_s, default 12).\n"
        "\n"
        "The big picture's menu also holds \"Save card to PC...\": the card's recordings and\n"
        "settings file copied, read back and checked into FOLDER/<card>/ with a SHA256SUMS\n"
        "manifest; a second run copies only what is new or changed (config.cfg key\n"
        "archive_folder keeps FOLDER; the list marks saved recordings with a check).\n");
}

CViewerCommandLine ParseViewerCommandLine(const QStringList& args)
{
    CViewerCommandLine line;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.bHelp = true;
        } else if (arg == QLatin1String("--card")) {
            if (i + 1 >= args.size()) {
                line.strError = QStringLiteral("--card needs a folder");
                return line;
            }
            line.strCard = args[++i];
        } else if (arg == QLatin1String("--screenshot") || arg == QLatin1String("--after")) {
            if (i + 1 >= args.size()) {
                line.strError = QStringLiteral("%1 needs a value").arg(arg);
                return line;
            }
            if (arg == QLatin1String("--screenshot")) {
                line.strScreenshot = args[++i];
            } else {
                bool bOk = false;
                line.nScreenshotSeconds = args[++i].toInt(&bOk);
                if (!bOk || line.nScreenshotSeconds < 0 || line.nScreenshotSeconds > 3600) {
                    line.strError = QStringLiteral("--after needs a number of seconds");
                    return line;
                }
            }
        } else if (arg.startsWith(QLatin1String("--card="))) {
            line.strCard = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("-")) && arg.size() > 1) {
            line.strError = QStringLiteral("unknown option %1").arg(arg);
            return line;
        } else if (QFileInfo(arg).isDir() && line.strCard.isEmpty()) {
            line.strCard = arg;
        } else if (line.strFile.isEmpty()) {
            line.strFile = arg;
        } else {
            line.strError = QStringLiteral("more than one recording given");
            return line;
        }
    }
    if (!line.strCard.isEmpty() && !QFileInfo(line.strCard).isDir())
        line.strError = QStringLiteral("%1 is not a folder").arg(line.strCard);
    return line;
}

int CSamplePlayerApp::InitInstance(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CViewerCommandLine line = ParseViewerCommandLine(args);
    if (line.bHelp) {
        std::fputs(ViewerUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!line.strError.isEmpty()) {
        std::fprintf(stderr, "qt350-viewer: %s\n%s", line.strError.toLocal8Bit().constData(),
                     ViewerUsage().toLocal8Bit().constData());
        return 2;
    }

    // The browser engine reads scheme registrations only before the application exists.
    CMapView::RegisterScheme();
    QApplication app(argc, argv);
    // Desktops match the window to its desktop entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qt350viewer.Viewer"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(LoadSkinBitmap(IDI_APP_ICON))));

    // The pacer's per-picture line is for the engine's own tools, not for the viewer.
    CESVMediaPlayer::SetTraceEnabled(false);
    CSamplePlayerDlg dialog;
    if (!line.strCard.isEmpty()) {
        QString strCard = QFileInfo(line.strCard).absoluteFilePath();
        dialog.SetStartCard(strCard);
    }
    if (!line.strFile.isEmpty())
        dialog.SetStartFile(line.strFile);
    if (!line.strScreenshot.isEmpty())
        dialog.SetStartScreenshot(line.strScreenshot, line.nScreenshotSeconds * 1000);
    dialog.DoModal();
    return 0;
}
