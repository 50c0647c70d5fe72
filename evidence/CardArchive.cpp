/*
 * Copies the settings file and the .AVI and .MP4 recordings of a card's folders into an archive
 * folder named after the card, outside the card folder, and counts a file as copied only once its
 * copy, read back from the disk, has the card's SHA-256. CArchiveRun::Run lists the card and skips
 * each file that the SHA256SUMS manifest lists and whose copy still has the card's size and
 * modification time. It then checks free space and makes the folders. After that it reads file i
 * into a hidden temporary copy on the calling thread, while an asynchronous Verify syncs, reads
 * back, renames and lists file i-1. Only one Verify runs at a time, and the manifest is rewritten
 * whole after each verified file, so it names only whole copies. The free functions at the end
 * name the archive folder after the card's volume, turn the kinds a user asks for into folders,
 * and word the run's outcome.
 */
#include "evidence/CardArchive.h"

#include "evidence/Sha256.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The card's recording folders, in the same order as kWords in ArchiveFoldersOfKinds, which maps a
// kind's index to the folder here; also the default when a request names no folders.
const char* const kArchiveFolders[4] = {"EVENT", "USER", "DRIVING", "PARKING"};
const char kArchiveSettingsFile[] = "SETTING/blackbox.cfg";
// Kept in the archive folder, one line per verified copy in sha256sum's format, sorted by path
// since it is written from a std::map.
const char kArchiveManifest[] = "SHA256SUMS";

namespace {

// A copy is written under this name beside its final one, and renamed only once it is whole and
// checked; a run removes the ones an earlier run left when it was killed.
const char kTempPrefix[] = ".";
const char kTempSuffix[] = ".qt350-part";
// Each read and write moves up to 4 MiB (4 << 20 bytes); it is also the size of the aligned
// buffers, a whole multiple of kAlign as std::aligned_alloc expects.
constexpr std::size_t kBlock = 4u << 20;
// The alignment of those buffers, so that ReadBackSha can read into them with O_DIRECT.
constexpr std::size_t kAlign = 4096;

// A file found on the card: strRel is its path under the card root, which is also its path under
// the archive folder and its manifest name; strPath is the full path to read; the size and times
// come from stat, which follows symbolic links.
struct CSourceFile {
    std::string strRel;
    std::string strPath;
    std::int64_t llSize = 0;
    struct timespec atime {};
    struct timespec mtime {};
};

using CManifest = std::map<std::string, std::string>;

// Why a step stopped the run, and at which file.
struct CStop {
    EArchiveResult rc = ARCHIVE_OK;
    std::string rel;
    std::string error;
};

// Owns a descriptor and closes it on leaving scope; -1 means none.
struct CFd {
    int fd = -1;
    explicit CFd(int f) : fd(f) {}
    ~CFd() { Close(); }
    // Returns close's result so callers can see a write error it reports, and marks the descriptor
    // closed so the destructor does not close it again.
    int Close()
    {
        const int rc = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return rc;
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
};

struct CFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using CBuffer = std::unique_ptr<unsigned char, CFreeDeleter>;

// One 4 MiB block aligned to 4096 bytes, released with std::free as std::aligned_alloc memory must
// be.
CBuffer AlignedBuffer()
{
    return CBuffer(static_cast<unsigned char*>(std::aligned_alloc(kAlign, kBlock)));
}

std::string Errno(int error) { return std::strerror(error); }

// Matches the last four characters ignoring case, so "a.mp4" and "B.Avi" count, while "x.mp" and
// names shorter than four characters do not.
bool IsRecordingFile(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return ext == ".AVI" || ext == ".MP4";
}

// Fills file only for a regular file; a missing path or a folder gives false, and the caller
// leaves it out.
bool StatSource(const std::string& rel, const std::string& path, CSourceFile* file)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *file = {rel, path, static_cast<std::int64_t>(st.st_size), st.st_atim, st.st_mtim};
    return true;
}

// The files to archive in copy order: the settings file, then each folder's recordings by name.
std::vector<CSourceFile> ListSources(const std::string& cardRoot, const std::vector<std::string>& folders)
{
    std::vector<CSourceFile> files;
    CSourceFile settings;
    if (StatSource(kArchiveSettingsFile, cardRoot + "/" + kArchiveSettingsFile, &settings))
        files.push_back(settings);
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir((cardRoot + "/" + folder).c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            if (IsRecordingFile(entry->d_name))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        // Names are sorted by bytes, so each run copies, and reports files as not copied, in the
        // same order; a folder that cannot be opened is skipped as if empty.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            CSourceFile file;
            if (StatSource(folder + "/" + name, cardRoot + "/" + folder + "/" + name, &file))
                files.push_back(file);
        }
    }
    return files;
}

