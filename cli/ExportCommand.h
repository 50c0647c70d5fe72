// qt350-cli's evidence commands: export (a clip with its track and checksums), gpx and kml.
#pragma once

#include <cstdio>

// Exit code of an export stopped by SIGINT or SIGTERM (nothing is left behind); the others are
// those of every command (ECliExit).
constexpr int kCliInterrupted = 4;
// export --keep-partial: a recording ended early or failed to read; the clip holds what was read.
constexpr int kCliPartial = 5;

int RunExportCommand(int argc, char** argv, FILE* out);
int RunGpxCommand(int argc, char** argv, FILE* out);
int RunKmlCommand(int argc, char** argv, FILE* out);
