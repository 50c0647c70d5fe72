#include "platform/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Line {
    std::string text;   // without its line ending
    std::string ending; // "\n", "\r\n" or "" for a last line without one
};

bool ReadWholeFile(const char* path, std::string& contents)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        contents.append(chunk, count);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

std::vector<Line> SplitLines(const std::string& contents)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < contents.size()) {
        const size_t newline = contents.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({contents.substr(start), ""});
            break;
        }
        size_t end = newline;
        std::string ending = "\n";
        if (end > start && contents[end - 1] == '\r') {
            --end;
            ending = "\r\n";
        }
        lines.push_back({contents.substr(start, end - start), ending});
        start = newline + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view text)
{
    const char* spaces = " \t\r";
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The section name of a "[name]" line, or false when the line is not a section header.
bool SectionName(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; false for comments and lines without "=".
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';')
        return false;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// Where a key stands in a file: the section header's line, the key's line and the last
// non-blank line of the section (indices; -1 when absent).
struct Place {
    int section = -1;
    int key = -1;
    int lastOfSection = -1;
};

Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool inside = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, name)) {
            if (inside)
                break; // the first section of that name counts
            inside = SameName(name, section);
            if (inside)
                place.section = place.lastOfSection = i;
            continue;
        }
        if (!inside)
            continue;
        if (!Trim(lines[i].text).empty())
            place.lastOfSection = i;
        std::string_view name2, value;
        if (place.key < 0 && KeyAndValue(lines[i].text, name2, value) && SameName(name2, key))
            place.key = i;
    }
    return place;
}

// Writes contents to a new file beside path, flushes it to disk and renames it over path.
bool ReplaceFile(const char* path, const std::string& contents)
{
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    struct stat previous {};
    if (stat(path, &previous) == 0)
        fchmod(fd, previous.st_mode & 07777);
    else
        fchmod(fd, 0644);
    bool ok = true;
    size_t written = 0;
    while (ok && written < contents.size()) {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string folder = path;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

} // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size, const char* path)
{
    if (!buffer || size <= 0)
        return 0;
    std::string value = defaultValue ? defaultValue : "";
    std::string contents;
    if (section && key && path && ReadWholeFile(path, contents)) {
        const std::vector<Line> lines = SplitLines(contents);
        const Place place = Find(lines, section, key);
        std::string_view name, found;
        if (place.key >= 0 && KeyAndValue(lines[static_cast<size_t>(place.key)].text, name, found))
            value.assign(found);
    }
    const size_t count = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !key || !value || !path || !*section || !*key)
        return false;
    // A name or value with a line break would write lines of its own.
    for (const char* text : {section, key, value})
        if (std::strpbrk(text, "\r\n"))
            return false;

    std::string contents;
    if (!ReadWholeFile(path, contents) && errno != ENOENT)
        return false;
    std::vector<Line> lines = SplitLines(contents);
    // New lines follow the file's own line endings (CRLF for a new file, as the camera writes).
    std::string ending = "\r\n";
    for (const Line& line : lines)
        if (!line.ending.empty()) {
            ending = line.ending;
            break;
        }

    const Place place = Find(lines, section, key);
    if (place.key >= 0) {
        Line& line = lines[static_cast<size_t>(place.key)];
        size_t keep = line.text.find('=') + 1;
        while (keep < line.text.size() && (line.text[keep] == ' ' || line.text[keep] == '\t'))
            ++keep;
        line.text = line.text.substr(0, keep) + value;
    } else {
        if (!lines.empty() && lines.back().ending.empty())
            lines.back().ending = ending;
        Line entry{std::string(key) + "=" + value, ending};
        if (place.section >= 0) {
            lines.insert(lines.begin() + place.lastOfSection + 1, entry);
        } else {
            lines.push_back({"[" + std::string(section) + "]", ending});
            lines.push_back(entry);
        }
    }

    std::string output;
    output.reserve(contents.size() + 64);
    for (const Line& line : lines)
        output += line.text + line.ending;
    return ReplaceFile(path, output);
}
