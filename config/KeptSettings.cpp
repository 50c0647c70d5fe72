/*
 * Keeps copies of a card's settings file in the viewer folder's "kept-settings/", each named
 * "blackbox-" plus a 15-character time, "_" and the card key, and ending in ".cfg". Listing parses
 * the time and card back out of those names, sorts newest first, and can filter by one card's key.
 * Putting a copy back writes it to the card and compares the bytes again. The kept copy is deleted
 * only when the card holds exactly the same bytes.
 */
#include "config/KeptSettings.h"

#include "config/ViewerFolder.h"
#include "platform/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "blackbox-";
constexpr char kTimeFormat[] = "yyyyMMdd-HHmmss";
// This is the length of "yyyyMMdd-HHmmss": 8 + 1 + 6 characters.
constexpr int kTimeLength = 15;

// Letters, digits, "-" and "_" only: the name part that tells the card.
std::string NamePart(const std::string& text)
{
    // Every other byte, including "_", spaces and each byte of a multi-byte character, becomes
    // "_". For example, "QT 350" gives "QT_350". The result is cut to its first 40 characters.
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += plain ? c : '_';
    }
    return out.substr(0, 40);
}

// Maps a load outcome to the system's error text for a matching errno. Any other failure is
// reported as EIO.
QString LoadFailure(EProfileLoad load)
{
    switch (load) {
    case EProfileLoad::Missing: return QString::fromLocal8Bit(std::strerror(ENOENT));
    case EProfileLoad::TooLarge: return QString::fromLocal8Bit(std::strerror(EFBIG));
    case EProfileLoad::NotAFile: return QString::fromLocal8Bit(std::strerror(EISDIR));
    default: return QString::fromLocal8Bit(std::strerror(EIO));
    }
}

} // namespace

std::string KeptCardKey(const CCardDevice& device)
{
    // For example, label "QT350" with size 31914983424 and no serial gives "QT350_31914983424".
    std::string key = NamePart(device.strLabel) + "_" + std::to_string(device.nSize);
    if (!device.strSerial.empty())
        key += "_" + NamePart(device.strSerial);
    return key;
}

std::string KeptSettingsFolder()
{
    const std::string viewer = ViewerConfigFolder();
    if (viewer.empty())
        return {};
    const std::string folder = viewer + "kept-settings/";
    std::error_code error;
    // Errors from creating the folder are ignored; only the is_directory check decides the result.
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error) ? folder : std::string();
}

bool KeepSettings(const std::string& cardFile, const CCardDevice& device, const QDateTime& now,
                  std::string& keptPath, QString& why)
{
    std::string contents;
    const EProfileLoad load = ReadSmallFile(cardFile, contents);
    if (load != EProfileLoad::Ok) {
        why = LoadFailure(load);
        return false;
    }
    const std::string folder = KeptSettingsFolder();
    if (folder.empty()) {
        // When the folder is unusable, why names the folder that could not be used.
        why = QString::fromStdString(ViewerConfigFolder().empty() ? std::string("$HOME/.config/qt350-viewer")
                                                                  : ViewerConfigFolder() + "kept-settings");
        return false;
    }
    const std::string card = KeptCardKey(device);
    const std::string stem = folder + kPrefix + now.toString(QLatin1String(kTimeFormat)).toStdString() + "_" + card;
    std::string path = stem + ".cfg";
    std::error_code error;
    // symlink_status counts even a dangling link as taken. Names then go "-2", "-3" and so on
    // until one is free.
    for (int n = 2; fs::exists(fs::symlink_status(path, error)); ++n)
        path = stem + "-" + std::to_string(n) + ".cfg";
    int failure = 0;
    // On failure, ReplaceFileContents leaves an errno value in failure for the reason text.
    if (!ReplaceFileContents(path, contents, &failure)) {
        why = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    keptPath = path;
    return true;
}

std::vector<CKeptSettings> ListKeptSettings()
{
    std::vector<CKeptSettings> kept;
    const std::string folder = KeptSettingsFolder();
    if (folder.empty())
        return kept;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const size_t prefix = sizeof kPrefix - 1;
        // The shortest accepted name is 9 + 15 + 5 = 29 characters: prefix, time, then "_" plus
        // ".cfg".
        if (name.rfind(kPrefix, 0) != 0 || name.size() < prefix + kTimeLength + 5 ||
            name.compare(name.size() - 4, 4, ".cfg") != 0 || !entry.is_regular_file(error))
            continue;
        CKeptSettings item;
        item.strPath = entry.path().string();
        // Names whose time part does not parse are skipped.
        item.time = QDateTime::fromString(QString::fromStdString(name.substr(prefix, kTimeLength)), QLatin1String(kTimeFormat));
        if (!item.time.isValid())
            continue;
        const size_t card = prefix + kTimeLength + 1;
        // The card part is everything between the "_" after the time and ".cfg", including any
        // "-2" suffix.
        item.strCard = QString::fromStdString(card < name.size() - 4 ? name.substr(card, name.size() - 4 - card) : "");
        kept.push_back(item);
    }
    // All paths share the folder and prefix, and the time has a fixed width, so a descending path
    // order is newest first. Copies from the same second are ordered by card part.
    std::sort(kept.begin(), kept.end(), [](const CKeptSettings& a, const CKeptSettings& b) { return a.strPath > b.strPath; });
    return kept;
}

std::vector<CKeptSettings> ListKeptSettingsOf(const CCardDevice& device)
{
    std::vector<CKeptSettings> kept = ListKeptSettings();
    const QString key = QString::fromStdString(KeptCardKey(device));
    // A second copy of the same card in one second is named "<key>-2".
    const auto other = [&](const CKeptSettings& item) {
        // Keeps the exact key and the key followed by "-", as in the collision suffixes.
        return item.strCard != key && !item.strCard.startsWith(key + QLatin1Char('-'));
    };
    kept.erase(std::remove_if(kept.begin(), kept.end(), other), kept.end());
    return kept;
}

bool PutBackSettings(const std::string& keptPath, const std::string& cardFile, QString& why)
{
    std::string contents;
    const EProfileLoad load = ReadSmallFile(keptPath, contents);
    if (load != EProfileLoad::Ok) {
        why = LoadFailure(load);
        return false;
    }
    int failure = 0;
    if (!ReplaceFileContents(cardFile, contents, &failure)) {
        why = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    // A card that came back read-only or broken can accept the write and still not hold it.
    if (!DropKeptSettingsIfOnCard(keptPath, cardFile)) {
        why = QString::fromLocal8Bit(std::strerror(EIO));
        return false;
    }
    return true;
}

bool DropKeptSettingsIfOnCard(const std::string& keptPath, const std::string& cardFile)
{
    std::string kept, onCard;
    // If either read fails or the bytes differ, the kept copy is left in place.
    if (ReadSmallFile(keptPath, kept) != EProfileLoad::Ok || ReadSmallFile(cardFile, onCard) != EProfileLoad::Ok ||
        kept != onCard)
        return false;
    std::error_code error;
    // A removal failure is ignored; the card already holds the bytes, so true is still returned.
    fs::remove(keptPath, error);
    return true;
}
