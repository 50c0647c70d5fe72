#pragma once
// The viewer's own folder for the files it keeps between runs: $XDG_CONFIG_HOME/qt350-viewer
// (~/.config/qt350-viewer when unset), created when missing.

#include <string>

// The folder, ending in "/"; empty when it cannot be created.
std::string ViewerConfigFolder();
