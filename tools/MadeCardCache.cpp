#include "tools/MadeCardCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

bool WriteWhole(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// The running program's file, so that a rebuilt maker never gets another build's output.
std::string BuildIdentity()
{
    struct stat st = {};
    if (stat("/proc/self/exe", &st) != 0)
        return std::string();
    std::ostringstream id;
    id << st.st_dev << ':' << st.st_ino << ':' << st.st_size << ':' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec;
    return id.str();
}

// Copies a file or a folder's tree; folders already at to are written into, as the maker does.
bool CopyTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::is_directory(from, ec)) {
        fs::create_directories(to, ec);
        if (ec)
            return false;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    } else {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
}

} // namespace

CMadeCardCache::CMadeCardCache(const std::vector<std::string>& options)
{
    const char* folder = std::getenv("QT350_CARD_CACHE");
    const std::string build = BuildIdentity();
    if (!folder || !*folder || build.empty())
        return;
    m_folder = folder;
    // Each option with its length, so that no two command lines give one key (an option may hold
    // a line break).
    m_key = "build " + build + "\n";
    for (const std::string& option : options)
        m_key += std::to_string(option.size()) + " " + option + "\n";
    // FNV-1a names the entry; the entry's own copy of the key settles a clash.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : m_key)
        hash = (hash ^ c) * 1099511628211ull;
    std::ostringstream name;
    name << std::hex << hash;
    m_entry = name.str();
}

bool CMadeCardCache::CopyOut(const std::string& output, std::size_t* recordings) const
{
    if (!Enabled())
        return false;
    const fs::path entry = fs::path(m_folder) / m_entry;
    if (ReadWhole(entry / "options") != m_key)
        return false;
    const std::string count = ReadWhole(entry / "recordings");
    if (count.empty() || !CopyTree(entry / "made", output))
        return false;
    *recordings = static_cast<std::size_t>(std::strtoull(count.c_str(), nullptr, 10));
    return true;
}

void CMadeCardCache::Keep(const std::string& output, std::size_t recordings) const
{
    if (!Enabled())
        return;
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    // Written aside and renamed in whole, so that a maker running at the same time never copies
    // half an entry; of two that made the same, the first rename stays.
    std::random_device random;
    const fs::path aside = fs::path(m_folder) / ("." + m_entry + "-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    if (fs::create_directory(aside, ec) && CopyTree(output, aside / "made") && WriteWhole(aside / "options", m_key)
        && WriteWhole(aside / "recordings", std::to_string(recordings))) {
        fs::rename(aside, fs::path(m_folder) / m_entry, ec);
    }
    fs::remove_all(aside, ec);
}
