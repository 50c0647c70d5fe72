// qt350-cli's commands that read a recording: info, chunks, telemetry.
#pragma once

#include <cstdio>
#include <string>

// Exit codes shared by every command.
enum ECliExit {
    CLI_OK = 0,
    CLI_USAGE = 1,        // wrong arguments
    CLI_NOT_OPENED = 2,   // a file is missing, unreadable or not a recording
    CLI_OUTPUT_FAILED = 3 // the results could not be written
};

// Each takes the command's own arguments (argv[0] is the command word) and writes its results
// to out.
int RunInfoCommand(int argc, char** argv, FILE* out);
int RunChunksCommand(int argc, char** argv, FILE* out);
int RunTelemetryCommand(int argc, char** argv, FILE* out);

// A clear one-line reason why path cannot be read (missing, not a regular file, no permission),
// or an empty text when it can be opened.
std::string WhyUnreadable(const char* path);
