#pragma once
// The application object: reads the command line, runs the main window modally, and ends when
// it closes.

#include <QString>

#include <string>
#include <vector>

// Paths stay the file system's bytes, whatever the locale makes of them.
struct CViewerCommandLine {
    bool bHelp = false;
    std::string strCard;    // --card DIR: the card folder to list at start-up
    std::string strFile;    // a recording to play at start-up
    QString strScreenshot;   // --screenshot PNG: save a picture of the window and end
    int nScreenshotSeconds = 4;
    QString strError;   // non-empty: the command line could not be read
};

// Reads the arguments after the program name. A folder given without --card is taken as the card.
CViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args);
QString ViewerUsage();

class CSamplePlayerApp {
public:
    // Runs the viewer; the result is the process's exit code.
    int InitInstance(int argc, char** argv);
};
