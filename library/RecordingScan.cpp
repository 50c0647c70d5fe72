/*
 * Lists a folder's recordings as rows for the recording list. ScanRecordingFolder collects .AVI
 * and .MP4 files with their sizes, sorts them by name and turns each into a row through
 * MakeRecordingRow. MakeRecordingRow splits the file name at underscores into kind, date, time and
 * a channel field. Nothing is read from the files themselves.
 */
#include "library/RecordingScan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Field index of a name split at "_"; a field that does not exist is empty.
std::string Field(const std::string& name, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t underscore = name.find('_', start);
        if (underscore == std::string::npos)
            return {};
        start = underscore + 1;
    }
    // The last field runs to the end of the name, extension included: in "A_B_C.AVI", field 2 is
    // "C.AVI" and field 3 is empty.
    return name.substr(start, name.find('_', start) - start);
}

// Characters [first, first + count) of text, as many as exist.
std::string Piece(const std::string& text, size_t first, size_t count)
{
    // substr clamps count, so a short field gives a shorter piece.
    return first < text.size() ? text.substr(first, count) : std::string();
}

std::string KindCode(const std::string& word)
{
    static const std::pair<const char*, const char*> kCodes[] = {
        {"REC", "REC"}, {"EVENT", "EVT"}, {"PARKING", "PAK"}, {"USER", "MAN"}};
    const std::string upper = Upper(word);
    for (const auto& [kindWord, code] : kCodes)
        if (upper == kindWord)
            return code;
    // The match ignores case; an unknown word is returned as written.
    return word;
}

} // namespace

bool IsRecordingName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    // The extension test ignores case, so .avi and .Mp4 count too.
    const std::string extension = Upper(name.substr(name.size() - 4));
    return extension == ".AVI" || extension == ".MP4";
}

std::string SizeText(std::uint64_t bytes)
{
    // Sizes are shown in whole KiB, cut rather than rounded, with a comma before the last three
    // digits: 5000000 bytes is 4882 KiB and shows "4,882".
    const std::uint64_t kib = bytes >> 10;
    char text[32];
    if (kib / 1000 >= 1)
        std::snprintf(text, sizeof text, "%llu,%03llu", static_cast<unsigned long long>(kib / 1000),
                      static_cast<unsigned long long>(kib % 1000));
    else
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(kib));
    return text;
}

CRecordingRow MakeRecordingRow(const std::string& folder, const std::string& name, std::uint64_t bytes)
{
    CRecordingRow row;
    row.name = name;
    row.kind = KindCode(Field(name, 0));
    const std::string date = Field(name, 1), time = Field(name, 2);
    // Date and time fields are cut into fixed pieces: "12345678" and "123456" give "1234.56.78
    // 12:34:56". A missing or short field leaves pieces empty but keeps the separators.
    row.date = Piece(date, 0, 4) + "." + Piece(date, 4, 2) + "." + Piece(date, 6, 2) + " " + Piece(time, 0, 2) + ":" +
               Piece(time, 2, 2) + ":" + Piece(time, 4, 2);
    const std::string channel = Field(name, 3);
    // rear is "0" when the fourth field starts with D in either case, and empty otherwise.
    row.rear = !channel.empty() && (channel[0] == 'D' || channel[0] == 'd') ? "0" : "";
    row.size = SizeText(bytes);
    // Avoids a doubled slash; an empty folder gives the bare name.
    row.path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    return row;
}

bool ScanRecordingFolder(const std::string& folder, std::vector<CRecordingRow>* rows)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return false;
    const int folderFd = dirfd(directory);
    struct Entry {
        std::string name;
        std::uint64_t bytes;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // d_type is only a hint. Entries reported as unknown or as links still reach fstatat,
        // which follows links, and the S_ISDIR test below catches any directories among them.
        if (entry->d_type == DT_DIR || !IsRecordingName(name))
            continue;
        struct stat info {};
        if (fstatat(folderFd, entry->d_name, &info, 0) != 0)
            continue; // vanished meanwhile, or a dangling link
        if (S_ISDIR(info.st_mode))
            continue;
        entries.push_back({name, static_cast<std::uint64_t>(info.st_size)});
    }
    closedir(directory);

    // Sorts in descending byte order of the whole name, so the kind word is compared first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name > b.name; });
    // Rows are appended after any already in rows rather than replacing them.
    rows->reserve(rows->size() + entries.size());
    for (const Entry& entry : entries)
        rows->push_back(MakeRecordingRow(folder, entry.name, entry.bytes));
    // Returns false only when the folder cannot be opened; unreadable entries are simply skipped.
    return true;
}
