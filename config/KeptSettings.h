#pragma once
// Copies of the card's settings file kept in the viewer's folder around a card format: one file
// per format, named after the time and the card, so that a copy kept for one card is never
// overwritten by the format of another. A copy is removed only once it is back on a card.

#include "platform/CardFormatter.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

struct CKeptSettings {
    std::string strPath;
    QDateTime time;      // when it was kept
    QString strCard;     // the card it came from (label and file system id)
};

// The folder of kept copies, ending in "/"; empty when it cannot be created.
std::string KeptSettingsFolder();

// Keeps a copy of cardFile, written to a temporary file and renamed, so that a failure leaves
// nothing behind. On failure returns false with the reason in why.
bool KeepSettings(const std::string& cardFile, const CCardDevice& device, const QDateTime& now,
                  std::string& keptPath, QString& why);

// Every kept copy, newest first.
std::vector<CKeptSettings> ListKeptSettings();

// Puts the kept copy back as cardFile (replaced in one step) and reads it back; only then is the
// kept copy removed. On failure returns false with the reason in why; the kept copy stays.
bool PutBackSettings(const std::string& keptPath, const std::string& cardFile, QString& why);

// Removes the kept copy when cardFile holds exactly its bytes (nothing was lost); true if removed.
bool DropKeptSettingsIfOnCard(const std::string& keptPath, const std::string& cardFile);
