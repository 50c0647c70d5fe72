#pragma once
// The main window's way into the settings dialog.

#include "platform/CardFormatter.h"

#include <string>

class QWidget;

struct CSettingsOutcome {
    bool bOpened = false;    // false: the card's settings file could not be opened (message shown;
                             // the window forgets its drive)
    bool bFormatted = false; // a card format was attempted: show the driving list again
    std::string strDrive;    // the drive text afterwards (a format may mount the card elsewhere)
};

// Probes the card's SETTING/blackbox.cfg below drive, shows the "Blackbox info not found" message
// when it cannot be opened, otherwise runs the settings dialog modally. pFormatOwner owns the
// format's windows; pFormatter replaces the UDisks2 formatter (not owned; may be null).
CSettingsOutcome OpenSettings(const std::string& drive, QWidget* pFormatOwner = nullptr,
                              VCardFormatter* pFormatter = nullptr);
