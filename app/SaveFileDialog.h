#pragma once
// Moved to platform/FileDialog.h; this forwarder goes once the main window includes that.
#include "platform/FileDialog.h"
