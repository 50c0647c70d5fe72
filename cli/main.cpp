// qt350-cli: reads, checks and plays the camera's recordings without the viewer window.
#include <cstdio>
#include <cstring>

#include "cli/ArchiveCommand.h"
#include "cli/EventsCommand.h"
#include "cli/ExportCommand.h"
#include "cli/Output.h"
#include "cli/PlayCommands.h"
#include "cli/RecordingCommands.h"

namespace {

const char kUsage[] =
    "usage: qt350-cli COMMAND ARGS...\n"
    "\n"
    "Commands:\n"
    "  info FILE              one JSON object: headers, frame rates, sizes, sound format, index,\n"
    "                         and the byte ranges a damaged recording skips (repaired, damage)\n"
    "  chunks FILE            one line per chunk from the first movie chunk: POS ID SIZE, then 'end'\n"
    "  telemetry FILE         one JSON object per text record: GPS fixes, G-sensor samples\n"
    "  gpx FILE...            a GPX 1.1 track of the valid GPS fixes, one segment per recording\n"
    "  kml FILE...            a KML track of the valid GPS fixes, one placemark per recording\n"
    "  play FILE [--seconds N] [--no-audio]\n"
    "                         plays a recording through the player, one status line per second\n"
    "  snapshot FILE --at-ms N --out BASE\n"
    "                         saves BASE_front.jpg (and BASE_rear.jpg): the pictures of frame\n"
    "                         N x frame rate / 1000 (rounded down)\n"
    "  export FILE... [--from MS] [--to MS] OUT.mp4 [--kml] [--no-gpx] [--no-sha256]\n"
    "                         the span [MS, MS) of consecutive recordings joined end to end as\n"
    "                         an MP4: front and rear pictures copied unchanged, the sound as AAC,\n"
    "                         the time of the first picture as its creation time; beside it\n"
    "                         OUT.gpx (the span's GPS fixes), OUT.sha256.txt (the recordings'\n"
    "                         SHA-256, as sha256sum writes them) and with --kml OUT.kml. The\n"
    "                         clip starts at the key picture at or before --from (default: the\n"
    "                         whole recordings); one JSON line tells the span written\n"
    "  events CARD_OR_FILE... [--g-threshold N] [--brake KMH_PER_S] [--utc-offset MIN]\n"
    "                         one JSON line per event, ordered by the picture's time: impacts\n"
    "                         (a G-sensor change or magnitude above N counts, default 50), hard\n"
    "                         braking (speed falling faster than KMH_PER_S, default 12) and the\n"
    "                         recordings saved in EVENT and USER (at their largest G change);\n"
    "                         only the text records are read. utc and local (MIN minutes from\n"
    "                         UTC, default 540, the camera's) times of the picture\n"
    "  archive CARD DEST [--kinds event,user,driving,parking] [--name NAME]\n"
    "                         copies the card's recordings (event and user first) and its\n"
    "                         settings file to DEST/NAME/FOLDER/ (NAME: the card's label or\n"
    "                         serial), each through a temporary name, synced, read back from\n"
    "                         the disk and checked by SHA-256, with DEST/NAME/SHA256SUMS for\n"
    "                         sha256sum -c; run again, it copies only what is new or changed.\n"
    "                         One line per file: copied, skipped or not copied\n"
    "\n"
    "JSON text is UTF-8: text is written as it is, control characters as \\u00XX, and each\n"
    "byte that is not valid UTF-8 as \\uDCXX (U+DC00 plus the byte, as Python's\n"
    "surrogateescape reads it back), so the original bytes can always be recovered.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  wrong arguments\n"
    "  2  a file is missing, unreadable or not a recording\n"
    "  3  the results could not be written (snapshot: the position was not reached or a\n"
    "     picture could not be saved)\n"
    "  4  export, archive: interrupted (SIGINT, SIGTERM); no file was left half-written\n"
    "archive: 2 the card or one of its files could not be read; 3 the destination is full or\n"
    "refused a write, or a copy read back differs from the card. What was copied before is\n"
    "kept, whole and listed in SHA256SUMS; a new run goes on from there.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? CLI_USAGE : CLI_OK;
    }
    const char* command = argv[1];
    int commandArgc = argc - 1;
    char** commandArgv = argv + 1;

    struct Reader {
        const char* name;
        int (*run)(int, char**, FILE*);
    };
    static const Reader kReaders[] = {
        {"info", RunInfoCommand},
        {"chunks", RunChunksCommand},
        {"telemetry", RunTelemetryCommand},
        {"gpx", RunGpxCommand},
        {"kml", RunKmlCommand},
        {"export", RunExportCommand},
        {"events", RunEventsCommand},
        {"archive", RunArchiveCommand},
    };
    for (const Reader& reader : kReaders) {
        if (!std::strcmp(command, reader.name))
            return reader.run(commandArgc, commandArgv, TakeResultStream());
    }
    if (!std::strcmp(command, "play"))
        return RunPlayCommand(commandArgc, commandArgv);
    if (!std::strcmp(command, "snapshot"))
        return RunSnapshotCommand(commandArgc, commandArgv);
    std::fprintf(stderr, "qt350-cli: unknown command '%s' (see qt350-cli --help)\n", command);
    return CLI_USAGE;
}
