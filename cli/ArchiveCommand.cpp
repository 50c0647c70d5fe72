/*
 * Parses the archive arguments into a CArchiveRequest and runs CCardArchiver with a cancel flag
 * that SIGINT and SIGTERM set. It then lists each copied, skipped and not-copied file and ends
 * with a summary line. Options may appear anywhere, but exactly two positionals, CARD then DEST,
 * are required.
 */
#include "cli/ArchiveCommand.h"

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "cli/ExportCommand.h"
#include "cli/Output.h"
#include "cli/RecordingCommands.h"
#include "evidence/CardArchive.h"

namespace {

// Handed to Run as its cancel flag and written from the asynchronous signal handler, so it is
// atomic.
std::atomic<bool> g_bArchiveInterrupted{false};

void OnArchiveInterrupt(int) { g_bArchiveInterrupted = true; }

// A missing card or a read failure counts as not opened, and any space, write or verify failure
// counts as output failed; the return after the switch covers values outside the listed cases.
int ExitCode(EArchiveResult rc)
{
    switch (rc) {
    case ARCHIVE_OK: return CLI_OK;
    case ARCHIVE_CANCELLED: return kCliInterrupted;
    case ARCHIVE_NO_CARD:
    case ARCHIVE_READ_FAILED: return CLI_NOT_OPENED;
    case ARCHIVE_NO_SPACE:
    case ARCHIVE_WRITE_FAILED:
    case ARCHIVE_VERIFY_FAILED: return CLI_OUTPUT_FAILED;
    }
    return CLI_OUTPUT_FAILED;
}

} // namespace

int RunArchiveCommand(int argc, char** argv, FILE* out)
{
    CArchiveRequest request;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kinds" && i + 1 < argc) {
            std::string bad;
            if (!ArchiveFoldersOfKinds(argv[++i], &request.m_arrFolders, &bad)) {
                std::fprintf(stderr, "qt350-cli archive: unknown kind '%s' (event, user, driving, parking)\n", bad.c_str());
                return CLI_USAGE;
            }
        } else if (arg == "--name" && i + 1 < argc) {
            request.m_strCardName = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "qt350-cli archive: unknown option %s (see qt350-cli --help)\n", arg.c_str());
            return CLI_USAGE;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "qt350-cli archive: expected CARD and DEST (see qt350-cli --help)\n");
        return CLI_USAGE;
    }
    request.m_strCardRoot = positional[0];
    request.m_strDestRoot = positional[1];
    // Without --name the folder name is derived from the card root; a given name must be one
    // folder name, so a slash, '.' or '..' is a usage error.
    if (request.m_strCardName.empty())
        request.m_strCardName = CardArchiveName(request.m_strCardRoot);
    else if (request.m_strCardName.find('/') != std::string::npos || request.m_strCardName == "." ||
             request.m_strCardName == "..") {
        std::fprintf(stderr, "qt350-cli archive: --name takes a folder name, not a path\n");
        return CLI_USAGE;
    }

    struct sigaction action {};
    action.sa_handler = OnArchiveInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    CCardArchiver archiver;
    CArchiveResult result;
    const EArchiveResult rc = archiver.Run(request, &result, nullptr, &g_bArchiveInterrupted);
    for (const std::string& file : result.m_arrCopied)
        std::fprintf(out, "copied %s\n", file.c_str());
    for (const std::string& file : result.m_arrSkipped)
        std::fprintf(out, "skipped %s (already archived, unchanged)\n", file.c_str());
    for (const std::string& file : result.m_arrNotCopied)
        std::fprintf(out, "not copied %s\n", file.c_str());
    // On success the summary goes to the results stream with no prefix; on failure it goes to
    // stderr, prefixed like the other errors.
    std::fprintf(rc == ARCHIVE_OK ? out : stderr, "%s%s\n", rc == ARCHIVE_OK ? "" : "qt350-cli archive: ",
                 ArchiveSummary(rc, result).c_str());
    const bool written = Finish(out);
    // An archive failure decides the exit code before a flush failure; with ARCHIVE_OK only Finish
    // decides it.
    return rc != ARCHIVE_OK ? ExitCode(rc) : written ? CLI_OK : CLI_OUTPUT_FAILED;
}
