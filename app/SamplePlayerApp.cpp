/*
 * Starts the viewer. It parses the command line into a CViewerCommandLine before any Qt
 * application exists, and prints the usage text for --help or after an error. Otherwise it creates
 * the application, sets its desktop name and icon, and turns off the player's per-picture trace.
 * It then runs the main dialog modally, passing through the start card, file and screenshot
 * settings. ParseViewerCommandLine stops at the first error, and ViewerUsage is the one text shown
 * both for help and after an error.
 */
#include "app/SamplePlayerApp.h"

#include "app/SamplePlayerDlg.h"
#include "resources/SkinBitmaps.h"
#include "views/MapView.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <filesystem>

QString ViewerUsage()
{
    // This text is printed through the locale's 8-bit encoding: to standard output for --help, and
    // after the error line on standard error.
    return QStringLiteral(
        "Usage: qt350-viewer [--card DIR] [FILE]\n"
        "\n"
        "Plays the recordings of an Orvale QT350 dash camera's SD card.\n"
        "\n"
        "  --card DIR   use DIR as the card and list its driving recordings at start-up\n"
        "  FILE         play this recording at start-up, with its card's folder listed\n"
        "  --screenshot PNG [--after SECONDS]\n"
        "               save a picture of the window after SECONDS (default 4) and end\n"
        "  --help       show this text\n"
        "\n"
        "The preferences are kept in $XDG_CONFIG_HOME/qt350-viewer/config.cfg\n"
        "(~/.config/qt350-viewer/config.cfg); its key map_host names the map page server.\n"
        "\n"
        "Window keys (F1 or the big picture's right-click menu lists them all; each\n"
        "button's tooltip names its key):\n"
        "  Space        play / pause           End          stop\n"
        "  Left, Right  10 seconds back, forward\n"
        "  Page Down, Page Up  previous, next recording\n"
        "  Up, Down     volume                 M            sound off / on\n"
        "  Enter        full screen / normal   C            capture\n"
        "  R            swap front and rear    F            mirror the rear picture\n"
        "  V, A         rear picture, map in the small pane\n"
        "  X            map large / small      Z            magnifier\n"
        "  1 2 3 4 5    driving, event, parking, user, all recordings\n"
        "  F2           open a card            F3           camera settings\n"
        "  -            minimise               Q            quit\n"
        "  Tab, Shift+Tab  move between the list and the buttons; then Space presses\n"
        "               the button, Up, Down and Enter choose and play a row\n"
        "  Esc          close what is open on top; leave full screen\n"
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

CViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args)
{
    namespace fs = std::filesystem;
    // Passing an error_code keeps a missing or unreadable path from throwing; such a path simply
    // counts as not a folder.
    const auto isDir = [](const std::string& path) {
        std::error_code error;
        return fs::is_directory(fs::path(path), error);
    };
    // Options are ASCII; a path is shown in messages as the locale reads it.
    const auto shown = [](const std::string& text) { return QString::fromLocal8Bit(text); };
    CViewerCommandLine line;
    // Arguments are matched in this order: help, --card with the next argument, --screenshot or
    // --after with the next, --card=DIR, any other dash option as unknown, then bare words. The
    // first bare folder becomes the card when none is set, and the first other word becomes the
    // recording. For example, with DIR a folder, 'DIR a.mp4 b.mp4' gives card DIR and file a.mp4,
    // then stops with the error for b.mp4.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.bHelp = true;
        } else if (arg == "--card") {
            if (i + 1 >= args.size()) {
                line.strError = QStringLiteral("--card needs a folder");
                return line;
            }
            // The next argument is taken even when it starts with a dash, so '--card --help' names
            // a folder called --help and then fails the folder check.
            line.strCard = args[++i];
        } else if (arg == "--screenshot" || arg == "--after") {
            if (i + 1 >= args.size()) {
                line.strError = QStringLiteral("%1 needs a value").arg(shown(arg));
                return line;
            }
            if (arg == "--screenshot") {
                line.strScreenshot = shown(args[++i]);
            } else {
                bool bOk = false;
                line.nScreenshotSeconds = shown(args[++i]).toInt(&bOk);
                // Only whole numbers from 0 to 3600 pass: '4.5' fails to convert and '-1' is below
                // range, so both stop with the error.
                if (!bOk || line.nScreenshotSeconds < 0 || line.nScreenshotSeconds > 3600) {
                    line.strError = QStringLiteral("--after needs a number of seconds");
                    return line;
                }
            }
        } else if (arg.rfind("--card=", 0) == 0) {
            // 7 is the length of '--card=', so '--card=/x' gives '/x'.
            line.strCard = arg.substr(7);
        } else if (arg.size() > 1 && arg[0] == '-') {
            line.strError = QStringLiteral("unknown option %1").arg(shown(arg));
            return line;
        } else if (isDir(arg) && line.strCard.empty()) {
            line.strCard = arg;
        } else if (line.strFile.empty()) {
            line.strFile = arg;
        } else {
            line.strError = QStringLiteral("more than one recording given");
            return line;
        }
    }
    // This check runs after the loop so that --card=DIR is checked too. Any earlier error has
    // already returned and is the one reported.
    if (!line.strCard.empty() && !isDir(line.strCard))
        line.strError = QStringLiteral("%1 is not a folder").arg(shown(line.strCard));
    return line;
}

int CSamplePlayerApp::InitInstance(int argc, char** argv)
{
    const CViewerCommandLine line = ParseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Help is checked first, so '--help --bogus' prints the usage and exits 0. '--bogus --help'
    // stops at the bogus option before help is seen and exits 2.
    if (line.bHelp) {
        std::fputs(ViewerUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!line.strError.isEmpty()) {
        std::fprintf(stderr, "qt350-viewer: %s\n%s", line.strError.toLocal8Bit().constData(),
                     ViewerUsage().toLocal8Bit().constData());
        return 2;
    }

    // The application is created only here, so help and errors are handled before any application
    // object exists.
    QApplication app(argc, argv);
    // Desktops match the window to its desktop entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qt350viewer.Viewer"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(LoadSkinBitmap(IDI_APP_ICON))));

    // The pacer's per-picture line is for the engine's own tools, not for the viewer.
    CESVMediaPlayer::SetTraceEnabled(false);
    CSamplePlayerDlg dialog;
    if (!line.strCard.empty()) {
        std::error_code error;
        // The card is passed as an absolute, lexically normalised path, so 'a/../card' becomes the
        // working directory followed by 'card'.
        dialog.SetStartCard(std::filesystem::absolute(line.strCard, error).lexically_normal().string());
    }
    if (!line.strFile.empty())
        dialog.SetStartFile(line.strFile);
    if (!line.strScreenshot.isEmpty())
        dialog.SetStartScreenshot(line.strScreenshot, line.nScreenshotSeconds * 1000);
    // The dialog's modal loop runs the whole session; its result is ignored and the exit code is
    // 0.
    dialog.DoModal();
    return 0;
}
