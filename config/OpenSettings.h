#pragma once
// The main window's way into the settings dialog.

#include "platform/CardFormatter.h"

#include <functional>
#include <string>

class QWidget;

struct CSettingsOutcome {
    bool bOpened = false;    // false: the card's settings file could not be opened (message shown;
                             // the window forgets its drive)
    bool bFormatted = false; // a card format was attempted: show the driving list again
    std::string strDrive;    // the drive text afterwards (a format may mount the card elsewhere)
};

// Probes the card's SETTING/blackbox.cfg below drive and runs the settings dialog modally. A card
// without the file is offered the newest settings kept aside at its own format; when there is still no
// file, or it cannot be opened, the "Blackbox info not found" message is shown. A file over 1 MiB
// is refused with a message of its own. pFormatOwner owns the format's windows; pFormatter
// replaces the UDisks2 formatter (not owned; may be null); fnBeforeFormat runs once a format is
// confirmed, before the card is touched.
CSettingsOutcome OpenSettings(const std::string& drive, QWidget* pFormatOwner = nullptr,
                              VCardFormatter* pFormatter = nullptr, std::function<void()> fnBeforeFormat = {});
