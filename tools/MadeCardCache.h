// Cards and recordings the card maker made before, kept for a test run that asks for the same one
// many times. The maker's output is fixed by its options and its own build, so both make the key.
// Switched on by the folder in QT350_CARD_CACHE; without it nothing is kept or looked up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CMadeCardCache {
public:
    // options: the command line without the output's path.
    explicit CMadeCardCache(const std::vector<std::string>& options);

    bool Enabled() const { return !m_folder.empty(); }
    // Copies what was made with these options to output (a card folder or a recording file), and
    // how many recordings it holds; false when nothing is kept or the copy failed.
    bool CopyOut(const std::string& output, std::size_t* recordings) const;
    // Keeps what was just written at output. The cache is only an aid: a failure is not reported.
    void Keep(const std::string& output, std::size_t recordings) const;

private:
    std::string m_folder;
    std::string m_key;   // the maker's build and the options, one a line
    std::string m_entry; // the entry's folder name in the cache
};
