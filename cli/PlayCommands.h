// qt350-cli's commands that run a recording through the playback engine: play, snapshot.
#pragma once

// argv[0] is the command word. Exit codes as the other commands (cli/RecordingCommands.h).
int RunPlayCommand(int argc, char** argv);
int RunSnapshotCommand(int argc, char** argv);
