#pragma once
// The application object: reads the command line, runs the main window modally, and ends when
// it closes.

#include <QString>
#include <QStringList>

struct CViewerCommandLine {
    bool bHelp = false;
    QString strCard;    // --card DIR: the card folder to list at start-up
    QString strFile;    // a recording to play at start-up
    QString strScreenshot;   // --screenshot PNG: save a picture of the window and end
    int nScreenshotSeconds = 4;
    QString strError;   // non-empty: the command line could not be read
};

// Reads the arguments after the program name. A folder given without --card is taken as the card.
CViewerCommandLine ParseViewerCommandLine(const QStringList& args);
QString ViewerUsage();

class CSamplePlayerApp {
public:
    // Runs the viewer; the result is the process's exit code.
    int InitInstance(int argc, char** argv);
};