// sha256sum's line format: a name holding a backslash or a line feed is escaped and the line
// starts with a backslash.
std::string ManifestLine(const std::string& rel, const std::string& hex)
{
    // Two spaces mark text mode; a name a\b with one backslash gives the line \<hex>  a\\b.
    if (rel.find_first_of("\\\n") == std::string::npos)
        return hex + "  " + rel + "\n";
    std::string escaped;
    for (const char c : rel)
        escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    return "\\" + hex + "  " + escaped + "\n";
}

bool ParseManifestLine(std::string line, std::string* rel, std::string* hex)
{
    const bool escaped = !line.empty() && line[0] == '\\';
    if (escaped)
        line.erase(0, 1);
    // A line is 64 hash characters, a space, then a space or the '*' of binary mode, then the name
    // from character 66; shorter or other lines give false. The hash characters are taken as they
    // stand.
    if (line.size() < 66 || (line[64] != ' ') || (line[65] != ' ' && line[65] != '*'))
        return false;
    *hex = line.substr(0, 64);
    const std::string name = line.substr(66);
    if (!escaped) {
        *rel = name;
        return true;
    }
    rel->clear();
    // Undoes ManifestLine: a backslash before 'n' gives a line feed, a backslash before any other
    // character gives that character, and a trailing lone backslash is kept.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            ++i;
            *rel += name[i] == 'n' ? '\n' : name[i];
        } else {
            *rel += name[i];
        }
    }
    return true;
}

// Syncing the folder itself makes a rename in it last on the disk; a folder that cannot be opened
// gives -1, with errno from open.
int SyncFolder(const std::string& folder)
{
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd >= 0 ? ::fsync(dir.fd) : -1;
}

// A full disk or a used-up quota maps to ARCHIVE_NO_SPACE, and every other errno to
// ARCHIVE_WRITE_FAILED.
EArchiveResult WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? ARCHIVE_NO_SPACE : ARCHIVE_WRITE_FAILED;
}

// Writes in as many calls as the kernel needs and retries after a signal; on false the cause is in
// errno.
bool WriteAll(int fd, const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t wrote = ::write(fd, data, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that takes nothing would loop for ever, so it is reported as a full disk.
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        data += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// One read, retried only when a signal interrupted it; 0 is the end of the file, and a negative
// result leaves errno set.
ssize_t ReadSome(int fd, unsigned char* data, std::size_t length)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, length);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The SHA-256 of a written file as the disk holds it: read with O_DIRECT, or, where the file
// system refuses it (tmpfs, some FUSE file systems), after its cached pages were dropped.
bool ReadBackSha(const std::string& path, unsigned char* buffer, std::string* hex, int* error)
{
    // The first pass tries O_DIRECT. If the file system refuses the flag at open, or refuses the
    // first read with EINVAL, the cached pass runs; any other error ends the call with its errno.
    for (const bool direct : {true, false}) {
        CFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0)));
        if (file.fd < 0 && direct && errno == EINVAL)
            continue;
        if (file.fd < 0) {
            *error = errno;
            return false;
        }
        if (!direct)
            ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
        CSha256 sha;
        bool first = true;
        for (;;) {
            const ssize_t got = ReadSome(file.fd, buffer, kBlock);
            if (got < 0 && direct && first && errno == EINVAL)
                break;
            if (got < 0) {
                *error = errno;
                return false;
            }
            if (got == 0) {
                *hex = sha.FinalHex();
                return true;
            }
            first = false;
            sha.Update(buffer, static_cast<std::size_t>(got));
        }
    }
    *error = EINVAL;
    return false;
}

