/*
 * Parses an initialization file into lines that keep their own text and line ending, finds and
 * edits keys in place, and writes the whole text back through a temporary file that is renamed
 * over the target. Load reads the file through ReadSmallFile, strips a leading byte-order mark and
 * splits the text into lines. Get and Set both locate a key with Find, which walks the lines while
 * tracking the current section. Text joins the lines back together, and Save passes that text to
 * ReplaceFileContents. The GetPrivateProfileString and WritePrivateProfileString wrappers load the
 * file again on every call, so nothing is cached between calls.
 */
#include "platform/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_callsLock;
CFileCalls g_calls;

// Returns a copy taken under the lock, so one save uses a single set of hooks even if
// SetFileCallsForTest replaces them during it.
CFileCalls Calls()
{
    std::lock_guard<std::mutex> guard(g_callsLock);
    return g_calls;
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Splits on LF, CRLF or a lone CR and keeps each ending with its line, so Text() gives back the
// input byte for byte. For "a\r\nb\rc" the lines are ("a","\r\n"), ("b","\r") and ("c",""). Empty
// input gives no lines, and a trailing break adds no empty last line.
std::vector<CProfileLine> SplitLines(std::string_view contents)
{
    std::vector<CProfileLine> lines;
    size_t start = 0;
    while (start < contents.size()) {
        const size_t end = contents.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(contents.substr(start)), ""});
            break;
        }
        const bool crlf = contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n';
        const size_t endingSize = crlf ? 2 : 1;
        lines.push_back({std::string(contents.substr(start, end - start)), std::string(contents.substr(end, endingSize))});
        start = end + endingSize;
    }
    return lines;
}

// Strips spaces, tabs and CR from both ends but not LF. Text that is all blank gives an empty
// view.
std::string_view Trim(std::string_view text)
{
    const char* spaces = " \t\r";
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

// Folds case for ASCII only: "Video" matches "VIDEO", but bytes outside A–Z, such as UTF-8
// letters, must be equal exactly.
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
    // Text after the first ']' is ignored, so "[Video] ; note" names Video. A '[' with no ']' is
    // not a header and is treated as an ordinary line.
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
    // One pair of matching quotes is stripped: a="b c" gives b c. A lone quote (size 1) or
    // mismatched quotes stay as they are.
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

// lastOfSection starts at the header, so an empty section gets a new key right after its header.
// It moves only on non-blank lines, so blank lines at the end of a section stay after a new key.
// Keys in a later section of the same name are never seen.
Place Find(const std::vector<CProfileLine>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool inside = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string_view name;
        if (SectionName(lines[i].strText, name)) {
            if (inside)
                break; // the first section of that name counts
            inside = SameName(name, section);
            if (inside)
                place.section = place.lastOfSection = i;
            continue;
        }
        if (!inside)
            continue;
        if (!Trim(lines[i].strText).empty())
            place.lastOfSection = i;
        std::string_view name2, value;
        if (place.key < 0 && KeyAndValue(lines[i].strText, name2, value) && SameName(name2, key))
            place.key = i;
    }
    return place;
}

// The file a path finally names, following symbolic links (also a dangling last one, whose
// target the save then creates).
std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0)
            return current;
        target[length] = '\0';
        if (target[0] == '/') {
            current = target;
        } else {
            // A relative target is taken relative to the link's folder: the link /cfg/a pointing
            // to ../b gives /cfg/../b.
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
    }
    return current; // a loop: the open below fails with its own error
}

// For "x/y/z" this gives "x/y", for "/z" it gives "/", and for a bare "z" it gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

} // namespace

void SetFileCallsForTest(CFileCalls calls)
{
    std::lock_guard<std::mutex> guard(g_callsLock);
    g_calls = std::move(calls);
}

EProfileLoad ReadSmallFile(const std::string& path, std::string& contents, long long maxBytes)
{
    contents.clear();
    // Without blocking, so that a pipe named like the file cannot hang the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EProfileLoad::Missing : EProfileLoad::ReadError;
    struct stat info {};
    EProfileLoad result = EProfileLoad::Ok;
    if (fstat(fd, &info) != 0)
        result = EProfileLoad::ReadError;
    else if (!S_ISREG(info.st_mode))
        result = EProfileLoad::NotAFile;
    else if (info.st_size > maxBytes)
        result = EProfileLoad::TooLarge;
    // The loop reads until end of file rather than trusting st_size, so the size check inside it
    // also catches a file that grows while it is read.
    while (result == EProfileLoad::Ok) {
        char chunk[65536];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            result = EProfileLoad::ReadError;
        if (count <= 0)
            break;
        contents.append(chunk, static_cast<size_t>(count));
        if (static_cast<long long>(contents.size()) > maxBytes)
            result = EProfileLoad::TooLarge; // it grew while being read
    }
    close(fd);
    if (result != EProfileLoad::Ok)
        contents.clear();
    return result;
}

