// Which of a card's recordings are already kept in the card's archive on the PC, for the
// recording list's mark.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CArchiveMarks {
public:
    // Reads the manifest of the card's archive folder (the folder the archive writes for this
    // card); no folder or no manifest marks nothing.
    void Load(const std::string& archiveFolder);
    // True when the archive lists the recording ("<its folder's name>/<its name>") and holds a
    // copy of the same size as the file at recordingPath.
    bool Holds(const std::string& recordingPath) const;
    bool IsEmpty() const { return m_mapSizes.empty(); }

private:
    std::string m_strFolder;
    std::map<std::string, std::int64_t> m_mapSizes; // relative path -> size of the archived copy
};