// One archive run: holds references to the caller's request, result and hooks, and the manifest as
// it stands on the disk. CCardArchiver::Run builds it and runs it once.
class CArchiveRun {
public:
    CArchiveRun(const CArchiveRequest& request, CArchiveResult* result, CArchiveProgress* progress,
                const std::atomic<bool>* cancel, const CArchiveHooks& hooks)
        : m_request(request), m_result(*result), m_pProgress(progress), m_pCancel(cancel), m_hooks(hooks)
    {
    }

    EArchiveResult Run();

private:
    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }
    std::string Dest(const std::string& rel) const { return m_result.m_strArchiveFolder + "/" + rel; }
    // Hides the copy beside its final name: "/d/CARD/EVENT/A.AVI" gives
    // "/d/CARD/EVENT/.A.AVI.qt350-part"; a path with no slash gives "." + path + suffix, as
    // rfind's npos plus one is 0.
    static std::string Temp(const std::string& finalPath)
    {
        const std::size_t slash = finalPath.rfind('/');
        return finalPath.substr(0, slash + 1) + kTempPrefix + finalPath.substr(slash + 1) + kTempSuffix;
    }
    bool IsArchived(const CSourceFile& file) const;
    bool DestOnCard() const;
    EArchiveResult CheckSpace(std::int64_t needed);
    EArchiveResult MakeFolders();
    void RemoveLeftovers();
    CStop Copy(const CSourceFile& file, const std::string& temp, unsigned char* buffer, std::string* hex);
    CStop Verify(const CSourceFile& file, const std::string& temp, const std::string& cardHex, unsigned char* buffer);
    CStop WriteManifest();
    // Records the failing file, empty when the stop concerns no single file, and the message into
    // the result.
    EArchiveResult Fail(EArchiveResult rc, const std::string& rel, const std::string& error)
    {
        m_result.m_strFailedFile = rel;
        m_result.m_strError = error;
        return rc;
    }
    // Passes ARCHIVE_OK through without touching the result.
    EArchiveResult Stop(const CStop& stop) { return stop.rc == ARCHIVE_OK ? ARCHIVE_OK : Fail(stop.rc, stop.rel, stop.error); }

    const CArchiveRequest& m_request;
    CArchiveResult& m_result;
    CArchiveProgress* m_pProgress;
    const std::atomic<bool>* m_pCancel;
    const CArchiveHooks& m_hooks;
    // Maps each path under the archive folder to its SHA-256 hex; only entries whose copy is on
    // the disk are kept, and WriteManifest writes the map whole.
    CManifest m_manifest;
};

