/*
 * Returns the viewer's settings folder with a trailing slash. It uses an absolute XDG_CONFIG_HOME,
 * or an absolute HOME plus .config, and creates the folder when missing. On any failure it returns
 * an empty string.
 */
#include "config/ViewerFolder.h"

#include <cstdlib>
#include <filesystem>

std::string ViewerConfigFolder()
{
    namespace fs = std::filesystem;
    fs::path base;
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = fs::path(home) / ".config";
    }
    const fs::path folder = base / "qt350-viewer";
    std::error_code error;
    fs::create_directories(folder, error);
    // Errors from create_directories are ignored on purpose; this check alone decides, and it also
    // covers a folder that already existed.
    if (!fs::is_directory(folder, error))
        return {};
    return folder.string() + "/";
}
