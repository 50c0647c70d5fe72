// Reading and writing initialization files (sections in brackets, one key=value per line), for
// the viewer's own config.cfg and the camera's blackbox.cfg.
//
// Every line the program does not change is kept as it was: comments, blank lines, unknown keys,
// spacing, a UTF-8 byte-order mark and line endings (LF, CRLF or a lone CR). Sections and keys
// match without regard to (ASCII) case; the first of duplicate keys counts. Files larger than
// kMaxProfileFileBytes are not settings files: they are neither read nor written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

constexpr long long kMaxProfileFileBytes = 1024 * 1024;

enum class EProfileLoad {
    Ok,
    Missing,   // no such file: empty, and a save creates it
    TooLarge,  // over kMaxProfileFileBytes
    NotAFile,  // a folder, pipe or device
    ReadError,
};

struct CProfileLine {
    std::string strText;   // without its line ending
    std::string strEnding; // "\n", "\r\n", "\r" or "" for a last line without one
};

// One initialization file held in memory: read once, changed in memory, written back whole.
class CProfileFile {
public:
    EProfileLoad Load(const std::string& path);
    // The value of key in section, or defaultValue when the section or key is missing. Surrounding
    // spaces, and one pair of enclosing quotes, are not part of a value.
    std::string Get(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // An existing key keeps its line with the new value; a missing key goes after the last line of
    // its section, a missing section to the end. False (and nothing changed) for empty names or a
    // line break in a name or value.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;
    // Replaces the file at path with Text() in one step (see ReplaceFileContents).
    bool Save(const std::string& path, int* pErrno = nullptr) const;

private:
    std::vector<CProfileLine> m_lines;
    bool m_bByteOrderMark = false;
};

// Copies the value of key in section into buffer (at most size - 1 characters and a NUL, cut
// when longer) and returns the number of characters copied. When the file, the section or the
// key is missing, or the file cannot be read, copies defaultValue instead.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size, const char* path);

// Sets key in section to value (CProfileFile::Set) and replaces the file; a missing file is
// created. Returns false on failure, leaving the old file untouched.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Reads a regular file of at most maxBytes. On failure returns the reason and leaves contents empty.
EProfileLoad ReadSmallFile(const std::string& path, std::string& contents, long long maxBytes = kMaxProfileFileBytes);

// Replaces the file at path with contents: written beside it, flushed to disk and renamed over it,
// so that a failure at any point leaves the old file whole. A symbolic link is followed: its
// target is replaced and the link stays. The new file keeps the old one's permissions. False on
// failure, with the error number in *pErrno.
bool ReplaceFileContents(const std::string& path, const std::string& contents, int* pErrno = nullptr);

// Test seam: stand-ins for the system calls ReplaceFileContents makes, to fail it at any step.
// An empty member means the system's own call.
struct CFileCalls {
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
};
void SetFileCallsForTest(CFileCalls calls);