// Being listed is not enough: the copy must still be a regular file rather than a link (lstat), of
// the card file's size, with a modification time within 2 s either way. The hash is not read
// again; Copy gave the copy the card's times, so an unchanged file passes.
bool CArchiveRun::IsArchived(const CSourceFile& file) const
{
    if (!m_manifest.count(file.strRel))
        return false;
    struct stat st {};
    if (::lstat(Dest(file.strRel).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != file.llSize)
        return false;
    // A FAT disk keeps times to 2 s, so a copy's time may be the card's rounded.
    const std::int64_t diffNs = (static_cast<std::int64_t>(st.st_mtim.tv_sec) - file.mtime.tv_sec) * 1000000000 +
                                (st.st_mtim.tv_nsec - file.mtime.tv_nsec);
    // Example: a card time of 10.5 s and a copy time of 10.0 s differ by -500000000 ns and match;
    // a difference of exactly 2 s does not.
    return diffNs > -2000000000 && diffNs < 2000000000;
}

// Whether the destination, or the nearest folder of it that exists, lies inside the card folder.
bool CArchiveRun::DestOnCard() const
{
    std::error_code error;
    const std::filesystem::path card = std::filesystem::canonical(m_request.m_strCardRoot, error);
    std::filesystem::path dest = std::filesystem::absolute(m_request.m_strDestRoot, error);
    // Climbs to the nearest folder that exists, so a destination still to be made is judged by
    // where it would be; it stops at the root, whose parent is itself.
    while (!dest.empty() && !std::filesystem::exists(dest, error) && dest != dest.parent_path())
        dest = dest.parent_path();
    dest = std::filesystem::canonical(dest, error);
    // A failed canonical or absolute call leaves an empty path, which counts as not on the card.
    if (card.empty() || dest.empty())
        return false;
    // Compares whole path components after links are resolved: /media/c holds /media/c/x and
    // /media/c itself, while /media/card2 lies outside /media/c although its text starts the same.
    const auto mismatch = std::mismatch(card.begin(), card.end(), dest.begin(), dest.end());
    return mismatch.first == card.end();
}

EArchiveResult CArchiveRun::CheckSpace(std::int64_t needed)
{
    // The nearest folder that exists tells the free space of where the archive will go.
    std::string folder = m_result.m_strArchiveFolder;
    struct statvfs fs {};
    // Trims one component at a time until statvfs answers: "/d/CARD" is tried, then "/d", then
    // "/". With no slash left, or a failure at "/", the run fails with the last errno.
    while (::statvfs(folder.c_str(), &fs) != 0) {
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || folder.size() <= 1)
            return Fail(ARCHIVE_WRITE_FAILED, "", m_request.m_strDestRoot + ": " + Errno(errno));
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    m_result.m_llBytesNeeded = needed;
    // Blocks free to an unprivileged user, times the fragment size statvfs counts them in. needed
    // is the sum of the sizes of the files to copy; the manifest is not counted.
    m_result.m_llBytesFree = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    if (m_result.m_llBytesFree < needed)
        return Fail(ARCHIVE_NO_SPACE, "",
                    "not enough space in " + m_request.m_strDestRoot + ": " + std::to_string(needed) +
                        " bytes needed, " + std::to_string(m_result.m_llBytesFree) + " free");
    return ARCHIVE_OK;
}

// Every folder of a card, also the empty ones, so that the archive opens like a card.
EArchiveResult CArchiveRun::MakeFolders()
{
    // Made one level at a time, parent first, so the destination root's own parent must already
    // exist; folders that already exist are accepted.
    std::vector<std::string> folders = {m_request.m_strDestRoot, m_result.m_strArchiveFolder, Dest("SETTING")};
    for (const char* folder : kArchiveFolders)
        folders.push_back(Dest(folder));
    for (const std::string& folder : folders) {
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return Fail(WriteFailure(errno), "", "cannot make the folder " + folder + ": " + Errno(errno));
    }
    return ARCHIVE_OK;
}

void CArchiveRun::RemoveLeftovers()
{
    std::vector<std::string> folders = {m_result.m_strArchiveFolder, Dest("SETTING")};
    for (const char* folder : kArchiveFolders)
        folders.push_back(Dest(folder));
    const std::string suffix = kTempSuffix;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // A name counts when it starts with the prefix, ends with the suffix and is longer
            // than the suffix, as ".A.AVI.qt350-part" does; errors from removing it are ignored.
            if (name.rfind(kTempPrefix, 0) == 0 && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
        ::closedir(dir);
    }
}

// Reads the card's file, hashing it, into the temporary copy with the card's times. The copy is
// synced and checked by Verify, on another thread, while the next file is read.
CStop CArchiveRun::Copy(const CSourceFile& file, const std::string& temp, unsigned char* buffer, std::string* hex)
{
    const std::string& rel = file.strRel;
    auto cardFailed = [&](int error) {
        return CStop{ARCHIVE_READ_FAILED, rel, "cannot read " + rel + " from the card: " + Errno(error)};
    };
    auto writeFailed = [&](int error) {
        return CStop{WriteFailure(error), rel, "cannot write the copy of " + rel + ": " + Errno(error)};
    };
    CFd in(::open(file.strPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return cardFailed(errno);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    CFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return writeFailed(errno);
    CSha256 sha;
    for (;;) {
        // Cancellation is seen between blocks, at most 4 MiB apart; Run removes the partial copy.
        if (Cancelled())
            return {ARCHIVE_CANCELLED, rel, "cancelled"};
        const ssize_t got = ReadSome(in.fd, buffer, kBlock);
        if (got < 0)
            return cardFailed(errno);
        if (got == 0)
            break;
        // The hash is of the bytes as read from the card, before they are written, so Verify
        // compares the disk copy against the card itself.
        sha.Update(buffer, static_cast<std::size_t>(got));
        if (!WriteAll(out.fd, buffer, static_cast<std::size_t>(got)))
            return writeFailed(errno);
        // Progress counts bytes as they are written; Run takes them back if this file or the one
        // before it fails.
        if (m_pProgress)
            m_pProgress->m_llBytesDone += got;
    }
    // Gives the copy the card's access and modification times, which IsArchived compares on a
    // later run; the close is checked too, since close can report a write that failed.
    const struct timespec times[2] = {file.atime, file.mtime};
    if (::futimens(out.fd, times) != 0 || out.Close() != 0)
        return writeFailed(errno);
    *hex = sha.FinalHex();
    return {};
}

// Syncs the copy, reads it back from the disk, and only when it matches the card gives it its
// name and lists it in the manifest.
CStop CArchiveRun::Verify(const CSourceFile& file, const std::string& temp, const std::string& cardHex,
                          unsigned char* buffer)
{
    const std::string& rel = file.strRel;
    auto writeFailed = [&](int error) {
        return CStop{WriteFailure(error), rel, "cannot write the copy of " + rel + ": " + Errno(error)};
    };
    {
        CFd copy(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
        // The fsync flushes what Copy wrote before the read-back, so the hash below comes from the
        // disk.
        if (copy.fd < 0 || ::fsync(copy.fd) != 0)
            return writeFailed(errno);
    }
    // Called with the temporary path after the sync and before the read-back.
    if (m_hooks.m_fnBeforeReadBack)
        m_hooks.m_fnBeforeReadBack(temp);
    std::string diskHex;
    int error = 0;
    if (!ReadBackSha(temp, buffer, &diskHex, &error))
        return {ARCHIVE_VERIFY_FAILED, rel, "cannot read back the copy of " + rel + ": " + Errno(error)};
    if (diskHex != cardHex)
        return {ARCHIVE_VERIFY_FAILED, rel, "the copy of " + rel + " read back from the disk differs from the card"};
    const std::string finalPath = Dest(rel);
    // rename replaces any older copy under the final name in one step, and syncing its folder
    // makes the new name last.
    if (::rename(temp.c_str(), finalPath.c_str()) != 0 || SyncFolder(finalPath.substr(0, finalPath.rfind('/'))) != 0)
        return writeFailed(errno);
    // Only Verify adds entries while copying runs, and one Verify at a time, so no other writer
    // touches the map meanwhile.
    m_manifest[rel] = cardHex;
    CStop stop = WriteManifest();
    if (stop.rc != ARCHIVE_OK) {
        // The copy is whole but unlisted: the next run checks it again.
        m_manifest.erase(rel);
        stop.rel = rel;
        return stop;
    }
    return {};
}

// The manifest lists the files that are in the archive folder, replaced whole like every copy.
CStop CArchiveRun::WriteManifest()
{
    std::string text;
    for (const auto& [rel, hex] : m_manifest)
        text += ManifestLine(rel, hex);
    const std::string path = Dest(kArchiveManifest);
    const std::string temp = Temp(path);
    CFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    bool ok = out.fd >= 0 && WriteAll(out.fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
              ::fsync(out.fd) == 0;
    // errno is saved before Close can overwrite it; when the saved value is zero, the errno left
    // by the close, rename or folder sync is reported.
    const int error = errno;
    // Close runs even after a failed write, so the descriptor is released before the temporary
    // file is unlinked.
    ok = out.Close() == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0 &&
         SyncFolder(m_result.m_strArchiveFolder) == 0;
    if (ok)
        return {};
    ::unlink(temp.c_str());
    return {WriteFailure(error ? error : errno), "", "cannot write " + path + ": " + Errno(error ? error : errno)};
}

EArchiveResult CArchiveRun::Run()
{
    // For example, "/mnt/backup" and the card name "CARD" give "/mnt/backup/CARD".
    m_result.m_strArchiveFolder = m_request.m_strDestRoot + "/" + m_request.m_strCardName;
    struct stat st {};
    if (::stat(m_request.m_strCardRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(ARCHIVE_NO_CARD, "", "cannot read the card at " + m_request.m_strCardRoot);
    // Checked before anything is made, so a destination inside the card folder leaves both the
    // card and the destination untouched.
    if (DestOnCard())
        return Fail(ARCHIVE_WRITE_FAILED, "", "the destination " + m_request.m_strDestRoot +
                                                  " lies on the card, which is never written");
    std::vector<std::string> folders = m_request.m_arrFolders;
    if (folders.empty())
        folders.assign(std::begin(kArchiveFolders), std::end(kArchiveFolders));
    const std::vector<CSourceFile> files = ListSources(m_request.m_strCardRoot, folders);

    // Entries whose copy is gone from the archive are dropped: the manifest says what is there.
    const auto listed = ReadArchiveManifest(m_result.m_strArchiveFolder);
    // A listed path whose copy is missing or not a regular file is dropped; of repeated paths, the
    // last one listed wins.
    for (const auto& [rel, hex] : listed) {
        if (::lstat(Dest(rel).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            m_manifest[rel] = hex;
    }
    std::vector<const CSourceFile*> toCopy;
    std::int64_t needed = 0;
    // toCopy points into files, which is const and never resized from here on, so the pointers
    // hold for the whole run.
    for (const CSourceFile& file : files) {
        if (IsArchived(file)) {
            m_result.m_arrSkipped.push_back(file.strRel);
        } else {
            toCopy.push_back(&file);
            needed += file.llSize;
        }
    }
    if (m_pProgress) {
        m_pProgress->m_nFilesTotal = static_cast<int>(toCopy.size());
        m_pProgress->m_llBytesTotal = needed;
    }
    auto notCopiedFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < toCopy.size(); ++i)
            m_result.m_arrNotCopied.push_back(toCopy[i]->strRel);
    };
    // Runs before any copy, so a hidden name left by an earlier killed run is not taken for one of
    // this run's.
    RemoveLeftovers();
    // With nothing to copy, the manifest is rewritten only if the map's size differs from what was
    // read, that is, when entries were dropped or repeated.
    if (toCopy.empty())
        return m_manifest.size() == listed.size() ? ARCHIVE_OK : Stop(WriteManifest());
    EArchiveResult rc = CheckSpace(needed);
    if (rc == ARCHIVE_OK)
        rc = MakeFolders();
    // Written before copying, so dropped entries leave the disk first, and a destination that
    // cannot take the manifest stops the run before any copy; any failure here marks every file to
    // copy as not copied.
    if (rc == ARCHIVE_OK)
        rc = Stop(WriteManifest());
    if (rc != ARCHIVE_OK) {
        notCopiedFrom(0);
        return rc;
    }

    // One file is read from the card while the one before it is synced and read back.
    const CBuffer readBuffer = AlignedBuffer();
    // Two buffers, since Copy on this thread and Verify on the other thread run at the same time.
    const CBuffer checkBuffer = AlignedBuffer();
    std::future<CStop> checking;
    std::size_t checkingIndex = 0;
    // Waits for the pending Verify, if any, and settles its file: a success goes into the result
    // and the progress, and a failure removes that file's temporary copy. get() leaves the future
    // empty, so a second call returns an empty stop.
    auto finishCheck = [&]() -> CStop {
        if (!checking.valid())
            return {};
        CStop stop = checking.get();
        if (stop.rc == ARCHIVE_OK) {
            const CSourceFile& done = *toCopy[checkingIndex];
            m_result.m_arrCopied.push_back(done.strRel);
            m_result.m_llBytesCopied += done.llSize;
            if (m_pProgress)
                ++m_pProgress->m_nFilesDone;
        } else {
            ::unlink(Temp(Dest(toCopy[checkingIndex]->strRel)).c_str());
        }
        return stop;
    };
    CStop stop;
    std::size_t stopIndex = 0;
    for (std::size_t i = 0; i < toCopy.size(); ++i) {
        const CSourceFile& file = *toCopy[i];
        if (m_hooks.m_fnBeforeFile) {
            // The hook sees the files before this one finished.
            stop = finishCheck();
            if (stop.rc != ARCHIVE_OK) {
                stopIndex = checkingIndex;
                break;
            }
            m_hooks.m_fnBeforeFile(file.strRel, static_cast<int>(i));
        }
        const std::string temp = Temp(Dest(file.strRel));
        // The progress before this file, restored if the file is thrown away.
        const std::int64_t bytesBefore = m_pProgress ? m_pProgress->m_llBytesDone.load() : 0;
        std::string hex;
        // A cancellation seen here still waits for the previous file's check below, so a file
        // verified before it counts as copied.
        CStop copied = Cancelled() ? CStop{ARCHIVE_CANCELLED, "", "cancelled"} : Copy(file, temp, readBuffer.get(), &hex);
        // The file before this one comes first: its failure is the stop, and this copy goes.
        stop = finishCheck();
        if (stop.rc != ARCHIVE_OK || copied.rc != ARCHIVE_OK) {
            ::unlink(temp.c_str());
            if (m_pProgress)
                m_pProgress->m_llBytesDone = bytesBefore;
            // Example: with files 0 to 4, if the check of 2 fails while 3 was being copied, 3's
            // copy is removed too and 2, 3 and 4 are reported not copied; if only 3's copy fails,
            // 3 and 4 are.
            stopIndex = stop.rc != ARCHIVE_OK ? checkingIndex : i;
            if (stop.rc == ARCHIVE_OK)
                stop = copied;
            break;
        }
        checkingIndex = i;
        // temp and hex are captured by value because they end with this pass, while file refers
        // into files, which outlives the future. The previous future was settled above, so no two
        // Verify calls overlap.
        checking = std::async(std::launch::async, [this, &file, temp, hex, buffer = checkBuffer.get()] {
            return Verify(file, temp, hex, buffer);
        });
    }
    // After the loop, the last file's check is the only one left.
    if (stop.rc == ARCHIVE_OK) {
        stop = finishCheck();
        stopIndex = checkingIndex;
    }
    if (stop.rc != ARCHIVE_OK)
        notCopiedFrom(stopIndex);
    return Stop(stop);
}

// Undoes udev's escaping of link names: "MY\x20CARD" gives "MY CARD", and a "\x" without two hex
// digits after it stays as written.
std::string DecodeUdevName(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// A label can hold slashes and start with a dot: "a/b" gives "a_b", ".." gives "_.", and an empty
// name gives "card", so the result has no slash and does not start with a dot.
std::string SafeFolderName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '_');
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    return name.empty() ? "card" : name;
}

} // namespace

// The result is reset first, so its lists hold only this run's files.
EArchiveResult CCardArchiver::Run(const CArchiveRequest& request, CArchiveResult* result, CArchiveProgress* progress,
                                  const std::atomic<bool>* cancel, const CArchiveHooks& hooks)
{
    *result = CArchiveResult();
    return CArchiveRun(request, result, progress, cancel, hooks).Run();
}

// A missing manifest gives no entries. Only lines ended by a line feed are parsed, and lines that
// do not parse are left out.
std::vector<std::pair<std::string, std::string>> ReadArchiveManifest(const std::string& archiveFolder)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen((archiveFolder + "/" + kArchiveManifest).c_str(), "rb"), std::fclose);
    if (!file)
        return entries;
    std::string line;
    for (int c; (c = std::fgetc(file.get())) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        std::string rel, hex;
        if (ParseManifestLine(line, &rel, &hex))
            entries.emplace_back(rel, hex);
        line.clear();
    }
    return entries;
}

// For example: "Archived to /mnt/backup/CARD: 3 file(s) copied and checked (1024 bytes), 2 already
// archived and unchanged."
std::string ArchiveSummary(EArchiveResult rc, const CArchiveResult& result)
{
    const std::string copied = std::to_string(result.m_arrCopied.size()) + " file(s) copied and checked (" +
                               std::to_string(result.m_llBytesCopied) + " bytes)";
    const std::string skipped = std::to_string(result.m_arrSkipped.size()) + " already archived and unchanged";
    if (rc == ARCHIVE_OK)
        return "Archived to " + result.m_strArchiveFolder + ": " + copied + ", " + skipped + ".";
    std::string text = rc == ARCHIVE_CANCELLED ? "Cancelled." : "Stopped: " + result.m_strError + ".";
    if (result.m_arrCopied.empty() && result.m_arrSkipped.empty())
        text += " Nothing is saved in " + result.m_strArchiveFolder + ".";
    else
        text += " Kept in " + result.m_strArchiveFolder + ": " + copied + ", " + skipped +
                "; every file there is whole and listed in " + kArchiveManifest + ".";
    // Names only the first file not copied, the one the run stopped at.
    if (!result.m_arrNotCopied.empty())
        text += " Not copied: " + std::to_string(result.m_arrNotCopied.size()) +
                " file(s), from " + result.m_arrNotCopied.front() + "; run the archive again to copy them.";
    return text;
}

std::string CardArchiveName(const std::string& cardRoot, const std::string& devDiskRoot)
{
    // Only the root of a volume is named after it: a folder copied to a labelled disk is not
    // that disk's card.
    struct stat card {}, parent {};
    // The card counts as a volume root when its folder lies on another device than its parent, or
    // is its own parent, as "/" is.
    const bool volumeRoot = ::stat(cardRoot.c_str(), &card) == 0 && ::stat((cardRoot + "/..").c_str(), &parent) == 0 &&
                            (card.st_dev != parent.st_dev || card.st_ino == parent.st_ino);
    if (volumeRoot) {
        // The label is tried before the UUID; stat follows each link to its node, which must be a
        // block device matching the device that holds the card.
        for (const char* kind : {"/by-label", "/by-uuid"}) {
            const std::string folder = devDiskRoot + kind;
            DIR* dir = ::opendir(folder.c_str());
            if (!dir)
                continue;
            std::string found;
            while (const dirent* entry = ::readdir(dir)) {
                struct stat node {};
                if (entry->d_name[0] != '.' && ::stat((folder + "/" + entry->d_name).c_str(), &node) == 0 &&
                    S_ISBLK(node.st_mode) && node.st_rdev == card.st_dev) {
                    found = DecodeUdevName(entry->d_name);
                    break;
                }
            }
            ::closedir(dir);
            if (!found.empty())
                return SafeFolderName(found);
        }
    }
    // Otherwise the last component is used, without trailing slashes: "/media/CARD/" gives "CARD",
    // and "/" gives an empty name and so "card".
    std::string root = cardRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return SafeFolderName(root.substr(root.find_last_of('/') + 1));
}

// "Parking,event" gives EVENT, then PARKING, in kArchiveFolders order whatever order was typed;
// repeats are allowed.
bool ArchiveFoldersOfKinds(const std::string& kinds, std::vector<std::string>* folders, std::string* bad)
{
    static const char* const kWords[4] = {"event", "user", "driving", "parking"};
    bool wanted[4] = {};
    std::size_t start = 0;
    // The <= makes a trailing comma or an empty input yield one last empty word, which matches no
    // kind and is returned in bad as "".
    while (start <= kinds.size()) {
        const std::size_t comma = std::min(kinds.find(',', start), kinds.size());
        std::string word = kinds.substr(start, comma - start);
        for (char& c : word)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const auto found = std::find_if(std::begin(kWords), std::end(kWords), [&](const char* w) { return word == w; });
        if (found == std::end(kWords)) {
            *bad = word;
            return false;
        }
        wanted[found - std::begin(kWords)] = true;
        start = comma + 1;
    }
    // folders is changed only after every word has matched.
    folders->clear();
    for (int i = 0; i < 4; ++i) {
        if (wanted[i])
            folders->push_back(kArchiveFolders[i]);
    }
    return true;
}
