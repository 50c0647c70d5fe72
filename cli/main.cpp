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
    "         [--keep-partial] [--share [--layout pip|side] [--utc-offset-minutes N]\n"
    "         [--speed-unit kmh|mph]]\n"
    "                         the span [MS, MS) of consecutive recordings (each starting within\n"
    "                         3 s of the end of the one before, oldest first) joined end to end\n"
    "                         as an MP4 (index first, so it plays while it downloads): front and\n"
    "                         rear pictures copied unchanged as the tracks \"Front camera\" and\n"
    "                         \"Rear camera\", the sound as AAC, the time of the first picture as\n"
    "                         its creation time; beside it OUT.gpx (the span's GPS fixes),\n"
    "                         with --kml OUT.kml, OUT.sha256.txt (the files written: run\n"
    "                         sha256sum -c in their folder) and OUT.sources.sha256.txt (the\n"
    "                         recordings, by the paths they were read from). The clip starts at\n"
    "                         the key picture at or before --from (default: the whole\n"
    "                         recordings); one JSON line tells the span written. A recording\n"
    "                         that ends early or cannot be read fails the export (exit 2);\n"
    "                         with --keep-partial the clip ends there instead (exit 5).\n"
    "                         --share writes a video anyone can watch instead: the rear picture\n"
    "                         in the front one's corner (pip) or both side by side, the date and\n"
    "                         time (UTC offset N minutes, default 540), speed and position burnt\n"
    "                         in, H.264 and AAC, from --from itself\n"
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
    "  1  wrong arguments (export: also recordings that do not follow each other)\n"
    "  2  a file is missing, unreadable or not a recording\n"
    "  3  the results could not be written (snapshot: the position was not reached or a\n"
    "     picture could not be saved)\n"
    "  4  export, archive: interrupted (SIGINT, SIGTERM; export also SIGHUP); no file was left\n"
    "     half-written\n"
    "  5  export --keep-partial: a recording ended early or failed to read; the clip and its\n"
    "     files hold what was read, and the JSON (\"complete\":false) names the real end\n"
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