bool ReplaceFileContents(const std::string& givenPath, const std::string& contents, int* pErrno)
{
    const CFileCalls calls = Calls();
    const auto fail = [&](int error) {
        if (pErrno)
            *pErrno = error;
        return false;
    };
    // The link's target is replaced, not the link. The temporary file goes beside the target, so
    // the rename stays within one file system.
    const std::string path = ResolveLinks(givenPath);
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    struct stat previous {};
    // stat follows links, but the path is already resolved. A new file gets mode 0644 instead of
    // mkstemp's owner-only mode.
    if (stat(path.c_str(), &previous) == 0) {
        // Best effort: FAT has neither owners nor permission bits.
        [[maybe_unused]] const int owner = fchown(fd, previous.st_uid, previous.st_gid);
        fchmod(fd, previous.st_mode & 07777);
    } else {
        fchmod(fd, 0644);
    }
    int error = 0;
    size_t written = 0;
    while (error == 0 && written < contents.size()) {
        const void* data = contents.data() + written;
        const size_t size = contents.size() - written;
        const ssize_t n = calls.write ? calls.write(fd, data, size) : write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 && errno != 0 ? errno : EIO;
        else
            written += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the name never points at contents that exist only
    // in memory.
    if (error == 0 && (calls.fsync ? calls.fsync(fd) : fsync(fd)) != 0)
        error = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && (calls.rename ? calls.rename(temporary.c_str(), path.c_str())
                                    : std::rename(temporary.c_str(), path.c_str())) != 0)
        error = errno != 0 ? errno : EIO;
    // Any failure removes the temporary file. The rename is the last step, so the original file is
    // still untouched.
    if (error != 0) {
        unlink(temporary.c_str());
        return fail(error);
    }
    // Make the rename itself durable.
    const int folderFd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

// Clears earlier contents first, so after a failed load the object is empty and Set builds the
// file from nothing. WritePrivateProfileString relies on this for a Missing file.
EProfileLoad CProfileFile::Load(const std::string& path)
{
    m_lines.clear();
    m_bByteOrderMark = false;
    std::string contents;
    const EProfileLoad result = ReadSmallFile(path, contents);
    if (result != EProfileLoad::Ok)
        return result;
    std::string_view text = contents;
    if (text.rfind(kByteOrderMark, 0) == 0) {
        m_bByteOrderMark = true;
        text.remove_prefix(3);
    }
    m_lines = SplitLines(text);
    return result;
}

std::string CProfileFile::Get(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const Place place = Find(m_lines, section, key);
    std::string_view name, found;
    if (place.key >= 0 && KeyAndValue(m_lines[static_cast<size_t>(place.key)].strText, name, found))
        return std::string(found);
    return defaultValue;
}

bool CProfileFile::Set(const std::string& section, const std::string& key, const std::string& value)
{
    if (section.empty() || key.empty())
        return false;
    // A name or value with a line break would write lines of its own.
    for (const std::string* text : {&section, &key, &value})
        if (text->find_first_of("\r\n") != std::string::npos)
            return false;

    // New lines follow the file's own line endings (CRLF for a new file, as the camera writes).
    std::string ending = "\r\n";
    // The first line that has an ending decides. An empty file, or one made of a single
    // unterminated line, gets CRLF.
    for (const CProfileLine& line : m_lines)
        if (!line.strEnding.empty()) {
            ending = line.strEnding;
            break;
        }

    const Place place = Find(m_lines, section, key);
    if (place.key >= 0) {
        CProfileLine& line = m_lines[static_cast<size_t>(place.key)];
        // Keeps the text up to and including the '=' and the blanks after it, and replaces the
        // rest. "Speed = 10 ; km/h" set to 20 becomes "Speed = 20", so quotes or a trailing
        // comment on that line are dropped.
        size_t keep = line.strText.find('=') + 1;
        while (keep < line.strText.size() && (line.strText[keep] == ' ' || line.strText[keep] == '\t'))
            ++keep;
        line.strText = line.strText.substr(0, keep) + value;
        return true;
    }
    // A last line without an ending gets one before anything is added, otherwise the new text
    // would run onto it.
    if (!m_lines.empty() && m_lines.back().strEnding.empty())
        m_lines.back().strEnding = ending;
    CProfileLine entry{key + "=" + value, ending};
    if (place.section >= 0) {
        // The key goes after the section's last non-blank line: with "[A]", "x=1", "" and "[B]", a
        // new key in A lands between "x=1" and the blank line.
        m_lines.insert(m_lines.begin() + place.lastOfSection + 1, entry);
    } else {
        m_lines.push_back({"[" + section + "]", ending});
        m_lines.push_back(entry);
    }
    return true;
}

std::string CProfileFile::Text() const
{
    std::string output = m_bByteOrderMark ? kByteOrderMark : "";
    for (const CProfileLine& line : m_lines)
        output += line.strText + line.strEnding;
    return output;
}

bool CProfileFile::Save(const std::string& path, int* pErrno) const
{
    return ReplaceFileContents(path, Text(), pErrno);
}

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size, const char* path)
{
    if (!buffer || size <= 0)
        return 0;
    std::string value = defaultValue ? defaultValue : "";
    CProfileFile file;
    if (section && key && path && file.Load(path) == EProfileLoad::Ok)
        value = file.Get(section, key, value);
    // Cuts the value to size - 1 characters: "hello" with size 4 copies "hel" and a NUL, and
    // returns 3.
    const size_t count = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !key || !value || !path || !*path)
        return false;
    CProfileFile file;
    const EProfileLoad load = file.Load(path);
    // A file that exists but cannot be read, is too large or is not a regular file is left alone,
    // rather than replaced by a file holding only this key.
    if (load != EProfileLoad::Ok && load != EProfileLoad::Missing)
        return false;
    return file.Set(section, key, value) && file.Save(path);
}
