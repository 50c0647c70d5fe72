#pragma once
// Copies of the card's settings file kept in the viewer's folder around a card format: one file
// per format, named after the time and the card, so that a copy kept for one card is never
// overwritten by the format of another and is offered to that card alone. A copy is removed only
// once it is back on a card.

#include "platform/CardFormatter.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

struct CKeptSettings {
    std::string strPath;
    QDateTime time;      // when it was kept
    QString strCard;     // the card it came from (KeptCardKey)
};

// What tells a card across its format (which gives it a new file system id): its label and size,
// and its serial where the system shows one, as a name part ("QT350_31914983424").
std::string KeptCardKey(const CCardDevice& device);

// The folder of kept copies, ending in "/"; empty when it cannot be created.
std::string KeptSettingsFolder();

// Keeps a copy of cardFile, written to a temporary file and renamed, so that a failure leaves
// nothing behind. On failure returns false with the reason in why.
bool KeepSettings(const std::string& cardFile, const CCardDevice& device, const QDateTime& now,
                  std::string& keptPath, QString& why);

// Every kept copy, newest first.
std::vector<CKeptSettings> ListKeptSettings();
// The kept copies of one card, newest first.
std::vector<CKeptSettings> ListKeptSettingsOf(const CCardDevice& device);

// Puts the kept copy back as cardFile (replaced in one step) and reads it back: true when the
// card holds its bytes. Only then is the kept copy removed; one that cannot be removed stays
// (a spare copy loses nothing). On failure returns false with the reason in why.
bool PutBackSettings(const std::string& keptPath, const std::string& cardFile, QString& why);

// True when cardFile holds exactly the kept copy's bytes (nothing was lost); the kept copy is then
// removed where it can be.
bool DropKeptSettingsIfOnCard(const std::string& keptPath, const std::string& cardFile);
