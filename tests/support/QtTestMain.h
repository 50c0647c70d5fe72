#pragma once

// Set when the tests run without a display server (always, but in the browser kind of the one
// Qt test main); window tests then skip.
extern bool g_bNoDisplay;

#define QT350_NEED_DISPLAY()                                                                                 \
    do {                                                                                                     \
        if (g_bNoDisplay)                                                                                    \
            GTEST_SKIP() << "no display: start one (scripts/services/display.sh) or run scripts/test";       \
    } while (0)
