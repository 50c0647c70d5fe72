/*
 * Marks recordings that are already archived. Load maps each manifest entry to the size of its
 * archived copy, and Holds matches a recording's last two path parts and current size against that
 * map.
 */
#include "library/ArchiveMarks.h"

#include "evidence/CardArchive.h"

#include <sys/stat.h>

namespace {

std::int64_t FileSize(const std::string& path)
{
    struct stat st {};
    // Gives -1 for a missing path or for anything that is not a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

} // namespace

void CArchiveMarks::Load(const std::string& archiveFolder)
{
    m_strFolder = archiveFolder;
    m_mapSizes.clear();
    if (archiveFolder.empty())
        return;
    // Entries whose copy is missing or not a regular file are left out, so they never mark a
    // recording.
    for (const auto& [rel, hex] : ReadArchiveManifest(archiveFolder)) {
        const std::int64_t size = FileSize(archiveFolder + "/" + rel);
        if (size >= 0)
            m_mapSizes[rel] = size;
    }
}

bool CArchiveMarks::Holds(const std::string& recordingPath) const
{
    const std::size_t nameStart = recordingPath.rfind('/');
    // A path with no slash, or whose only slash is the first character, has no folder part.
    if (nameStart == std::string::npos || nameStart == 0)
        return false;
    const std::size_t folderStart = recordingPath.rfind('/', nameStart - 1);
    // Example: /card/DCIM/A.AVI gives the key DCIM/A.AVI.
    const std::string rel = recordingPath.substr(folderStart == std::string::npos ? 0 : folderStart + 1);
    const auto found = m_mapSizes.find(rel);
    return found != m_mapSizes.end() && found->second == FileSize(recordingPath);
}
