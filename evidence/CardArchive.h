// The card archive: the card's recordings and settings file copied to the PC, each copy whole or
// absent and checked against the card by SHA-256 read back from the disk, with a SHA256SUMS
// manifest that `sha256sum -c` checks. A second run copies only what is new or changed. The card
// is only ever read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The recording folders of a card in the order they are archived: event and user recordings
// first, since those are the ones a driver keeps a card for.
extern const char* const kArchiveFolders[4];
// The camera's settings file, relative to the card.
extern const char kArchiveSettingsFile[];
// The manifest's name in the card's archive folder.
extern const char kArchiveManifest[];

struct CArchiveRequest {
    std::string m_strCardRoot;            // the card's folder
    std::string m_strDestRoot;            // the folder that holds one archive folder per card
    std::string m_strCardName;            // the card's archive folder name (label or serial)
    std::vector<std::string> m_arrFolders; // recording folders to copy; empty: all four
};

// Progress the window polls while the archive runs on its own thread.
struct CArchiveProgress {
    std::atomic<int> m_nFilesDone{0};
    std::atomic<int> m_nFilesTotal{0};
    std::atomic<std::int64_t> m_llBytesDone{0};
    std::atomic<std::int64_t> m_llBytesTotal{0};
};

enum EArchiveResult {
    ARCHIVE_OK,
    ARCHIVE_CANCELLED,
    ARCHIVE_NO_CARD,      // the card folder cannot be read at all
    ARCHIVE_READ_FAILED,  // a card file could not be read (the card pulled out, a bad sector)
    ARCHIVE_NO_SPACE,     // the destination is too small, found before starting or on a write
    ARCHIVE_WRITE_FAILED, // the destination refused a write (read-only, gone)
    ARCHIVE_VERIFY_FAILED // the copy read back from the disk differs from the card
};

struct CArchiveResult {
    std::string m_strArchiveFolder;        // DEST/<card>
    std::vector<std::string> m_arrCopied;  // copied and verified by this run (relative paths)
    std::vector<std::string> m_arrSkipped; // already archived and unchanged
    std::vector<std::string> m_arrNotCopied; // left for the next run after a stop
    std::string m_strFailedFile;           // the file a stop happened on, relative; empty if none
    std::string m_strError;                // why it stopped, with the file when there is one
    std::int64_t m_llBytesCopied = 0;
    std::int64_t m_llBytesNeeded = 0;      // with ARCHIVE_NO_SPACE found before starting
    std::int64_t m_llBytesFree = 0;
};

// Test seams: called on the archiving thread.
struct CArchiveHooks {
    // Before each file is copied, with its relative path and its index in the copy order.
    std::function<void(const std::string& relPath, int index)> m_fnBeforeFile;
    // After a copy is written and synced, before it is read back: the temporary file's path.
    std::function<void(const std::string& tempPath)> m_fnBeforeReadBack;
};

class CCardArchiver {
public:
    EArchiveResult Run(const CArchiveRequest& request, CArchiveResult* result, CArchiveProgress* progress = nullptr,
                       const std::atomic<bool>* cancel = nullptr, const CArchiveHooks& hooks = {});
};

// A short English account of a run: copied, skipped, kept and not kept, and the error.
std::string ArchiveSummary(EArchiveResult rc, const CArchiveResult& result);

// The card's archive folder name: for the root of a volume its label, else its serial (the file
// system's UUID), found in devDiskRoot's by-label and by-uuid links by the volume's device; else
// the card folder's own name. Never empty, never holds "/".
std::string CardArchiveName(const std::string& cardRoot, const std::string& devDiskRoot = "/dev/disk");

// The manifest of an archive folder: relative path to SHA-256 hex, for files that are there.
// Empty when there is no archive.
std::vector<std::pair<std::string, std::string>> ReadArchiveManifest(const std::string& archiveFolder);

// Maps kind words (event, user, driving, parking; any case, comma separated) to recording
// folders in archive order. False with the bad word in bad when one is unknown.
bool ArchiveFoldersOfKinds(const std::string& kinds, std::vector<std::string>* folders, std::string* bad);
